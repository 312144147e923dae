#include <set>

#include "match_fixture.h"

namespace zoo::match::testing {
namespace {

using engine::LogCapture;
using engine::LogLevel;

class ProfileTest : public MatchTest {
  protected:
    /// Seats both players; the rules start every profile fetch at that moment.
    MatchManager* Seat(const std::string& a, const std::string& b) {
        MatchManager* room = LoadRoom();
        room->AddPlayer(a);
        room->AddPlayer(b);
        return room;
    }
    // Both counts are running totals, so a check on a later fetch has to compare against an
    // earlier reading.
    size_t ProfileReads() const { return standIn.RequestsTo("/rest/v1/profiles").size(); }
    size_t NameFetches() const { return standIn.RequestsTo("/api/").size(); }
};

TEST_F(ProfileTest, HumansGetTheirRowAndAPlayerWithoutOneKeepsTheTemplateValues) {
    standIn.SetRows("profiles",
                    {{{"id", "u-ann"}, {"username", "Ann"}, {"trophies", 5}, {"pfp", 7}}});
    std::vector<std::string> fetched;
    // Subscribed before seating so that no fetch can finish unseen. The callback holds a reference
    // to the local vector, so it has to be unsubscribed before the test returns.
    const auto token = PlayerAPI::OnProfileFetched().Subscribe(
        [&](PlayerAPI* api) { fetched.push_back(api->playerUuid.get()); });
    LogCapture log;
    MatchManager* room = Seat("u-ann", "u-nobody");
    // A recorded request only shows that the read was sent. The checks that nothing happened for
    // u-nobody mean something only once both replies are back and their readers have run, hence
    // the further waits.
    ASSERT_TRUE(FramesUntil([&] { return ProfileReads() == 2; }));
    ASSERT_TRUE(FramesUntil([] { return platform::HttpClient::Shared().InFlight() == 0; }));
    Frame();  // both readers resume
    PlayerAPI::OnProfileFetched().Unsubscribe(token);

    PlayerAPI* ann = Player(room, "u-ann");
    PlayerAPI* nobody = Player(room, "u-nobody");
    EXPECT_EQ(ann->username.get(), "Ann");
    EXPECT_EQ(ann->profilePicId.get(), 7);
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, "[PlayerAPI] Fetched profile for u-ann: username=Ann, pfp=7"));
    EXPECT_EQ(nobody->username.get(), "Player");
    EXPECT_EQ(nobody->profilePicId.get(), 0);
    EXPECT_EQ(fetched, std::vector<std::string>{"u-ann"});
    EXPECT_FALSE(log.ContainsSubstring(LogLevel::Info, "Fetched profile for u-nobody"));
    // One single-row read per player, filtered on the id.
    const auto reads = standIn.RequestsTo("/rest/v1/profiles");
    // u-ann was seated first, so hers is the first read. The Accept value asks for one bare object
    // instead of an array of rows.
    EXPECT_EQ(reads[0].queryItems,
              (std::vector<std::pair<std::string, std::string>>{{"id", "eq.u-ann"}}));
    EXPECT_EQ(reads[0].Header("Accept"),
              std::optional<std::string>("application/vnd.pgrst.object+json"));
}

TEST_F(ProfileTest, AFailedReadIsLoggedAndChangesNothing) {
    standIn.SetRows("profiles", {{{"id", "u-ann"}, {"username", "Ann"}, {"pfp", 7}}});
    // The status is a success, so the failure comes from parsing the body. The row itself exists,
    // which means a username still at "Player" shows that nothing of it was applied.
    standIn.AddFault({"GET", "/rest/v1/profiles"}, standin::Fault::Status(200, "not json"));
    LogCapture log;
    MatchManager* room = Seat("u-ann", "bot_cowChic");
    ASSERT_TRUE(FramesUntil([&] {
        return log.ContainsSubstring(LogLevel::Error,
                                     "[PlayerAPI] Failed to fetch profile for u-ann: ");
    }));
    EXPECT_EQ(Player(room, "u-ann")->username.get(), "Player");
}

TEST_F(ProfileTest, BotsStartOnGenericNamesAndLaterDrawFromTheFetchedOnes) {
    standIn.SetGeneratedNames({"tinyfrog12", "bluewolf7"});
    LogCapture log;
    MatchManager* first = Seat("u-ann", "bot_cowChic");
    PlayerAPI* bot = Player(first, "bot_cowChic");
    // The first bot of a cold cache is named at once, while the fetch starts.
    const std::string generic = bot->username.get();
    // Six letters plus four digits, as in "Player4821", where substr(6) yields 4821. The length is
    // asserted first because substr and stoi throw on a name that is too short.
    ASSERT_EQ(generic.size(), 10u) << generic;
    EXPECT_EQ(generic.substr(0, 6), "Player");
    const int number = std::stoi(generic.substr(6));
    EXPECT_GE(number, 1000);
    EXPECT_LE(number, 9998);
    EXPECT_GE(bot->profilePicId.get(), 1);
    EXPECT_LE(bot->profilePicId.get(), 10);
    EXPECT_TRUE(log.Contains(
        LogLevel::Info, "[PlayerAPI] Bot detected: Assigned generic profile: username=" + generic +
                            ", pfp=" + std::to_string(bot->profilePicId.get())));
    ASSERT_TRUE(FramesUntil([] { return !PlayerAPI::IsFetchingNames(); }));
    ASSERT_EQ(NameFetches(), 1u);
    EXPECT_EQ(standIn.RequestsTo("/api/")[0].target, "/api/?results=50&inc=login");
    EXPECT_EQ(PlayerAPI::GeneratedNames().size(), 50u);

    // Later bots draw from the cache; nothing is fetched again.
    std::set<int32_t> pictures;
    // Each round seats a new bot in a new room. The set is ordered, so checking its first and last
    // elements bounds all twelve pictures; repeated draws simply collapse.
    for (int i = 0; i < 12; ++i) {
        MatchManager* room = Seat("u-bob", "bot_sheepCapybara");
        PlayerAPI* next = Player(room, "bot_sheepCapybara");
        EXPECT_TRUE(next->username.get() == "tinyfrog12" || next->username.get() == "bluewolf7")
            << next->username.get();
        pictures.insert(next->profilePicId.get());
    }
    EXPECT_EQ(NameFetches(), 1u);
    EXPECT_GE(*pictures.begin(), 1);
    EXPECT_LE(*pictures.rbegin(), 10);
}

