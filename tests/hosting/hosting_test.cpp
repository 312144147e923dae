#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backend/supabase.h"
#include "backend/supabase_auth.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "hosting/dedicated_server.h"
#include "hosting/environment.h"
#include "hosting/matchmaker.h"
#include "hosting/protocol_client.h"
#include "hosting/server_drain.h"
#include "hosting/supabase_heartbeat.h"
#include "hosting/zoovanta_network_manager.h"
#include "match/game_manager.h"
#include "match/match_hooks.h"
#include "match/match_manager.h"
#include "match/player_api.h"
#include "net/internal_messages.h"
#include "net/network_identity.h"
#include "net/network_match.h"
#include "net/silent_peer.h"
#include "net/websocket_transport.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "real_wait.h"
#include "standin/stand_in.h"

namespace zoo::hosting {
namespace {

using engine::LogLevel;
using testing::ProtocolClient;
using Json = nlohmann::ordered_json;

/// The process as the program builds it: the menu scene's objects on a stepped clock, the
/// backend root pointed at a fresh stand-in. `Start` runs the start-up step.
class HostingTest : public ::testing::Test {
  protected:
    // Expects standIn to be built already, since its address and keys go into the environment
    // here. The scene must be registered before it is loaded, and the manager can be looked up
    // only once the scene exists.
    HostingTest()
        : clock(std::make_shared<engine::ManualClock>()),
          engine(std::make_unique<engine::Engine>(clock)),
          prefsFile(std::filesystem::temp_directory_path() /
                    ("zoo-hosting-" + std::to_string(::getpid()) + ".json")) {
        // StartServer and some tests set several of these and do not unset them. A "key" left
        // behind would make the start-up step choose the server role in a test that expects the
        // client.
        for (const char* name : {"key", "SUPABASE_SERVICE_ROLE_KEY", "SUPABASE_KEY", "ip-address",
                                 "IP_ADDRESS", "TUNNEL_HOSTNAME", "internal_port", "INTERNAL_PORT",
                                 "public_port", "PUBLIC_PORT", "LOCAL_TEST", "LOCAL_PLAYER_ID"}) {
            ::unsetenv(name);
        }
        ::setenv("SUPABASE_URL", standIn.BaseUrl().c_str(), 1);
        ::setenv("SUPABASE_ANON_KEY", standIn.Options().anonKey.c_str(), 1);
        ::setenv("BIND_ADDRESS", "127.0.0.1", 1);
        // The file's name depends on the process id alone, so tests run one after another in a
        // process share it. Removing it first gives each test empty preferences.
        std::filesystem::remove(prefsFile);
        preferences = std::make_unique<platform::Preferences>(prefsFile);
        RegisterMenuScene();
        engine::SceneManager::LoadScene(ZoovantaNetworkManager::kMenuScene);
        manager = engine::FindObjectOfType<ZoovantaNetworkManager>();
        backend::Supabase::Instance()->UseStorage(*preferences, nullptr);
    }

    // The order matters: clients go while the server they are connected to still runs, and the
    // server stops while the manager still exists. The engine is reset by hand because preferences
    // is declared after it and would otherwise be destroyed first.
    ~HostingTest() override {
        clients.clear();
        manager->StopServer();
        match::MatchHooks::Reset();
        engine.reset();
        std::filesystem::remove(prefsFile);
    }

    /// A dedicated server on loopback with a port the OS picks.
    void StartServer() {
        ::setenv("key", standIn.Options().serviceKey.c_str(), 1);
        ::setenv("IP_ADDRESS", "127.0.0.1", 1);
        ::setenv("INTERNAL_PORT", "0", 1);
        // A failed ASSERT in this helper leaves the helper, not the test that called it, so the
        // test's body still runs on after a start that went wrong.
        ASSERT_EQ(RunStartUpStep(), ProcessRole::DedicatedServer);
        ASSERT_TRUE(manager->server().isActive());
        // Rooms appear in the server first and in the store once their batch has been registered.
        // Waiting for both lets a test edit store rows straight away.
        ASSERT_TRUE(Until([] { return match::MatchManager::ActiveMatches().size() == 5; }));
        ASSERT_TRUE(Until([&] { return standIn.Rooms().size() == 5; }));
    }

    // Steps the engine by `seconds` of game time, then gives the shared HTTP client some real
    // time. A step of 0.0 therefore still lets replies come in while the clock stands still.
    void Frame(double seconds = 0.05) {
        engine->Step(seconds);
        platform::HttpClient::Shared().WaitForActivity(1);
    }
    /// Short frames until the condition holds (the server sends once per send interval, so
    /// game time must move); real sockets need real time, so the bound is wall-clock. While a
    /// request is in flight the frames are zero-length: a slow stand-in must not let the clock
    /// run into the server's timers.
    bool Until(const std::function<bool()>& done) {
        return PollUntil(
            done, [this] { Frame(platform::HttpClient::Shared().InFlight() > 0 ? 0.0 : 0.01); });
    }
    void Seconds(double seconds) {
        // Repeated addition of 0.05 is not exact, so a sum may end a hair below the target; the
        // 1e-9 keeps that from costing an extra frame. The time is rounded up to whole frames:
        // 0.12 takes three, or 0.15 s. Unlike Until, the clock also moves while a request is in
        // flight.
        for (double t = 0; t < seconds - 1e-9; t += 0.05) Frame(0.05);
    }

    /// A user with a session, seated as PLAYER1 of the first registered room.
    std::pair<standin::IssuedSession, std::string> SeatedUser(const std::string& email) {
        auto user = standIn.CreateUser(email, "secret123");
        std::string gameId;
        const Json rooms = standIn.Rooms();
        for (auto& [id, row] : rooms.items()) {
            // Rooms that already have a PLAYER1 are passed over, so each further call seats its
            // user in another room. When no room is free, the returned id is empty.
            if (!row["PLAYER1"].is_null()) continue;
            gameId = id;
            Json seated = row;
            seated["PLAYER1"] = user.userId;
            standIn.SetRoom(id, seated);
            break;
        }
        return {user, gameId};
    }

    // The client is owned by `clients` through a pointer, so the returned reference stays valid
    // when later calls make the vector grow. Callers wait with Until for the outcome they need.
    ProtocolClient& Connect(const std::string& token) {
        clients.push_back(std::make_unique<ProtocolClient>(token));
        clients.back()->Connect("127.0.0.1", manager->server().port());
        return *clients.back();
    }

    // Counts the requests recorded since the last ClearRequests by the "action" in their body. A
    // request counts even when a fault withholds its answer; the stalled-heartbeat test depends on
    // that.
    size_t CountAction(const std::string& action) const {
        size_t n = 0;
        for (const auto& r : standIn.RequestsTo("/functions/v1/server-match"))
            n += r.Json().value("action", "") == action ? 1 : 0;
        return n;
    }

