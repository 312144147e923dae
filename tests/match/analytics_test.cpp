#include "match_fixture.h"
#include "platform/gzip.h"

namespace zoo::match::testing {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using Json = nlohmann::ordered_json;

class AnalyticsTest : public MatchTest {
  protected:
    // Undoes the upload step by step. A missing object or bytes that don't decompress give
    // nullopt. Text that isn't JSON doesn't throw, since exceptions are switched off in the parse
    // call; it gives a discarded value, so callers must also check `is_object()`.
    std::optional<Json> UploadedRecord(const std::string& roomId) const {
        auto bytes = standIn.Object("match-analytics", roomId + ".json.gz");
        if (!bytes) return std::nullopt;
        auto text = platform::GzipDecompress(*bytes);
        if (!text) return std::nullopt;
        lastText = *text;
        return Json::parse(*text, nullptr, false);
    }
    // Mutable because the const reader above fills it. It keeps the last text that decompressed,
    // so a failed parse can still be printed.
    mutable std::string lastText;
};

TEST_F(AnalyticsTest, TheFinishedMatchLeavesItsGzippedRecordInThePublicBucket) {
    MatchManager* room = LoadRoom();
    const std::string id = room->matchID;
    // An older file under the same name is replaced; the bucket exists already.
    standIn.PutObject("match-analytics", id + ".json.gz", platform::GzipCompress("{\"old\":1}"),
                      "application/gzip");
    GameManager* rules = RulesOf(room);
    room->AddPlayer("alice");
    room->AddPlayer("bob");
    PlayerAPI* a = Player(room, "alice");
    PlayerAPI* b = Player(room, "bob");
    // During the countdown the stamp is the timer's start value.
    a->GiveAnimal(2, Animal(ids::kCow));
    a->DeployAnimal(2, {3, 1});
    b->Emote("gg");
    // Called on the rules directly, so that an emote without any text reaches the record.
    rules->RecordEmote(1, std::nullopt);
    // Long enough to get past the countdown, as the next assertion confirms; the shovel below
    // therefore gets a stamp from the running timer.
    Seconds(5.6);
    ASSERT_TRUE(rules->GetIsMatchActive());
    a->UseShovel({3, 1});
    // With no lives left bob loses on the next frame, which makes alice's team 0 the winner.
    b->lives = 0;
    // The capture has to exist before the frame that ends the match, or messages logged during
    // that frame could be missed.
    LogCapture log;
    Frame();
    ASSERT_TRUE(rules->isMatchEnded.get());
    ASSERT_TRUE(FramesUntil([&] {
        return log.ContainsSubstring(LogLevel::Info, "[Analytics] Successfully uploaded");
    }));
    EXPECT_TRUE(log.Contains(LogLevel::Info,
                             "[Analytics] Successfully uploaded match analytics payload to "
                             "match-analytics bucket as " +
                                 id + ".json.gz"));
    EXPECT_TRUE(log.ContainsSubstring(
        LogLevel::Info, "[Analytics] Serialized and compressed analytics to GZIP format ("));

    const std::optional<Json> record = UploadedRecord(id);
    ASSERT_TRUE(record && record->is_object()) << lastText;
    EXPECT_EQ(lastText, rules->Analytics()->Serialize());  // compact, nothing lost
    EXPECT_EQ(lastText.find('\n'), std::string::npos);
    std::vector<std::string> keys;
    for (const auto& [k, v] : record->items()) keys.push_back(k);
    // `ordered_json` keeps the keys in the order of the text, so this comparison fixes their order
    // as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"matchId", "player0Uuid", "player1Uuid", "winnerTeam",
                                              "events"}));
    EXPECT_EQ((*record)["matchId"], id);
    EXPECT_EQ((*record)["player0Uuid"], "alice");
    EXPECT_EQ((*record)["player1Uuid"], "bob");
    EXPECT_EQ((*record)["winnerTeam"], 0);
    // Receives happen at random in the active seconds; the player actions are fixed.
    Json actions = Json::array();
    for (const auto& e : (*record)["events"]) {
        ASSERT_TRUE(e.is_array());
        // Kind 0 marks the random receives; dropping them leaves rows whose number and order the
        // test controls.
        if (e[0] != 0) actions.push_back(e);
    }
    ASSERT_EQ(actions.size(), 4u) << actions.dump();
    // A row is kind, stamp, player, then the arguments: here kind 2 at 180.0 by player 0, with
    // slot 2 and cell (3, 1).
    EXPECT_EQ(actions[0].dump(), "[2,180.0,0,2,3,1]");
    EXPECT_EQ(actions[1].dump(), "[4,180.0,1,\"gg\"]");
    EXPECT_EQ(actions[2].dump(), "[4,180.0,1]");  // an absent text is left out
    EXPECT_EQ(actions[3][0], 3);
    EXPECT_EQ(actions[3][2], 0);
    EXPECT_EQ(actions[3][3], 3);
    EXPECT_EQ(actions[3][4], 1);
    EXPECT_LT(actions[3][1].get<double>(), 180.0);
    // The timer counts down from 180, so an action shortly after the start is stamped slightly
    // below it. A range is used because the exact value depends on the frames run.
    EXPECT_GT(actions[3][1].get<double>(), 179.8);
    // The upload asked for a public bucket and replaced the file.
    const auto creates = standIn.RequestsTo("/storage/v1/bucket");
    ASSERT_FALSE(creates.empty());
    EXPECT_EQ(creates[0].Json()["public"], true);
    const auto puts = standIn.RequestsTo("/storage/v1/object/match-analytics/" + id + ".json.gz");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].Header("Content-Type"), std::optional<std::string>("application/gzip"));
    EXPECT_EQ(puts[0].Header("x-upsert"), std::optional<std::string>("true"));
}