TEST_F(ProfileTest, ANameFetchThatBringsNoNamesLeavesTheCacheEmpty) {
    struct Case {
        const char* name;
        std::optional<standin::Fault> fault;
        std::vector<std::string> names;
        // A well-formed reply without usable names is silent; an error status, an unparsable body
        // or a lost connection is logged.
        bool logsError;
    };
    const Case cases[] = {
        {"empty results", std::nullopt, {}, false},
        {"results without usernames",
         standin::Fault::JsonReply(
             200, {{"results", {{{"login", {{"username", ""}}}}, {{"name", "x"}}}}}),
         {},
         false},
        {"no results key", standin::Fault::JsonReply(200, {{"info", 1}}), {}, false},
        {"error status", standin::Fault::JsonReply(503, {{"error", "busy"}}), {}, true},
        {"not json", standin::Fault::Status(200, "<html>", "text/html"), {}, true},
        {"dropped connection", standin::Fault::DropConnection(), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn.ClearFaults();
        standIn.SetGeneratedNames(c.names);
        if (c.fault) standIn.AddFault({"GET", "/api/"}, *c.fault);
        // Faults, names and cache are all reset per case, so an earlier case can neither answer
        // this fetch nor leave names behind.
        PlayerAPI::ResetNameCache();
        LogCapture log;
        auto fetching = PlayerAPI::FetchUsernamesFromAPI();
        ASSERT_TRUE(FramesUntil([&] { return fetching.IsCompleted(); }));
        EXPECT_TRUE(PlayerAPI::GeneratedNames().empty());
        // The flag has to drop on the failing paths too, otherwise a wait for fetching to end,
        // like the one after this loop, would never be satisfied.
        EXPECT_FALSE(PlayerAPI::IsFetchingNames());
        EXPECT_EQ(log.ContainsSubstring(LogLevel::Error, "[PlayerAPI] Error fetching usernames: "),
                  c.logsError);
    }
    // The next bot starts a fresh fetch.
    standIn.ClearFaults();
    standIn.SetGeneratedNames({"tinyfrog12"});
    // The loop's own fetches are already counted, so only the difference shows the new one.
    const size_t before = NameFetches();
    Seat("u-ann", "bot_cowChic");
    ASSERT_TRUE(FramesUntil([&] { return !PlayerAPI::IsFetchingNames(); }));
    EXPECT_EQ(NameFetches(), before + 1);
    EXPECT_EQ(PlayerAPI::GeneratedNames(), std::vector<std::string>(50, "tinyfrog12"));
}

TEST_F(ProfileTest, LocalTestPlayersGetFixedProfilesWithoutTheDatabase) {
    hosting.localTestMode = true;
    LogCapture log;
    MatchManager* room = LoadRoom(false);
    room->AddPlayer("local_a1b2c3d4");
    room->AddPlayer("local_p2");
    PlayerAPI* p0 = Player(room, "local_a1b2c3d4");
    PlayerAPI* p1 = Player(room, "local_p2");
    // The number follows the seating order, not the id: "local_a1b2c3d4" sits first and becomes 1.
    EXPECT_EQ(p0->username.get(), "Local Player 1");
    EXPECT_EQ(p1->username.get(), "Local Player 2");
    EXPECT_EQ(p0->profilePicId.get(), 0);
    EXPECT_TRUE(log.Contains(
        LogLevel::Info,
        "[PlayerAPI] Local Test Mode: Assigned dummy profile: username=Local Player 2, pfp=0"));
    // A bot stays a bot in local test mode.
    MatchManager* second = LoadRoom(false);
    second->AddPlayer("local_a1b2c3d4");
    second->AddPlayer("bot_sheepCapybara");
    // The bot takes the second seat, where a local player would be named "Local Player 2" with
    // picture 0. A different name and a picture of at least 1 show that the bot rule wins over
    // local test mode.
    EXPECT_NE(Player(second, "bot_sheepCapybara")->username.get(), "Local Player 2");
    EXPECT_GE(Player(second, "bot_sheepCapybara")->profilePicId.get(), 1);
    EXPECT_TRUE(standIn.RequestsTo("/rest/v1/*").empty());
}

}  // namespace
}  // namespace zoo::match::testing