    // Declared first, so it is built before the other members and destroyed after them: whatever
    // they still send during teardown has an address to go to.
    standin::StandIn standIn;
    std::shared_ptr<engine::ManualClock> clock;
    std::unique_ptr<engine::Engine> engine;
    std::filesystem::path prefsFile;
    std::unique_ptr<platform::Preferences> preferences;
    // Belongs to the menu scene, not to the fixture, and must not be used after the engine is
    // reset.
    ZoovantaNetworkManager* manager = nullptr;
    std::vector<std::unique_ptr<ProtocolClient>> clients;
    // Members are built before the constructor's body runs, so lines logged while the scene loads
    // and the server starts are captured too.
    engine::LogCapture logs;
};

TEST_F(HostingTest, ServerStartListensAndRegistersFiveRoomsUnderItsAddress) {
    StartServer();
    // No public port is set, so the address must carry the port the server really listens on,
    // which the OS picked because INTERNAL_PORT is 0.
    const std::string address = "127.0.0.1:" + std::to_string(manager->server().port());
    const Json rooms = standIn.Rooms();
    for (auto& [id, row] : rooms.items()) {
        EXPECT_EQ(row["IP_ADDRESS"], address);
        EXPECT_TRUE(match::MatchManager::ActiveMatches().count(*engine::Guid::TryParse(id)));
    }
    const auto batches = standIn.RequestsTo("/functions/v1/server-match");
    ASSERT_FALSE(batches.empty());
    // The server key is the access token of every room-store call.
    EXPECT_EQ(batches.front().Header("Authorization"),
              std::optional<std::string>("Bearer " + standIn.Options().serviceKey));
    // The store has the rows before the server has handled the reply, so this line may come some
    // frames after the wait in StartServer is over.
    EXPECT_TRUE(Until([&] {
        return logs.Contains(
            LogLevel::Info,
            "[Matchmaker] Successfully batched 5 matches to Redis via server-match.");
    }));
}

TEST_F(HostingTest, EveryRoomIsBoundInTheSceneLoadedForIt) {
    StartServer();
    // The second batch loads the game scene again for five more rooms, so the name of a scene
    // cannot tell which room belongs to it; only the id bound inside it can.
    Matchmaker::Instance().CreateMatchBatch(ZoovantaNetworkManager::kGameScene, "127.0.0.1", 5);
    ASSERT_TRUE(Until([] { return match::MatchManager::ActiveMatches().size() == 10; }));
    std::set<engine::Guid> bound;
    for (int i = 0; i < engine::SceneManager::sceneCount(); ++i) {
        engine::Scene* scene = engine::SceneManager::GetSceneAt(i);
        const auto rooms = scene->FindObjectsOfType<match::MatchManager>(true);
        if (rooms.empty()) continue;
        ASSERT_EQ(rooms.size(), 1u) << scene->name();
        const engine::Guid id = rooms.front()->GetMatchGUID();
        // A default Guid would mean that the scene was loaded but no room was ever assigned to it.
        EXPECT_NE(id, engine::Guid()) << scene->name();
        EXPECT_TRUE(bound.insert(id).second) << "bound twice: " << id.ToString();
        // The scene's networked objects are seen by that room's players only.
        for (auto* identity : scene->FindObjectsOfType<net::NetworkIdentity>(true)) {
            if (auto* visibility = identity->gameObject().GetComponent<net::NetworkMatch>()) {
                EXPECT_EQ(visibility->matchId.get(), id) << identity->gameObject().name();
            }
        }
    }
    // Ten distinct ids, together with each active room being found among them, mean that scenes
    // and rooms pair up one to one.
    EXPECT_EQ(bound.size(), 10u);
    for (const auto& [guid, room] : match::MatchManager::ActiveMatches())
        EXPECT_TRUE(bound.count(guid));
}

TEST_F(HostingTest, WithoutAKeyTheProcessIsTheClientAndCallsNoBackend) {
    EXPECT_EQ(RunStartUpStep(), ProcessRole::Client);
    // A second of frames gives a stray request time to go out before its absence is checked.
    Seconds(1);
    EXPECT_FALSE(manager->server().isActive());
    EXPECT_EQ(standIn.RequestCount(), 0u);
}

TEST_F(HostingTest, SeatedPlayerIsAdmittedIntoItsRoom) {
    StartServer();
    auto [user, gameId] = SeatedUser("ann@example.com");
    ProtocolClient& ann = Connect(user.accessToken);
    // The controller shows up at the client after authentication and after the server has made the
    // player object, so the values checked below have arrived by then.
    ASSERT_TRUE(Until([&] { return ann.Controller() != nullptr; }));
    EXPECT_EQ(ann.authCode, std::optional<uint8_t>(0));
    EXPECT_EQ(ann.authMessage, "Success");
    EXPECT_EQ(ann.Controller()->playerUuid.get(), user.userId);
    auto* room = match::MatchManager::ActiveMatches().at(*engine::Guid::TryParse(gameId)).get();
    EXPECT_EQ(room->joinedPlayerUuids, std::vector<std::string>{user.userId});
    // The token check asks the user endpoint with the public key and the player's token.
    auto checks = standIn.RequestsTo("/auth/v1/user");
    // Exactly one request: a connection's token is checked once.
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].Header("apikey"), std::optional<std::string>(standIn.Options().anonKey));
    EXPECT_EQ(checks[0].Header("Authorization"),
              std::optional<std::string>("Bearer " + user.accessToken));
    // No character of a token reaches the log.
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.text.find(user.accessToken), std::string::npos) << line.text;
    }
}

