#include "match_fixture.h"

namespace zoo::match::testing {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using Json = nlohmann::ordered_json;

class ResultsTest : public MatchTest {
  protected:
    // Profiles are seeded before the room is loaded. The counts 40 and 10 are the base for the
    // expected values in every test: a win of 22 gives 62, and a loss of 17 stops at 0 instead of
    // reaching -7.
    void SetUp() override {
        standIn.SetRows("profiles", {{{"id", "u-win"}, {"username", "W"}, {"trophies", 40}},
                                     {{"id", "u-lose"}, {"username", "L"}, {"trophies", 10}}});
        room = LoadRoom();
        rules = RulesOf(room);
    }
    int Trophies(const std::string& id) const {
        for (const auto& row : standIn.Rows("profiles"))
            if (row["id"] == id) return row["trophies"].get<int>();
        return -1;
    }
    /// Frames until the recording has logged its last line; `log` must be fresh.
    void Settle(LogCapture& log, bool expectRow = true) {
        // With no row due there is no last line to wait for, so a fixed half second gives an
        // unwanted write time to show up.
        if (!expectRow) return Seconds(0.5);
        // Either outcome ends the wait: success or a match row given up on. The assertion leaves
        // only this helper when it fails; the calling test carries on with its own checks.
        ASSERT_TRUE(FramesUntil([&] {
            return log.ContainsSubstring(LogLevel::Info, "recorded in database") ||
                   log.ContainsSubstring(LogLevel::Error, "in matches table");
        }));
    }

    MatchManager* room = nullptr;
    GameManager* rules = nullptr;
};

TEST_F(ResultsTest, HumanRowsGetTheirTrophiesAndTheMatchGetsItsRow) {
    using Id = std::optional<std::string>;
    struct Case {
        const char* name;
        Id winner, loser;
        // Both changes are passed as positive amounts; the loser's is subtracted.
        int32_t lives, winnerChange, loserChange;
        int winnerAfter, loserAfter;  // -1: the row is not touched
        Json matchRow;                // null: no row
    };
    // IDs starting with "bot_" or "local_" have no profile to update. One human is enough for a
    // match row, with null in place of the other side; with no human at all, nothing is sent.
    const Case cases[] = {
        {"two humans; the loser stops at 0", "u-win", "u-lose", 45, 22, 17, 62, 0,
         Json{{"winner", "u-win"}, {"loser", "u-lose"}, {"winner_lives", 45}}},
        {"a human beats a bot", "u-win", "bot_cowChic", 100, 30, 25, 70, -1,
         Json{{"winner", "u-win"}, {"loser", nullptr}, {"winner_lives", 100}}},
        {"a bot beats a human", "bot_sheepCapybara", "u-lose", 41, 20, 15, -1, 0,
         Json{{"winner", nullptr}, {"loser", "u-lose"}, {"winner_lives", 41}}},
        {"a draw", std::nullopt, std::nullopt, 0, 0, 0, -1, -1, nullptr},
        {"local players and bots", "local_ab12cd34", "bot_cowChic", 60, 30, 22, -1, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn.SetRows("profiles", {{{"id", "u-win"}, {"trophies", 40}},
                                     {{"id", "u-lose"}, {"trophies", 10}}});
        standIn.SetRows("matches", Json::array());
        // Drops requests from loading the room and from earlier cases, so the counts below belong
        // to this case alone.
        standIn.ClearRequests();
        LogCapture log;
        rules->RecordMatchInDatabase(room->matchID, c.winner, c.loser, c.lives, c.winnerChange,
                                     c.loserChange);
        Settle(log, !c.matchRow.is_null());
        EXPECT_EQ(Trophies("u-win"), c.winnerAfter == -1 ? 40 : c.winnerAfter);
        EXPECT_EQ(Trophies("u-lose"), c.loserAfter == -1 ? 10 : c.loserAfter);
        const auto inserts = standIn.RequestsTo("/rest/v1/matches");
        if (c.matchRow.is_null()) {
            // Covers reads as well as writes: a match without humans must not even look up a
            // profile.
            EXPECT_TRUE(standIn.RequestsTo("/rest/v1/*").empty());
            EXPECT_TRUE(standIn.Rows("matches").empty());
            continue;
        }
        ASSERT_EQ(inserts.size(), 1u);
        EXPECT_EQ(inserts[0].method, "POST");
        EXPECT_EQ(inserts[0].Header("Prefer"), std::optional<std::string>("return=representation"));
        Json body{{"match_uuid", room->matchID}};
        // The JSON type keeps insertion order and the bodies are compared as text, so match_uuid
        // must come first and the rest must follow in the order of the case table.
        for (const auto& [k, v] : c.matchRow.items()) body[k] = v;
        EXPECT_EQ(inserts[0].body, body.dump());
        ASSERT_EQ(standIn.Rows("matches").size(), 1u);
        EXPECT_EQ(standIn.Rows("matches")[0]["match_uuid"], room->matchID);
        // The log keeps the ID that was passed in, even where the row holds null: in the second
        // case it names bot_cowChic as the loser.
        EXPECT_TRUE(log.Contains(LogLevel::Info,
                                 "[GameManager] Match " + room->matchID +
                                     " recorded in database. Winner: " + c.winner.value_or("") +
                                     ", Loser: " + c.loser.value_or("") +
                                     ", Lives left: " + std::to_string(c.lives)));
        // The count is written as an absolute value on the player's own row.
        for (const auto& r : standIn.RequestsTo("/rest/v1/profiles")) {
            if (r.method != "PATCH") continue;
            EXPECT_EQ(r.queryItems.size(), 1u);
            EXPECT_EQ(r.queryItems[0].first, "id");
            // For a side that must stay untouched the expected count is -1, so a stray write to it
            // fails the body comparison.
            const int expected =
                r.queryItems[0].second == "eq.u-win" ? c.winnerAfter : c.loserAfter;
            EXPECT_EQ(r.body, Json({{"trophies", expected}}).dump());
        }
    }
}

// The line shows the requested change, not the difference applied: 10 -> 0 is still logged as -17.
TEST_F(ResultsTest, TheLogLinesNameTheChanges) {
    LogCapture log;
    rules->RecordMatchInDatabase(room->matchID, "u-win", "u-lose", 45, 22, 17);
    Settle(log);
    EXPECT_TRUE(log.Contains(LogLevel::Info,
                             "[GameManager] Updated winner u-win trophies: 40 -> 62 (+22)"));
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, "[GameManager] Updated loser u-lose trophies: 10 -> 0 (-17)"));
}