TEST_F(AnalyticsTest, TimesAreRoundedToTwoDecimalsWithTiesToEven) {
    struct Case {
        float time;
        double stamped;
    };
    // 0.125 and 0.375 are exact in binary, so they are true ties: 12.5 hundredths goes to the even
    // 12 and 37.5 to the even 38. Rounding half up would give 0.13 for the first.
    const Case cases[] = {
        {179.996f, 180.0}, {12.344f, 12.34}, {0.125f, 0.12}, {0.375f, 0.38}, {0.0f, 0.0}};
    for (const Case& c : cases) {
        MatchAnalytics record;
        record.AddEvent(0, c.time, 1, int32_t{5}, int32_t{7});
        const Json row = Json::parse(record.Serialize())["events"][0];
        EXPECT_NEAR(row[1].get<double>(), c.stamped, 1e-5) << c.time;
        EXPECT_EQ(row.size(), 5u);
    }
    MatchAnalytics record;
    record.AddEvent(1, 12.344f, 0, int32_t{2}, int32_t{6});
    EXPECT_NE(record.Serialize().find("[1,12.34,0,2,6]"), std::string::npos) << record.Serialize();
}

TEST_F(AnalyticsTest, AnEventKeepsItsArgumentsInOrderWhateverTheirKindAndLeavesOutAbsentOnes) {
    MatchAnalytics record;
    // The `{}` is an absent argument in the middle. It leaves neither a null nor a gap, so -4
    // directly follows "wave".
    record.AddEvent(9, 1.5f, 1, int32_t{3}, std::string("wave"), {}, int32_t{-4});
    record.AddEvent(9, 2.0f, 0, std::string("a"), int32_t{0}, std::string("b"), int32_t{7});
    record.AddEvent(4, 3.0f, 1);
    const std::string json = record.Serialize();
    EXPECT_NE(json.find(R"("events":[[9,1.5,1,3,"wave",-4],[9,2.0,0,"a",0,"b",7],[4,3.0,1]])"),
              std::string::npos)
        << json;
    const MatchAnalytics::Event& mixed = record.events[1];
    // Three leading values (kind, time, player) plus four arguments make seven, so index 6 is the
    // last and index 7 must throw.
    ASSERT_EQ(mixed.size(), 7u);
    EXPECT_EQ(mixed[5], MatchAnalytics::Value(std::string("b")));
    EXPECT_EQ(mixed[6], MatchAnalytics::Value(int32_t{7}));
    EXPECT_THROW((void)mixed[7], std::out_of_range);
}