TEST_F(HostingTest, FailedChecksAnswerCodeOneAndCloseOneSecondLater) {
    StartServer();
    auto unseated = standIn.CreateUser("bo@example.com", "secret123");
    struct Case {
        const char* name;
        std::string token;
        // False for tokens that are refused on their form alone, before any request is made. The
        // longest case has 16385 characters, one more than 16 KiB.
        bool asksTheBackend;
    };
    const std::vector<Case> cases = {
        {"unknown token", "not-a-token", true},
        {"valid user without a room", unseated.accessToken, true},
        {"local token outside local test mode", "local_p1", true},
        {"control character", std::string("abc\x01"), false},
        {"longer than 16 KiB", std::string(16 * 1024 + 1, 'a'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the requests of earlier cases, so the check on the user endpoint speaks of this
        // token alone.
        standIn.ClearRequests();
        ProtocolClient& client = Connect(c.token);
        ASSERT_TRUE(Until([&] { return client.authCode.has_value(); }));
        EXPECT_EQ(*client.authCode, 1);
        EXPECT_EQ(client.authMessage, "Authentication Failed");
        EXPECT_EQ(standIn.RequestsTo("/auth/v1/user").empty(), !c.asksTheBackend);
        // The second starts when the server answers, a little before the client sees the answer.
        // At 0.9 s the connection must still be open, and at 0.9 + 0.2 = 1.1 s the close is due;
        // the Until that follows gives the close frame real time to cross the socket.
        Seconds(0.9);
        EXPECT_TRUE(client.net.isActive()) << "closed before its second was up";
        Seconds(0.2);
        ASSERT_TRUE(Until([&] { return !client.net.isActive(); }));
        EXPECT_EQ(client.net.closeStatus().code, net::CloseCode::kPolicyViolation);
    }
}

TEST_F(HostingTest, AConnectionThatNeverAsksIsClosedAtTheAuthenticationTimeOut) {
    StartServer();
    // It says hello and then nothing: no token ever comes.
    net::WebSocketClientTransport raw;
    bool closed = false;
    net::CloseStatus told;
    // Both callbacks are set before Connect, so neither the hello nor an early close can be
    // missed.
    raw.onConnected = [&] {
        net::NetworkWriter hello;
        net::WriteMessage(hello, net::HelloMessage{net::kProtocolVersion});
        raw.Send(hello.span());
    };
    raw.onDisconnected = [&](const net::CloseStatus& status) {
        closed = true;
        told = status;
    };
    raw.Connect("127.0.0.1", manager->server().port(), false);
    // This transport is not driven by the engine, so it has to be polled by hand in each loop;
    // without that its hello would not be sent and its close not noticed.
    ASSERT_TRUE(Until([&] {
        raw.Poll();
        return manager->server().connections().size() == 1;
    }));
    // The raw transport is the one connection there is, so the first entry is its own. The id is
    // needed for the log line checked at the end.
    const int id = manager->server().connections().begin()->first;
    // The value docs/protocol.md states.
    for (double t = 0; t < 44.5; t += 0.05) {
        Frame(0.05);
        raw.Poll();
    }
    // Open after 44.5 s and due to close within the next 1.0 s puts the time-out between 44.5 s
    // and 45.5 s of game time. A shorter or longer setting fails one of the two checks.
    EXPECT_FALSE(closed) << "closed before its time was up";
    // The transport is not polled in this loop; the close that arrives meanwhile is picked up by
    // the Until below.
    for (double t = 0; t < 1.0; t += 0.05) Frame(0.05);
    ASSERT_TRUE(Until([&] {
        raw.Poll();
        return closed;
    }));
    EXPECT_EQ(told.code, net::CloseCode::kPolicyViolation);
    EXPECT_EQ(told.reason, "authentication timed out");
    EXPECT_TRUE(logs.Contains(
        LogLevel::Warning,
        "[Server] Closing connection " + std::to_string(id) + ": authentication timed out"));
}

TEST_F(HostingTest, APlayerGetsInWhileOneHostHoldsTheMostConnectionsWaitingThatItMay) {
    StartServer();
    const size_t most = manager->server().settings.maxUnauthenticatedPerAddress;
    ASSERT_GT(most, 1u);
    std::vector<std::unique_ptr<net::testing::SilentPeer>> held;
    for (size_t i = 0; i < most; ++i) {
        held.push_back(
            std::make_unique<net::testing::SilentPeer>(manager->server().port(), "127.0.0.2"));
    }
    // The allowance must be full before more peers arrive; otherwise one of the later three could
    // take a free place and never be refused.
    ASSERT_TRUE(Until([&] { return manager->server().connections().size() == most; }));
    // More from that host are turned away; the log says so once for the burst, and not again
    // as each refused one (which does not answer the close frame either) is dropped.
    std::vector<std::unique_ptr<net::testing::SilentPeer>> refused;
    for (int i = 0; i < 3; ++i) {
        refused.push_back(
            std::make_unique<net::testing::SilentPeer>(manager->server().port(), "127.0.0.2"));
    }
    ASSERT_TRUE(Until([&] {
        return std::all_of(refused.begin(), refused.end(),
                           [](auto& peer) { return peer->Ended(); });
    }));
    EXPECT_EQ(logs.Count(LogLevel::Warning,
                         "[Server] Refusing connections from 127.0.0.2: " + std::to_string(most) +
                             " of its connections are waiting for "
                             "authentication, the most one address may hold"),
              1);
    EXPECT_FALSE(logs.ContainsSubstring(LogLevel::Warning, "without a close frame"));
    // Refused peers must not stay in the table, and the ones already waiting must not be pushed
    // out by them.
    EXPECT_EQ(manager->server().connections().size(), most);
    // A real player from another address is checked and admitted all the same.
    auto [user, gameId] = SeatedUser("ann@example.com");
    ProtocolClient& ann = Connect(user.accessToken);
    ASSERT_TRUE(Until([&] { return ann.Controller() != nullptr; }));
    EXPECT_EQ(ann.Controller()->playerUuid.get(), user.userId);
}

TEST_F(HostingTest, TheOperatorSetsHowManyConnectionsOneAddressMayHoldWaiting) {
    ::setenv("MAX_UNAUTHENTICATED_PER_ADDRESS", "500", 1);
    StartServer();
    // The start-up step carries the variable into the settings of the running server, not just
    // into the manager's.
    EXPECT_EQ(manager->server().settings.maxUnauthenticatedPerAddress, 500u);
    struct Case {
        const char* value;
        size_t most;
        bool warns;
    };
    // Taken from default settings, so the cases stay right if that default is changed.
    const size_t standard = net::NetworkServerSettings{}.maxUnauthenticatedPerAddress;
    // Zero is a valid value and is kept as 0. Text and negative numbers fall back to the default
    // with a warning, while an empty value counts as unset and falls back silently.
    const std::vector<Case> cases = {
        {"0", 0, false}, {"many", standard, true}, {"-1", standard, true}, {"", standard, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Puts the default back, so the limit one case leaves, such as the 0 of the first, cannot
        // show up as the result of the next.
        manager->serverSettings.maxUnauthenticatedPerAddress = standard;
        Environment::SetEnvironmentVariable("MAX_UNAUTHENTICATED_PER_ADDRESS", c.value);
        ApplyConnectionLimits(*manager);
        EXPECT_EQ(manager->serverSettings.maxUnauthenticatedPerAddress, c.most);
        // The log is not cleared between cases. The value is part of the text looked for, which
        // keeps the warning about "many" from passing as one about "-1".
        EXPECT_EQ(logs.ContainsSubstring(LogLevel::Warning, "MAX_UNAUTHENTICATED_PER_ADDRESS \"" +
                                                                std::string(c.value) +
                                                                "\" is not a number"),
                  c.warns);
    }
    ::unsetenv("MAX_UNAUTHENTICATED_PER_ADDRESS");
}

TEST_F(HostingTest, APlayerObjectThatCannotBeMadeClosesTheConnectionWithAReason) {
    StartServer();
    // Changed once the server is up, so start-up and rooms are unaffected and the failure comes
    // when the first player is to be given an object.
    manager->playerTemplate = "NoSuchPlayerTemplate";
    auto [user, gameId] = SeatedUser("ann@example.com");
    ProtocolClient& ann = Connect(user.accessToken);
    ASSERT_TRUE(Until([&] { return !ann.net.isActive(); }));
    // Authentication itself succeeded with code 0; the close that follows is a separate, later
    // failure with its own code and reason.
    EXPECT_EQ(ann.authCode, std::optional<uint8_t>(0));
    EXPECT_EQ(ann.net.closeStatus().code, net::CloseCode::kInternalError);
    EXPECT_EQ(ann.net.closeStatus().reason, "the player object could not be made");
    EXPECT_TRUE(logs.Contains(LogLevel::Error,
                              "[ZoovantaNetworkManager] Connection rejected: the player template "
                              "'NoSuchPlayerTemplate' could not be instantiated for match " +
                                  gameId));
    auto* room = match::MatchManager::ActiveMatches().at(*engine::Guid::TryParse(gameId)).get();
    // A player whose object could not be made must not remain listed as joined, or the room would
    // count someone who is not there.
    EXPECT_TRUE(room->joinedPlayerUuids.empty());
}

TEST_F(HostingTest, TheLogLevelSettingDropsTheLinesBelowIt) {
    struct Case {
        const char* value;
        LogLevel level;
        bool warnsOfTheValue;
    };
    // Names are accepted in either case. An unknown name such as "quiet" leads to the Info level
    // and a warning, so a typing error does not hide lines.
    const std::vector<Case> cases = {
        {"warning", LogLevel::Warning, false},
        {"ERROR", LogLevel::Error, false},
        {"info", LogLevel::Info, false},
        {"quiet", LogLevel::Info, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The same two probe lines are logged in each case, so those captured earlier have to go
        // first.
        logs.Clear();
        ::setenv("LOG_LEVEL", c.value, 1);
        // No key is set, so the step applies the level and then takes the client role, without
        // starting a server.
        EXPECT_EQ(RunStartUpStep(), ProcessRole::Client);
        EXPECT_EQ(engine::Log::Level(), c.level);
        EXPECT_EQ(
            logs.Contains(LogLevel::Warning, std::string("Unknown LOG_LEVEL \"") + c.value +
                                                 "\" (info, warning or error); logging every line"),
            c.warnsOfTheValue);
        engine::Log::Info("an info line");
        engine::Log::Warning("a warning line");
        EXPECT_EQ(logs.Contains(LogLevel::Info, "an info line"), c.level == LogLevel::Info);
        EXPECT_EQ(logs.Contains(LogLevel::Warning, "a warning line"), c.level != LogLevel::Error);
        // The level belongs to the process. Without this reset, the last case's level would carry
        // over into tests that look for Info lines.
        engine::Log::SetLevel(LogLevel::Info);
    }
    ::unsetenv("LOG_LEVEL");
}

TEST_F(HostingTest, UnreadableUserReplyIsAFailedCheck) {
    StartServer();
    // The status says success but the body is not JSON, so the failure has to be found while
    // reading the reply, not from its status.
    standIn.AddFault({"GET", "/auth/v1/user"}, standin::Fault::Status(200, "<html>"));
    ProtocolClient& client = Connect("any-token");
    ASSERT_TRUE(Until([&] { return client.authCode.has_value(); }));
    EXPECT_EQ(*client.authCode, 1);
    // Without a user id there is nobody to look up, so the room check must not be asked.
    EXPECT_TRUE(CountAction("verify_player_match") == 0);
}

TEST_F(HostingTest, ASecondRequestOnOneConnectionIsIgnored) {
    StartServer();
    auto [user, gameId] = SeatedUser("ann@example.com");
    ProtocolClient& ann = Connect(user.accessToken);
    ASSERT_TRUE(Until([&] { return ann.Controller() != nullptr; }));
    ann.net.Send(SupabaseAuthenticator::AuthRequestMessage{"another"});
    // Waiting for this line makes sure that the server has handled the second message; the request
    // count below would otherwise prove nothing.
    ASSERT_TRUE(Until([&] {
        return logs.ContainsSubstring(LogLevel::Warning,
                                      "[Server] Ignoring another AuthRequestMessage");
    }));
    EXPECT_EQ(standIn.RequestsTo("/auth/v1/user").size(), 1u);
    EXPECT_TRUE(ann.net.isActive());
}

TEST_F(HostingTest, ClientThatLeavesDuringItsCheckHasItsSlotCleared) {
    StartServer();
    // A room of this server: the room gives the seat up.
    auto [ann, annRoom] = SeatedUser("ann@example.com");
    // A room of another server: the slot is cleared in the store directly.
    const std::string otherRoom = "11111111-2222-3333-4444-555555555555";
    auto cy = standIn.CreateUser("cy@example.com", "secret123");
    // The row names another server's address and its room is not among this server's active ones.
    // PLAYER1 is taken by someone else, so the test can tell that just the leaver's slot is
    // cleared.
    standIn.SetRoom(otherRoom, {{"IP_ADDRESS", "10.9.9.9:7777"},
                                {"STATE", "0"},
                                {"PLAYER1", "someone"},
                                {"PLAYER2", cy.userId}});
    struct Case {
        const char* name;
        std::string token;
        std::string room;
        std::string logLine;
        Json player1;
    };
    const std::vector<Case> cases = {
        {"room held here", ann.accessToken, annRoom,
         "[Server] Found match " + annRoom + " for disconnected client. Removing player slot.",
         nullptr},
        {"room held elsewhere", cy.accessToken, otherRoom,
         "[SupabaseAuthenticator] Directly cleared slot for user " + cy.userId + " in match " +
             otherRoom + " via Redis",
         "someone"},
    };
    // The delay keeps the token check pending long enough for the client to leave in the middle of
    // it. The fault stays in place for both cases.
    standIn.AddFault({"GET", "/auth/v1/user"}, standin::Fault::Delayed(400));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standIn.ClearRequests();
        ProtocolClient& gone = Connect(c.token);
        // Once the request has reached the backend the check is known to be under way, and the
        // disconnect cannot come before it.
        ASSERT_TRUE(Until([&] { return !standIn.RequestsTo("/auth/v1/user").empty(); }));
        gone.net.Disconnect();
        ASSERT_TRUE(Until([&] { return logs.Contains(LogLevel::Info, c.logLine); }));
        // The two slots are compared in one row read afresh on each poll. In the first case both
        // end up null; in the second PLAYER1 must still be "someone".
        ASSERT_TRUE(Until([&] {
            Json row = standIn.Rooms()[c.room];
            return row["PLAYER2"].is_null() && row["PLAYER1"] == c.player1;
        }));
        EXPECT_TRUE(
            logs.ContainsSubstring(LogLevel::Warning, "disconnected during token verification"));
        // The client left before the verdict, so it must not have received an answer of either
        // kind.
        EXPECT_FALSE(gone.authCode.has_value());
    }
}

TEST_F(HostingTest, TopUpAddsFiveRoomsAtTwoOrFewerOpen) {
    StartServer();
    struct Case {
        int open;
        size_t added;
    };
    // Tests both sides of the threshold: 3 open rooms add nothing, 2 add five, and 0 adds five,
    // not more.
    for (const Case c : {Case{3, 0}, Case{2, 5}, Case{0, 5}}) {
        SCOPED_TRACE(c.open);
        // Drops the reply set by the previous case, so its room count cannot answer this case's
        // question.
        standIn.ClearFaults();
        standIn.AddFault({"POST", "/functions/v1/server-match", "get_open_room_count"},
                         standin::Fault::JsonReply(200, {{"openRooms", c.open}}));
        const size_t before = match::MatchManager::ActiveMatches().size();
        auto [user, gameId] = SeatedUser("u" + std::to_string(c.open) + "@example.com");
        ProtocolClient& client = Connect(user.accessToken);
        ASSERT_TRUE(Until([&] { return client.Controller() != nullptr; }));
        // A player's admission sets off the question about open rooms. The line shows that the
        // answer has arrived, which has to precede any judgement on the number of rooms.
        ASSERT_TRUE(Until([&] {
            return logs.Contains(LogLevel::Info, "[Matchmaker] Current open rooms in Redis: " +
                                                     std::to_string(c.open));
        }));
        // Leaves time for new rooms to be made, and in the case of 3 open rooms for a wrong top-up
        // to show itself.
        Seconds(0.5);
        EXPECT_EQ(match::MatchManager::ActiveMatches().size(), before + c.added);
        logs.Clear();
    }
}

TEST_F(HostingTest, HeartbeatSendsEveryRoomEverySevenSeconds) {
    StartServer();
    // The server's first frame comes before its rooms are bound.
    EXPECT_TRUE(
        logs.Contains(LogLevel::Info, "[SupabaseHeartbeat] No active matches to heartbeat."));
    EXPECT_EQ(CountAction("heartbeat"), 0u);
    // Collected in the order of the room table and later compared as a list, so the heartbeat must
    // carry the same ids in the same order.
    std::vector<std::string> expected;
    for (const auto& [guid, room] : match::MatchManager::ActiveMatches())
        expected.push_back(guid.ToString());
    auto beats = [&] {
        std::vector<std::vector<std::string>> out;
        for (const auto& r : standIn.RequestsTo("/functions/v1/server-match")) {
            auto body = r.Json();
            if (body.value("action", "") == "heartbeat")
                out.push_back(body["gameIDs"].get<std::vector<std::string>>());
        }
        return out;
    };
    // Each beat answered before the clock moves on: one still pending skips the next.
    auto answered = [&](size_t count) {
        return CountAction("heartbeat") == count && platform::HttpClient::Shared().InFlight() == 0;
    };
    // Beats are due about 7 s and 14 s after the start. The first is bracketed by 6.8 and 7.1 s,
    // the second by 7.1 + 6.8 = 13.9 and 14.2 s. That leaves less than 0.1 s of game time for the
    // short frames spent waiting in between.
    Seconds(6.8);
    EXPECT_EQ(CountAction("heartbeat"), 0u);
    Seconds(0.3);
    ASSERT_TRUE(Until([&] { return answered(1); }));
    Seconds(6.8);
    EXPECT_EQ(CountAction("heartbeat"), 1u);
    Seconds(0.3);
    ASSERT_TRUE(Until([&] { return answered(2); }));
    for (const auto& ids : beats()) EXPECT_EQ(ids, expected);
}

TEST_F(HostingTest, HeartbeatTickWhileOneIsPendingIsSkipped) {
    // Set before the server starts, so the very first heartbeat already gets no answer and is
    // still pending when the next is due.
    standIn.AddFault({"POST", "/functions/v1/server-match", "heartbeat"},
                     standin::Fault::Stalled());
    StartServer();
    Seconds(7.1);
    ASSERT_TRUE(Until([&] { return CountAction("heartbeat") == 1; }));
    // Brings the total to about 14.2 s, past the second tick. That tick must log and skip instead
    // of sending beside the pending request.
    Seconds(7.1);
    // A frame of no length lets the engine and the HTTP client finish what is due without moving
    // any timer.
    Frame(0.0);
    EXPECT_TRUE(logs.Contains(LogLevel::Warning,
                              "[SupabaseHeartbeat] Previous heartbeat still pending; its next "
                              "attempt carries the rooms of that moment."));
    EXPECT_EQ(CountAction("heartbeat"), 1u);
}

TEST_F(HostingTest, TheFirstHeartbeatAfterAnOutageCarriesTheRoomsOfThatMoment) {
    StartServer();
    Seconds(7.1);
    ASSERT_TRUE(Until([&] { return CountAction("heartbeat") == 1; }));
    // The store is unreachable for 30 s; meanwhile the server's rooms change.
    standIn.AddFault({"", "/functions/v1/server-match"}, standin::Fault::DropConnection());
    Seconds(7.1);
    // One heartbeat went out before the outage. A total of three means that the second was sent
    // and then tried again after its connection was dropped.
    ASSERT_TRUE(Until([&] { return CountAction("heartbeat") >= 3; })) << "no retried heartbeat";
    // These five rooms come into being while the store is out of reach, so a body put together
    // before this moment would be missing them.
    Matchmaker::Instance().CreateMatchBatch(ZoovantaNetworkManager::kGameScene, "127.0.0.1", 5);
    ASSERT_TRUE(Until([] { return match::MatchManager::ActiveMatches().size() == 10; }));
    // With the 7.1 s above, this makes an outage of about 30 s, long enough for regular ticks to
    // meet a heartbeat that is still being retried.
    Seconds(23);
    EXPECT_TRUE(logs.ContainsSubstring(LogLevel::Warning, "Previous heartbeat still pending"));
    // Forgets the failed attempts, so the count below starts at the first heartbeat sent once the
    // store answers again.
    standIn.ClearRequests();
    standIn.ClearFaults();
    std::vector<std::string> held;
    for (const auto& [guid, room] : match::MatchManager::ActiveMatches())
        held.push_back(guid.ToString());
    ASSERT_TRUE(Until([&] { return CountAction("heartbeat") >= 1; }));
    for (const auto& r : standIn.RequestsTo("/functions/v1/server-match")) {
        auto body = r.Json();
        // Other calls, such as the late registration, go to the same address and are passed over.
        // The loop ends at the first heartbeat: a retry that reused its old body would list five
        // ids there, not ten.
        if (body.value("action", "") != "heartbeat") continue;
        EXPECT_EQ(body["gameIDs"].get<std::vector<std::string>>(), held);
        break;
    }
}

TEST_F(HostingTest, RowsOfAFailedBatchAreSentAgainWithTheNextHeartbeatAndOnlyThenRead) {
    // The last argument limits the fault to one use: the first registration fails and the second
    // goes through.
    standIn.AddFault({"POST", "/functions/v1/server-match", "register_batch"},
                     standin::Fault::JsonReply(500, {{"error", "store down"}}), 1);
    ::setenv("key", standIn.Options().serviceKey.c_str(), 1);
    ::setenv("IP_ADDRESS", "127.0.0.1", 1);
    ::setenv("INTERNAL_PORT", "0", 1);
    // StartServer is not used here because it waits for five rows in the store, and after the
    // failed registration there are none yet.
    ASSERT_EQ(RunStartUpStep(), ProcessRole::DedicatedServer);
    ASSERT_TRUE(Until([&] {
        return logs.ContainsSubstring(LogLevel::Warning,
                                      "[Matchmaker] Keeping 5 unregistered rooms");
    }));
    Seconds(7.1);
    ASSERT_TRUE(Until([&] { return standIn.Rooms().size() == 5; }));
    EXPECT_EQ(Matchmaker::Instance().pendingRowCount(), 0u);
    // Two registrations: the one that failed and the one sent along with the heartbeat.
    EXPECT_EQ(CountAction("register_batch"), 2u);

    // The rooms' polls read nothing while their rows were pending (such a read could only be
    // refused), and read them once the store has them.
    Seconds(3.1);
    ASSERT_TRUE(Until([&] { return CountAction("get_room_status") >= 5; }));
    std::vector<std::string> actions;
    for (const auto& r : standIn.RequestsTo("/functions/v1/server-match")) {
        const std::string action = r.Json().value("action", "");
        if (action == "register_batch" || action == "get_room_status") actions.push_back(action);
    }
    // The list holds the two registrations and otherwise status reads. With both registrations in
    // front, no room was read before its row was in the store.
    ASSERT_EQ(actions.size(), CountAction("get_room_status") + 2);
    EXPECT_EQ(actions[0], "register_batch");
    EXPECT_EQ(actions[1], "register_batch");
    EXPECT_FALSE(logs.ContainsSubstring(LogLevel::Error, "Room not found"));
}

TEST_F(HostingTest, AnEchoingBackendPutsNoKeyOrTokenIntoTheServersLog) {
    // Every call of the server is answered with the call itself, as a misconfigured proxy
    // might: its key and a player's token travel in headers, and come back in the reply.
    for (const char* path : {"/functions/v1/*", "/auth/v1/*", "/rest/v1/*", "/storage/v1/*"})
        standIn.AddFault({"", path}, standin::Fault::Echo(502));
    auto player = standIn.CreateUser("ann@example.com", "secret123");
    ::setenv("key", standIn.Options().serviceKey.c_str(), 1);
    ::setenv("IP_ADDRESS", "127.0.0.1", 1);
    ::setenv("INTERNAL_PORT", "0", 1);
    ASSERT_EQ(RunStartUpStep(), ProcessRole::DedicatedServer);
    ASSERT_TRUE(Until([] { return match::MatchManager::ActiveMatches().size() == 5; }));
    ProtocolClient& ann = Connect(player.accessToken);
    ASSERT_TRUE(Until([&] { return ann.authCode.has_value(); }));
    // The results of a match, and the heartbeat, go out through the same backend.
    auto* rules = match::GameManager::Instances().front();
    // Called directly, with made-up figures, so that a database write goes through the echoing
    // backend without a match having to be played. Any room's rules will do for that.
    rules->RecordMatchInDatabase("11111111-2222-3333-4444-555555555555", player.userId,
                                 "bot_cowChic", 40, 20, 15);
    Seconds(7.5);
    // The heartbeat's reply, at 7 s, may come after the clock has passed 7.5 s.
    for (const char* line : {"[SupabaseAuthenticator] Token verification failed: status 502",
                             "[Matchmaker] Failed to submit batch: status 502",
                             "[SupabaseHeartbeat] Failed to refresh Redis heartbeat: status 502",
                             "[SupabaseDatabase] Error: status 502"}) {
        // Either level is accepted, since the test is about these lines being logged and not about
        // their severity. Seeing all four shows that each path has handled an echoed reply before
        // the log is searched.
        EXPECT_TRUE(Until([&] {
            return logs.ContainsSubstring(LogLevel::Error, line) ||
                   logs.ContainsSubstring(LogLevel::Warning, line);
        })) << line;
    }
    // Covers the server's key, the player's token and the public key. Each is looked for as a
    // whole string in each captured line.
    for (const char* secret : {standIn.Options().serviceKey.c_str(), player.accessToken.c_str(),
                               standIn.Options().anonKey.c_str()}) {
        for (const auto& line : logs.lines())
            EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    }
}

/// A server with one running match (ann against bo) and one room where cy waits alone.
class DrainTest : public HostingTest {
  protected:
    // Of the five rooms, one gets cy alone, one gets ann and bo, and three stay empty. The drain
    // tests count on this: four rooms have no running match and one has.
    void SetUp() override {
        StartServer();
        ann = standIn.CreateUser("ann@example.com", "secret123");
        bo = standIn.CreateUser("bo@example.com", "secret123");
        auto [cyUser, cyRoomId] = SeatedUser("cy@example.com");
        cy = cyUser;
        cyRoom = cyRoomId;
        Json rooms = standIn.Rooms();
        for (auto& [id, row] : rooms.items()) {
            // cy was seated first, so her room is passed over here and the match gets a room of
            // its own.
            if (!row["PLAYER1"].is_null()) continue;
            matchRoom = id;
            row["PLAYER1"] = ann.userId;
            row["PLAYER2"] = bo.userId;
            standIn.SetRoom(id, row);
            break;
        }
        // The order fixes the indexes used by the tests: 0 is ann, 1 is bo and 2 is cy.
        for (const auto* user : {&ann, &bo, &cy}) players.push_back(&Connect(user->accessToken));
        // A started match implies that ann and bo are in; cy's room does not start, so her
        // controller is what shows her admission.
        ASSERT_TRUE(Until([&] {
            return players[2]->Controller() != nullptr && Room(matchRoom) != nullptr &&
                   Room(matchRoom)->HasStarted();
        }));
        drain = manager->GetComponent<ServerDrain>();
        ASSERT_NE(drain, nullptr);
    }
    // Gives null once the room has been released, so callers can ask about a room that may be
    // gone. The id must be a well-formed Guid, since the parsed value is used without a check.
    static match::MatchManager* Room(const std::string& id) {
        auto& rooms = match::MatchManager::ActiveMatches();
        auto it = rooms.find(*engine::Guid::TryParse(id));
        return it != rooms.end() ? it->second.get() : nullptr;
    }
    // May be called just while the match room is active, because the room found is used without a
    // null check.
    match::GameManager* Rules() const {
        return match::GameManager::GetInstance(Room(matchRoom)->gameObject().scene());
    }

    standin::IssuedSession ann, bo, cy;
    std::string matchRoom, cyRoom;
    // These point into `clients` of the base fixture, which owns the connections and clears them
    // in its destructor.
    std::vector<ProtocolClient*> players;
    ServerDrain* drain = nullptr;
};

TEST_F(DrainTest, RunningMatchesPlayToTheirRecordedResultAndEveryRoomLeavesTheStore) {
    drain->Begin("SIGTERM", 360);
    EXPECT_TRUE(ServerDrain::IsDraining());
    EXPECT_TRUE(logs.Contains(LogLevel::Info,
                              "[Server] SIGTERM: draining. No new players are admitted; 4 rooms "
                              "without a running match leave the room store now, 1 running "
                              "matches play to their result (for at most 360 s)."));
    // The rooms without a match go at once, cy's with its waiting player.
    EXPECT_EQ(match::MatchManager::ActiveMatches().size(), 1u);
    // The server lets go of its rooms at once, but the store hears of it by request, so its rows
    // take a few frames to disappear.
    ASSERT_TRUE(Until([&] { return standIn.Rooms().size() == 1; }));
    EXPECT_TRUE(standIn.Rooms().contains(matchRoom));
    ASSERT_TRUE(Until([&] { return !players[2]->net.isActive(); }));
    EXPECT_EQ(players[2]->net.closeStatus().code, net::CloseCode::kGoingAway);
    EXPECT_EQ(CountAction("register_batch"), 1u) << "the pool grows no more";

    // Nobody new gets in, while a player of the running match may come back.
    auto eve = standIn.CreateUser("eve@example.com", "secret123");
    // Seating eve in the store makes her token and her room check succeed. What turns her away is
    // then the drain alone, not a failed authentication.
    Json row = standIn.Rooms()[matchRoom];
    row["PLAYER2"] = eve.userId;  // as if the store had seated her there
    standIn.SetRoom(matchRoom, row);
    ProtocolClient& late = Connect(eve.accessToken);
    ASSERT_TRUE(Until([&] { return !late.net.isActive(); }));
    EXPECT_EQ(late.net.closeStatus().code, net::CloseCode::kGoingAway);
    EXPECT_TRUE(logs.Contains(LogLevel::Warning,
                              "[ZoovantaNetworkManager] Connection rejected: the server is "
                              "shutting down (match " +
                                  matchRoom + ")"));
    // The room check asks the store, so bo needs his seat back before he can reconnect. He then
    // returns on a new connection, and players[1] is left as the closed one.
    row["PLAYER2"] = bo.userId;
    standIn.SetRoom(matchRoom, row);
    players[1]->net.Disconnect();
    ProtocolClient& back = Connect(bo.accessToken);
    ASSERT_TRUE(Until([&] { return back.Controller() != nullptr; }));

    // The match ends (bo outlasts ann in overtime), its result lands, its room is released.
    EXPECT_FALSE(drain->Finished());
    // Shortens the match instead of playing it out: one second remains and 1.5 s pass, which takes
    // it into overtime.
    Rules()->matchTimer = 1.0f;
    Seconds(1.5);
    // Lowered once overtime has begun. With 2 lives left ann runs out well before bo, which makes
    // the winner predictable.
    match::PlayerAPI::FindInScene(Room(matchRoom)->gameObject().scene(), ann.userId)->lives = 2;
    // The returning player sees the end, before the room's unload takes its copy away.
    ASSERT_TRUE(Until([&] { return back.MatchEnded(); }));
    // Finishing includes the recorded result and the released room, so the store can be checked
    // right afterwards without another wait.
    ASSERT_TRUE(Until([&] { return drain->Finished(); }));
    EXPECT_FALSE(drain->LimitPassed());
    EXPECT_TRUE(logs.Contains(LogLevel::Info,
                              "[Server] Drained: every match has ended, its result is recorded "
                              "and its room released."));
    EXPECT_TRUE(standIn.Rooms().empty()) << standIn.Rooms().dump();
    const Json matches = standIn.Rows("matches");
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0]["match_uuid"], matchRoom);
    EXPECT_EQ(matches[0]["winner"], bo.userId);
    for (const auto& profile : standIn.Rows("profiles")) {
        if (profile["id"] == bo.userId) {
            EXPECT_GT(profile["trophies"].get<int>(), 0);
        }
    }
}

TEST_F(DrainTest, AStopCutsShortWhatIsLeftAndLogsIt) {
    // A result whose writes cannot get through, beside the running match, and releases that
    // get no answer.
    standIn.AddFault({"", "/rest/v1/*"}, standin::Fault::Stalled());
    // The rooms without a match are released when the drain begins. Their requests stay
    // unanswered, so they must be reported as still listed.
    standIn.AddFault({"POST", "/functions/v1/server-match", "end_match"},
                     standin::Fault::Stalled());
    // Holds the same values as the call below, so the logged text can be compared with
    // result.Text() in full.
    const match::GameManager::MatchResult result{
        "11111111-2222-3333-4444-555555555555", ann.userId, "bot_cowChic", 40, 20, 15};
    Rules()->RecordMatchInDatabase(result.matchUuid, result.winnerUuid, result.loserUuid,
                                   result.winnerLives, result.winnerTrophyChange,
                                   result.loserTrophyChange);
    // A limit of 0 s has passed at once. Finished then means that waiting is over, not that the
    // work is done: a match is running and a result is unwritten.
    drain->Begin("SIGTERM", 0);
    ASSERT_TRUE(drain->Finished());
    ASSERT_TRUE(drain->LimitPassed());
    // Lines from the start of the drain are dropped, so what is found below was logged by
    // CutShort.
    logs.Clear();
    drain->CutShort("The drain limit has passed");
    EXPECT_TRUE(logs.Contains(LogLevel::Warning,
                              "[Server] The drain limit has passed: stopping now; what is not "
                              "done follows."));
    EXPECT_TRUE(logs.Contains(LogLevel::Error, "[Server] Cut short: the recording of match " +
                                                   result.matchUuid +
                                                   " is not done; match result: " + result.Text()));
    const std::string running = "[Server] Cut short: match " + matchRoom +
                                " was still being played, and its room is still listed in the "
                                "room store; match state: ";
    bool stated = false;
    for (const auto& line : logs.lines()) {
        // rfind with position 0 matches at the start of the line alone, so other lines are passed
        // over. What follows the prefix must be JSON by itself.
        if (line.text.rfind(running, 0) != 0) continue;
        const auto state = platform::ParseJson(line.text.substr(running.size()));
        ASSERT_TRUE(state) << line.text;
        EXPECT_EQ((*state)["match_uuid"], matchRoom);
        EXPECT_EQ((*state)["players"].size(), 2u);
        EXPECT_EQ((*state)["players"][0]["id"], ann.userId);
        // Nobody has lost a life yet, so the logged state must show the full 100.
        EXPECT_EQ((*state)["players"][0]["lives"], 100);
        stated = true;
    }
    // Without this check the loop above would pass even if no line about the running match had
    // been logged.
    EXPECT_TRUE(stated);
    // The four rooms released at the start, whose deletions have no answer.
    size_t releases = 0;
    // Adds 1 for each error line with this ending. The running match's line also says that its
    // room is still listed, but goes on with the match state and is not counted.
    for (const auto& line : logs.lines())
        releases += line.level == LogLevel::Error &&
                    line.text.ends_with(
                        " is still listed in the room store; delete it there "
                        "(\"end_match\").");
    EXPECT_EQ(releases, 4u);
}

TEST_F(HostingTest, FormatIpWithPortFollowsTheGroupRule) {
    manager->transport.port = 7777;
    struct Case {
        const char* name;
        std::string ip;
        // For both names, nullopt leaves the variable out of the table, while an empty string puts
        // it in with no value. The rule treats the two differently.
        std::optional<std::string> lower;
        std::optional<std::string> upper;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"no host", "", std::string("9000"), std::nullopt, ""},
        {"host already with a colon", "::1", std::string("9000"), std::nullopt, "::1"},
        {"public port", "10.0.0.5", std::string("9000"), std::nullopt, "10.0.0.5:9000"},
        {"upper-case name", "10.0.0.5", std::nullopt, std::string("9001"), "10.0.0.5:9001"},
        {"empty first name hides the second", "10.0.0.5", std::string(""), std::string("9001"),
         "10.0.0.5:7777"},
        {"no public port: the transport's", "host.example", std::nullopt, std::nullopt,
         "host.example:7777"},
        {"not validated", "10.0.0.5", std::string("abc"), std::nullopt, "10.0.0.5:abc"},
    };
    // In the case with an empty first name, "public_port" is found and ends the search. Its empty
    // value means that no port is set, so the transport's 7777 is used and the 9001 never comes
    // into play.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The entries are erased, not set to an empty text, because an empty first name would hide
        // the second in the cases that follow.
        Environment::variables().erase("public_port");
        Environment::variables().erase("PUBLIC_PORT");
        if (c.lower) Environment::SetEnvironmentVariable("public_port", *c.lower);
        if (c.upper) Environment::SetEnvironmentVariable("PUBLIC_PORT", *c.upper);
        EXPECT_EQ(Matchmaker::FormatIpWithPort(c.ip), c.expected);
    }
}