TEST_F(ResultsTest, EachStepGivesUpOnItsOwnWithTheWholeResult) {
    // Loser, lives and changes are fixed here and must match the calls below. Key order matters,
    // since the text is searched for in the log line.
    auto resultText = [](const std::string& id, const std::string& winner) {
        return Json{{"match_uuid", id},   {"winner", winner},           {"loser", "u-lose"},
                    {"winner_lives", 45}, {"winner_trophy_change", 22}, {"loser_trophy_change", 17}}
            .dump();
    };
    {
        // A player without a row gets no count made up from nothing; the others go through.
        const std::string id = engine::Guid::NewGuid().ToString();
        LogCapture log;
        rules->RecordMatchInDatabase(id, "u-ghost", "u-lose", 45, 22, 17);
        ASSERT_TRUE(TimeUntil([&] { return log.ContainsSubstring(LogLevel::Info, "recorded"); }));
        EXPECT_TRUE(log.Contains(LogLevel::Error,
                                 "[GameManager] Failed to update winner u-ghost trophies: gave up "
                                 "after 5 attempts, the last: no profile row could be read; match "
                                 "result: " +
                                     resultText(id, "u-ghost")));
        size_t ghostReads = 0;
        for (const auto& r : standIn.RequestsTo("/rest/v1/profiles")) {
            EXPECT_FALSE(r.method == "PATCH" && r.rawQuery.find("u-ghost") != std::string::npos);
            // Adds 1 for each read of the missing profile. Five in total means every attempt reads
            // again.
            ghostReads += r.method == "GET" && r.rawQuery.find("u-ghost") != std::string::npos;
        }
        EXPECT_EQ(ghostReads, 5u);
        EXPECT_EQ(Trophies("u-lose"), 0);
        EXPECT_EQ(standIn.Rows("matches").size(), 1u);
    }
    {
        // A refused match row is reported as a failure, not as recorded.
        standIn.AddFault({"POST", "/rest/v1/matches"},
                         standin::Fault::JsonReply(500, {{"message", "down"}}));
        const std::string id = engine::Guid::NewGuid().ToString();
        // The first block's insert must not be counted among the five expected below.
        standIn.ClearRequests();
        LogCapture log;
        rules->RecordMatchInDatabase(id, "u-win", "u-lose", 45, 22, 17);
        ASSERT_TRUE(TimeUntil([&] { return log.ContainsSubstring(LogLevel::Error, "matches"); }));
        EXPECT_TRUE(log.Contains(LogLevel::Error,
                                 "[GameManager] Failed to record match " + id +
                                     " in matches table: gave up after 5 attempts, the last: "
                                     "status 500: message \"down\"; match result: " +
                                     resultText(id, "u-win")));
        EXPECT_FALSE(log.ContainsSubstring(LogLevel::Info, "recorded in database"));
        EXPECT_EQ(standIn.RequestsTo("/rest/v1/matches").size(), 5u);
        // Trophies are written even though the match row is refused: 40 + 22 = 62.
        EXPECT_EQ(Trophies("u-win"), 62);
        // This is the row from the first block; the refused match added none.
        EXPECT_EQ(standIn.Rows("matches").size(), 1u);
    }
}

