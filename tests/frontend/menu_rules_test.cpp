// Rules of the menu that need no scene: the version comparison, where a "join-queue" address
// points the client, and the client's settings file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "frontend/client_settings.h"
#include "frontend/main_menu_manager.h"
#include "frontend/server_address.h"

namespace zoo::frontend {
namespace {

// The expected values fall into two groups. When both texts read as two to four numbers, only a
// smaller current version is outdated. When either side does not read that way, any difference
// between the texts counts, so "2" against "1" is outdated although the current number is the
// larger one.
TEST(VersionCheck, ComparesVersionNumbersElseTheRawTexts) {
    struct Case {
        const char* current;
        const char* latest;
        bool outdated;
    };
    const Case cases[] = {
        {"1.0.5", "v1.0.6", true},
        {"1.0.5", "1.0.5", false},
        {"1.0.6", "1.0.5", false},
        {"1.0", "1.0.0", true},  // a missing part is older than any present one
        {"1.0.0", "1.0", false},
        {"1.2.9", "1.10.0", true},  // parts compare as numbers, not text
        {"1.0.0.1", "1.0.0.2", true},
        {"  V1.0.5 ", "1.0.5", false},  // trimmed, any case, every "v" removed
        {"1.0.5", "1.v0.5", false},
        {"2", "1", true},  // single numbers do not read: the texts differ
        {"1", "1", false},
        {"1.0.0.0.1", "1.0.0.0.2", true},  // five parts: raw comparison
        {"1.0.0.0.2", "1.0.0.0.1", true},
        {"1.0.beta", "1.0.beta", false},
        {"1.0.beta", "1.0.0", true},
        {"", "1.0", true},
        {"1.-1", "1.0", true},
        {"1.99999999999", "1.2", true},  // a part over 32 bits does not read
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainMenuManager::IsVersionOutdated(c.current, c.latest), c.outdated)
            << c.current << " vs " << c.latest;
}

// A null text reads as an empty one and an unknown key is passed over, so neither spoils the rest
// of the file. Input that is broken, or whose top level is not an object, gives no config at all
// instead of one full of defaults.
TEST(VersionCheck, ReadsTheVersionFileLeniently) {
    auto config = MainMenuManager::VersionConfig::FromJsonText(
        R"({"latestVersion":"1.2.0","playStoreUrl":"https://store/x","underMaintenance":true,)"
        R"("maintenanceMessage":null,"extra":[1]})");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->latestVersion, "1.2.0");
    EXPECT_EQ(config->playStoreUrl, "https://store/x");
    EXPECT_TRUE(config->underMaintenance);
    EXPECT_EQ(config->maintenanceMessage, "");
    for (const char* unreadable : {"", "null", "[1,2]", "\"text\"", "{broken"})
        EXPECT_FALSE(MainMenuManager::VersionConfig::FromJsonText(unreadable)) << unreadable;
}

// A port that reads decides both values: 443 is secure, 7777 and 9000 are plain. Without a port
// the host name decides security and the port stays at 7777: ".com", ".org" and names containing
// the marker are secure, while "h.net" shows that ".net" alone is not. A port that is no number,
// or that exceeds 16 bits such as 70000, changes nothing, and a third piece after the port is
// ignored.
TEST(ServerAddress, JoinReplyIpPicksHostPortAndSecurity) {
    struct Case {
        const char* ip;
        const char* address;
        uint16_t port;
        bool secure;
    };
    // The client starts on port 7777, plain; the marker names the game servers.
    const Case cases[] = {
        {"h:443", "h", 443, true},       {"h:7777", "h", 7777, false},
        {"h:9000", "h", 9000, false},    {"h.com", "h.com", 7777, true},
        {"h.org", "h.org", 7777, true},  {"eu1.zoo-servers.net", "eu1.zoo-servers.net", 7777, true},
        {"h", "h", 7777, false},         {"h.net", "h.net", 7777, false},
        {"", "", 7777, false},           {"h:abc", "h", 7777, false},
        {"h:70000", "h", 7777, false},   {"h:", "h", 7777, false},
        {"h:443:extra", "h", 443, true},
    };
    for (const auto& c : cases) {
        // This differs from every expected host, so a call that leaves the address unwritten fails
        // the check.
        std::string address = "before";
        net::TransportSettings transport;
        transport.port = 7777;
        ApplyServerAddress(c.ip, "zoo-servers", address, transport);
        EXPECT_EQ(address, c.address) << c.ip;
        EXPECT_EQ(transport.port, c.port) << c.ip;
        EXPECT_EQ(transport.secure, c.secure) << c.ip;
    }
}

// Both values start away from the plain defaults, which shows that an unreadable port leaves them
// as they were instead of resetting them.
TEST(ServerAddress, AnUnreadablePortKeepsAnEarlierSecureSwitch) {
    std::string address;
    net::TransportSettings transport;
    transport.port = 443;
    transport.secure = true;
    ApplyServerAddress("h:abc", "", address, transport);
    EXPECT_EQ(transport.port, 443);
    EXPECT_TRUE(transport.secure);
    // Without a marker setting no bare host counts as a game server by it.
    ApplyServerAddress("anything", "", address, transport);
    // The switch was still on from the call before, so a bare host that matches no rule actively
    // turns it off.
    EXPECT_FALSE(transport.secure);
}

// With the default transport this address would give port 443 and a secure connection. Here the
// port is still cut off the host, but neither setting is touched.
TEST(ServerAddress, OtherTransportsTakeOnlyTheHost) {
    std::string address;
    net::TransportSettings transport;
    transport.kind = net::TransportSettings::Kind::Memory;
    transport.port = 7777;
    ApplyServerAddress("h.com:443", "", address, transport);
    EXPECT_EQ(address, "h.com");
    EXPECT_EQ(transport.port, 7777);
    EXPECT_FALSE(transport.secure);
}

class ClientSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time from sharing one file.
        file = std::filesystem::temp_directory_path() /
               ("zoo-client-settings-" + std::to_string(::getpid()) + ".json");
        // A file left by an earlier process with the same id would otherwise be loaded as
        // settings.
        std::filesystem::remove(file);
    }
    void TearDown() override { std::filesystem::remove(file); }
    void Write(const std::string& text) { std::ofstream(file) << text; }
    std::filesystem::path file;
};