TEST_F(HostingTest, LocalTestModeWithABotPlaysAMatchWithoutAnyBackend) {
    // With no backend address left, the match has to run on local data alone; the request count at
    // the end confirms it.
    backend::Supabase::Instance()->supabaseUrl.clear();
    manager->localTestMode = true;
    manager->localPlayVsBot = true;
    manager->transport.port = 0;
    manager->transport.bindAddress = "127.0.0.1";
    ASSERT_TRUE(manager->ShowsLocalTestPanel());
    // Started directly rather than through the start-up step, because without a key that step
    // would choose the client role.
    ASSERT_TRUE(manager->StartDedicatedServerOnly());
    ASSERT_TRUE(Until([] { return match::MatchManager::ActiveMatches().size() == 1; }));
    // The token made from "tester" leads to the player id "local_tester", and local test mode
    // accepts it without asking a backend. Outside that mode such a token is refused, as an
    // earlier case shows.
    ProtocolClient& me = Connect(SupabaseAuthenticator::LocalToken("tester"));
    ASSERT_TRUE(Until([&] { return me.Controller() != nullptr; }));
    EXPECT_EQ(me.Controller()->playerUuid.get(), "local_tester");
    auto* room = match::MatchManager::ActiveMatches()
                     .at(*engine::Guid::TryParse(SupabaseAuthenticator::kLocalRoomId))
                     .get();
    // The order is part of the check: the player who connected comes first and the bot, named
    // after the default bot type, second.
    EXPECT_EQ(room->joinedPlayerUuids,
              (std::vector<std::string>{"local_tester", "bot_sheepCapybara"}));
    // The match plays out on the clock; its end then crosses a real socket.
    FramesThenPollUntil([&] { return me.MatchEnded(); }, [this] { Frame(0.05); }, 12000,
                        [this] { Frame(0.0); });
    EXPECT_TRUE(me.MatchEnded());
    EXPECT_EQ(standIn.RequestCount(), 0u);
    // The top-up asked and logged, but adds nothing in local test mode.
    EXPECT_EQ(match::MatchManager::ActiveMatches().size(), 1u);
}