// A lost reply leaves the sender unable to tell whether the write took effect. Adding 22 again on
// the retry would give 84, and a repeated insert would leave two rows.
TEST_F(ResultsTest, PassingFailuresAreRetriedAndNothingCountsTwice) {
    using standin::Fault;
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        Fault fault;
    };
    const Case cases[] = {
        {"a failed read", "GET", "/rest/v1/profiles", Fault::JsonReply(500, {{"message", "x"}})},
        {"a failed trophy write", "PATCH", "/rest/v1/profiles", Fault::Status(503)},
        {"a trophy write whose reply is lost", "PATCH", "/rest/v1/profiles", Fault::LostReply()},
        {"an unreadable insert reply", "POST", "/rest/v1/matches",
         Fault::Status(200, "<html>ok</html>", "text/html")},
        {"an insert whose reply is lost", "POST", "/rest/v1/matches", Fault::LostReply()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn.SetRows("profiles", {{{"id", "u-win"}, {"trophies", 40}},
                                     {{"id", "u-lose"}, {"trophies", 10}}});
        // All cases use the room's match ID, so a leftover row could satisfy the one-row check for
        // the wrong case.
        standIn.SetRows("matches", Json::array());
        // Limited to one use, so a retry can get through. A PATCH fault hits whichever player's
        // write comes first.
        standIn.AddFault({c.method, c.path}, c.fault, 1);
        LogCapture log;
        rules->RecordMatchInDatabase(room->matchID, "u-win", "u-lose", 45, 22, 17);
        ASSERT_TRUE(TimeUntil([&] { return log.ContainsSubstring(LogLevel::Info, "recorded"); }));
        EXPECT_EQ(Trophies("u-win"), 62);
        EXPECT_EQ(Trophies("u-lose"), 0);
        EXPECT_EQ(standIn.Rows("matches").size(), 1u);
        // A failure that a retry overcomes must not be logged as an error.
        EXPECT_FALSE(log.ContainsSubstring(LogLevel::Error, "[GameManager]"));
    }
}

TEST_F(ResultsTest, LocalTestModeWritesNothing) {
    hosting.localTestMode = true;
    LogCapture log;
    rules->RecordMatchInDatabase(room->matchID, "u-win", "u-lose", 45, 22, 17);
    Seconds(0.5);
    EXPECT_TRUE(log.Contains(LogLevel::Info,
                             "[GameManager] Local Test Mode: Skipping database match recording. "
                             "Winner: u-win, Loser: u-lose, Lives left: 45"));
    // Requests are not cleared in this test, so those made since setup count too.
    EXPECT_TRUE(standIn.RequestsTo("/rest/v1/*").empty());
    EXPECT_EQ(Trophies("u-win"), 40);
}

}  // namespace
}  // namespace zoo::match::testing