TEST_F(AnalyticsTest, ADrawRecordsMinusOneAndAFailedUploadIsGivenUpWithTheRecord) {
    MatchManager* room = LoadRoom();
    GameManager* rules = RulesOf(room);
    // A short timer lets the match run out of time; with one life each, neither side is ahead and
    // the winner is -1.
    rules->matchTimer = 0.5f;
    room->AddPlayer("alice");
    room->AddPlayer("bob");
    Player(room, "alice")->lives = 1;
    Player(room, "bob")->lives = 1;
    // No count is given, unlike in the lost-connection test, and the fault answers all five
    // attempts.
    standIn.AddFault({"", "/storage/v1/object/*"},
                     standin::Fault::JsonReply(500, {{"error", "x"}}));
    LogCapture log;
    // The frame limit keeps a match that never ends from hanging the test; the assertion after the
    // loop reports it.
    for (int i = 0; i < 200 && !rules->isMatchEnded.get(); ++i) Frame();
    ASSERT_TRUE(rules->isMatchEnded.get());
    EXPECT_EQ(rules->Analytics()->winnerTeam, -1);
    // Taken before the upload gives up, to compare with the record that the final error line must
    // carry in full.
    const std::string record = rules->Analytics()->Serialize();
    const std::string file = room->matchID + ".json.gz";
    ASSERT_TRUE(TimeUntil([&] {
        return log.Contains(LogLevel::Error,
                            "[Analytics] Failed to upload match analytics payload to bucket.");
    }));
    EXPECT_EQ(standIn.RequestsTo("/storage/v1/object/match-analytics/" + file).size(), 5u);
    // The wait grows with the attempts: 8 s after the first, as the next test shows, and 64 s
    // after the fourth, which fits doubling (8, 16, 32, 64).
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[Analytics] Upload of " + file +
                                                    ": attempt 4 of 5 failed: the file was not "
                                                    "stored; next attempt in 64 s"));
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "[Analytics] The record of " + file +
                                 ", to upload by hand (gave up after 5 attempts, the last: the "
                                 "file was not stored): " +
                                 record));
    EXPECT_FALSE(standIn.Object("match-analytics", file));
}

TEST_F(AnalyticsTest, AnUploadWhoseConnectionIsLostIsMadeAgain) {
    MatchManager* room = LoadRoom();
    GameManager* rules = RulesOf(room);
    room->AddPlayer("alice");
    room->AddPlayer("bob");
    Seconds(5.6);
    const std::string file = room->matchID + ".json.gz";
    // A stalled reply: its time-out is a lost connection. (A dropped kept-alive connection
    // would be sent again by curl itself.)
    supabase->requestTimeoutSeconds = 0.3;
    // The count of 1 stalls the first attempt only, so the second can succeed.
    standIn.AddFault({"POST", "/storage/v1/object/match-analytics/" + file},
                     standin::Fault::Stalled(), 1);
    LogCapture log;
    Player(room, "bob")->lives = 0;
    Frame();
    ASSERT_TRUE(rules->isMatchEnded.get());
    // The short time-out has to stay in force until the first attempt has failed, so this wait
    // comes before it is restored.
    ASSERT_TRUE(TimeUntil(
        [&] { return log.ContainsSubstring(LogLevel::Warning, "attempt 1 of 5 failed"); }));
    // Only the stalled attempt is cut short; the next one has the time a busy machine needs.
    supabase->requestTimeoutSeconds = platform::kDefaultTimeoutSeconds;
    ASSERT_TRUE(TimeUntil([&] {
        return log.ContainsSubstring(LogLevel::Info, "[Analytics] Successfully uploaded");
    }));
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "[Analytics] Upload of " + file +
                                 ": attempt 1 of 5 failed: the file was not stored; next attempt "
                                 "in 8 s"));
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error,
                                      "[SupabaseStorage] Upload Error: Timeout was reached"));
    EXPECT_TRUE(standIn.Object("match-analytics", file));
}

TEST_F(AnalyticsTest, LocalTestModeLogsTheRecordInsteadOfUploading) {
    hosting.localTestMode = true;
    MatchManager* room = LoadRoom(false);
    GameManager* rules = RulesOf(room);
    room->AddPlayer("local_a");
    room->AddPlayer("bot_cowChic");
    Seconds(5.6);
    LogCapture log;
    Player(room, "bot_cowChic")->lives = 0;
    Frame();
    ASSERT_TRUE(rules->isMatchEnded.get());
    // Leaves time for an upload to be sent, so that the check for no storage requests means
    // something.
    Seconds(0.5);
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, "[Analytics] Local Test Mode: Skipping upload. Payload:\n" +
                                         rules->Analytics()->Serialize()));
    EXPECT_TRUE(standIn.RequestsTo("/storage/v1/*").empty());
}

TEST_F(AnalyticsTest, WithoutARecordNothingIsUploaded) {
    MatchManager* room = LoadRoom();
    GameManager* rules = RulesOf(room);
    // No player has joined this room, and it has no record yet; both calls below must cope with
    // the null.
    ASSERT_EQ(rules->Analytics(), nullptr);
    rules->UploadAnalyticsAsync(room->matchID);
    rules->RecordDeploy(0, 1, {1, 1});  // no record yet: nothing to add to
    Seconds(0.5);
    EXPECT_EQ(rules->Analytics(), nullptr);
    EXPECT_TRUE(standIn.RequestsTo("/storage/v1/*").empty());
}

}  // namespace
}  // namespace zoo::match::testing