TEST_F(HostingTest, BotTypeButtonCyclesThroughTheKnownTypes) {
    manager->localBotType = "sheepCapybara";
    manager->NextBotType();
    EXPECT_EQ(manager->localBotType, "cowChic");
    manager->NextBotType();
    EXPECT_EQ(manager->localBotType, "sheepCapybara");
    // A type that is not in the list must lead back to a known one, so the button recovers from a
    // wrong setting.
    manager->localBotType = "unknown";
    manager->NextBotType();
    EXPECT_EQ(manager->localBotType, "sheepCapybara");
}

}  // namespace
}  // namespace zoo::hosting

namespace zoo::hosting {
namespace {

TEST_F(HostingTest, ClientDisconnectTellsTheMenuWhetherItWasExpected) {
    struct Case {
        const char* name;
        bool expecting;
    };
    for (const Case c : {Case{"dropped", false}, Case{"asked for", true}}) {
        SCOPED_TRACE(c.name);
        std::vector<bool> events;
        // The event is static and outlives this pass of the loop, while the handler refers to
        // `events`, which does not. Hence the Unsubscribe at the end of the pass.
        auto token = ZoovantaNetworkManager::OnClientDisconnectedEvent().Subscribe(
            [&](bool expected) { events.push_back(expected); });
        // Both flags are static and may hold values from an earlier case or test, so they are set
        // before each connection attempt.
        ZoovantaNetworkManager::IsReturningFromGame = false;
        ZoovantaNetworkManager::IsExpectingDisconnect = c.expecting;
        // Nothing listens there: the connection fails while the menu scene is active.
        manager->transport.port = 9;
        manager->ConnectAsClient();
        ASSERT_TRUE(Until([&] { return !events.empty(); }));
        // Comparing the whole list also checks that the menu is told once, not twice, about one
        // failed connection.
        EXPECT_EQ(events, std::vector<bool>{c.expecting});
        EXPECT_EQ(ZoovantaNetworkManager::WasUnexpectedDisconnect, !c.expecting);
        // The flag is used up by the disconnect it announced; left set, it would make the next,
        // real drop look expected.
        EXPECT_FALSE(ZoovantaNetworkManager::IsExpectingDisconnect);
        EXPECT_FALSE(ZoovantaNetworkManager::IsReturningFromGame);
        EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(),
                  ZoovantaNetworkManager::kMenuScene);
        ZoovantaNetworkManager::OnClientDisconnectedEvent().Unsubscribe(token);
    }
}

TEST_F(HostingTest, AnotherSceneLoadedWhileNothingIsConnectedGoesBackToTheMenu) {
    engine::SceneManager::LoadSceneAsync(ZoovantaNetworkManager::kGameScene,
                                         engine::LoadSceneMode::Single);
    // Cleared after the load is asked for and before any frame runs, so finding it set at the end
    // shows that the redirect set it.
    ZoovantaNetworkManager::IsReturningFromGame = false;
    ASSERT_TRUE(Until([&] {
        return logs.Contains(LogLevel::Info,
                             "[ZoovantaNetworkManager] Scene 'Game' loaded while client is "
                             "disconnected. Redirecting to offline scene: 'MainMenu'");
    }));
    // The redirect is logged before the menu has been loaded again, so the active scene needs a
    // wait of its own.
    ASSERT_TRUE(Until([&] {
        return engine::SceneManager::GetActiveScene()->name() == ZoovantaNetworkManager::kMenuScene;
    }));
    EXPECT_TRUE(ZoovantaNetworkManager::IsReturningFromGame);
}

}  // namespace

