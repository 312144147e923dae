/*
 * Checks engine utilities through their static calls: GUID parsing and printing, the random
 * source, the role guards and resource loading. The random seed, the NetRoles hooks, the resource
 * registry and the assets environment variable are shared by the whole process, and the tests
 * change them as they go. The guard and resource tests first build an Engine on a ManualClock,
 * then read log lines through a LogCapture that has to exist before the call it observes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "engine/engine.h"
#include "engine/guid.h"
#include "engine/log.h"
#include "engine/net_roles.h"
#include "engine/random.h"
#include "engine/resources.h"

using namespace zoo::engine;

namespace {

TEST(GuidTest, ParsesOnlyTheHyphenatedFormAndPrintsLowerCase) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"00000000-0000-0000-0000-000000000001", true},
        {"0f8fad5bd9cb469fa16570867728950e", false},       // no hyphens
        {"0f8fad5b-d9cb-469f-a165-70867728950", false},    // short
        {"0f8fad5b-d9cb-469f-a165-70867728950e0", false},  // long
        {"0f8fad5b-d9cb-469f-a165_70867728950e", false},   // wrong separator
        {"0f8fad5b-d9cb-469f-a165-70867728950g", false},   // not hex
        {"{0f8fad5b-d9cb-469f-a165-70867728950e}", false},
        {"", false},
    };
    for (const Case& c : cases) {
        auto g = Guid::TryParse(c.text);
        EXPECT_EQ(g.has_value(), c.ok) << c.text;
        if (g) {
            std::string lower = c.text;
            for (auto& ch : lower) ch = static_cast<char>(std::tolower(ch));
            EXPECT_EQ(g->ToString(), lower);
        }
    }
    EXPECT_EQ(Guid::Empty.ToString(), "00000000-0000-0000-0000-000000000000");
    Guid a = Guid::NewGuid(), b = Guid::NewGuid();
    EXPECT_NE(a, b);
    // Index 14 is the first digit of the third group, after 8 + 1 + 4 + 1 characters. In a version
    // 4 GUID that digit holds the version.
    EXPECT_EQ(a.ToString()[14], '4');
    EXPECT_EQ(a.ToStringN().size(), 32u);
    EXPECT_EQ(Guid::TryParse(a.ToString()), a);
}

TEST(RandomTest, RangesStayInsideTheirBoundsAndSeedingRepeats) {
    Random::Seed(7);
    std::set<int> seen;
    bool sawBottom = false, sawTop = false;
    // The loop is long because Value() must land below 0.001 and above 0.999 at least once. Evenly
    // spread draws give about 20 hits at each end in 20000 tries.
    for (int i = 0; i < 20000; ++i) {
        int r = Random::RangeInt(1, 4);
        ASSERT_GE(r, 1);
        ASSERT_LT(r, 4);
        seen.insert(r);
        // The float range may return its upper bound, whereas RangeInt(1, 4) stops at 3, which is
        // why three distinct values are expected below.
        float f = Random::Range(1.0f, 2.0f);
        ASSERT_GE(f, 1.0f);
        ASSERT_LE(f, 2.0f);
        int idx = Random::Index(3);
        ASSERT_GE(idx, 0);
        ASSERT_LT(idx, 3);
        float v = Random::Value();
        sawBottom |= v < 0.001f;
        sawTop |= v > 0.999f;
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(sawBottom && sawTop);
    EXPECT_EQ(Random::RangeInt(5, 5), 5);
    Random::Seed(99);
    float first = Random::Value();
    Random::Seed(99);
    EXPECT_EQ(Random::Value(), first);
}

TEST(RolesTest, GuardsLogTheirExactWarningWhenTheRoleIsNotActive) {
    Engine engine(std::make_shared<ManualClock>());
    LogCapture capture;
    EXPECT_FALSE(ServerOnlyGuard::Check("System.Void AnimalEntity::Setup(System.Int32)"));
    EXPECT_TRUE(
        capture.Contains(LogLevel::Warning,
                         "[Server] function 'System.Void AnimalEntity::Setup(System.Int32)' "
                         "called when server was not active"));
    EXPECT_FALSE(ClientOnlyGuard::Check("X()"));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning,
                                 "[Client] function 'X()' called when client was not active"));
    NetRoles::serverActive = [] { return true; };
    // Drops the two warnings from above, so the empty check covers only the call made with the
    // role active.
    capture.Clear();
    EXPECT_TRUE(ServerOnlyGuard::Check("Y()"));
    EXPECT_TRUE(capture.lines().empty());
}

TEST(ResourcesTest, JsonLoadsFromTheAssetsRootAndFailsSoftly) {
    Engine engine(std::make_shared<ManualClock>());
    auto dir =
        std::filesystem::temp_directory_path() / ("zoo_assets_" + Guid::NewGuid().ToStringN());
    // The directory has to exist first, since an ofstream creates files but no directories.
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "good.json") << R"({"a": 1})"; }
    { std::ofstream(dir / "bad.json") << "{not json"; }
    setenv("ZOOVANTA_ASSETS", dir.c_str(), 1);
    LogCapture capture;
    auto good = Resources::LoadJson("good.json");
    ASSERT_TRUE(good);
    EXPECT_EQ((*good)["a"], 1);
    EXPECT_FALSE(Resources::LoadJson("bad.json"));
    EXPECT_FALSE(Resources::LoadJson("missing.json"));
    // Counts the lines of all three loads, one good and two failing, so a failure that logged
    // twice would break it.
    EXPECT_EQ(capture.lines().size(), 2u);
    unsetenv("ZOOVANTA_ASSETS");
    std::filesystem::remove_all(dir);

    Resources::Register<std::string>("greeting", std::make_shared<std::string>("hi"));
    // Entries are told apart by type as well as name: the int does not replace the string of the
    // same name.
    Resources::Register<int>("greeting", std::make_shared<int>(3));
    EXPECT_EQ(*Resources::Load<std::string>("greeting"), "hi");
    EXPECT_EQ(*Resources::Load<int>("greeting"), 3);
    EXPECT_EQ(Resources::Load<int>("other"), nullptr);
    EXPECT_EQ(Resources::LoadAll<std::string>().size(), 1u);
}

}  // namespace