TEST_F(ClientSettingsTest, WithoutAFileTheClientUsesTheStandInOnLoopback) {
    ClientSettings settings = ClientSettings::Load(file);
    EXPECT_EQ(settings.supabaseUrl, "http://127.0.0.1:54321");
    EXPECT_EQ(settings.supabaseAnonKey, "sb_publishable_standin_anon");
}

// Settings are replaced one by one: the key that the file leaves out keeps its default, and the
// unknown key does no harm.
TEST_F(ClientSettingsTest, TheFileOverridesWhatItSets) {
    Write(R"({"supabaseUrl":"https://project.example.co","gameServerHostMarker":"zoo-gs",)"
          R"("unknown":1})");
    ClientSettings settings = ClientSettings::Load(file);
    EXPECT_EQ(settings.supabaseUrl, "https://project.example.co");
    EXPECT_EQ(settings.gameServerHostMarker, "zoo-gs");
    EXPECT_EQ(settings.supabaseAnonKey, "sb_publishable_standin_anon");
}

// The text names a setting but is not JSON, so nothing is picked out of it and loading still
// succeeds.
TEST_F(ClientSettingsTest, AnUnreadableFileGivesTheDefaults) {
    Write("supabaseUrl = https://elsewhere");
    EXPECT_EQ(ClientSettings::Load(file).supabaseUrl, "http://127.0.0.1:54321");
}

}  // namespace
}  // namespace zoo::frontend