TEST(DescriptorLimitTest, TheSoftLimitIsRaisedToFitTheConnectionLimit) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    // A process without privileges can raise its soft limit no further than the hard one. Below
    // 2000 the raise could fall short for that reason alone, so the case is skipped.
    if (original.rlim_max != RLIM_INFINITY && original.rlim_max < 2000)
        GTEST_SKIP() << "the hard limit is below what the case needs";
    rlimit low = original;
    // Starts well below the 1000 asked for, so that the call has something to raise.
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

    RaiseDescriptorLimit(1000);
    rlimit raised{};
    ::getrlimit(RLIMIT_NOFILE, &raised);
    // A higher limit is left as it is.
    RaiseDescriptorLimit(10);
    // Both results are kept in variables and the original limit is put back before anything is
    // checked, so the rest of the program does not run with the test's limits.
    rlimit kept{};
    ::getrlimit(RLIMIT_NOFILE, &kept);
    ::setrlimit(RLIMIT_NOFILE, &original);

    // More than 1000, because the process needs descriptors besides those of its connections; the
    // upper bound makes sure that the limit is fitted to the request and not simply set to the
    // maximum.
    EXPECT_GT(raised.rlim_cur, 1000u);
    EXPECT_LT(raised.rlim_cur, 2000u);
    EXPECT_EQ(kept.rlim_cur, raised.rlim_cur);
}

}  // namespace zoo::hosting
