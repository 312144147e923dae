/*
 * Runs the database query builder against standIn, a server object that holds rows, records
 * requests and can answer with a prepared fault. Each test builds a chain from supabase->From,
 * awaits its last call, then compares the result, the recorded request and the captured log lines.
 * When a success reply can't be read, an untyped read or a plain Insert or Update gives an empty
 * result and an error line, while a typed read fails its task. Faults are used up by count, so the
 * order of calls decides which of them meets a fault and which reaches the table.
 */
#include "backend/supabase_database.h"

#include <functional>

#include "backend_fixture.h"

namespace zoo::backend::testing {
namespace {

// The typed reads name this as their row type. FromJson takes two columns, so the id in the test
// rows is ignored.
struct Profile {
    std::string username;
    int32_t trophies = 0;

    static Profile FromJson(const Json& json) {
        return {platform::ReadText(json, "username"), platform::ReadInt(json, "trophies")};
    }
};

TEST_F(BackendTest, BuilderChainsWriteTheQueryItems) {
    struct Case {
        std::function<SupabaseDatabase()> chain;
        std::string target;
        std::vector<std::pair<std::string, std::string>> items;  // as decoded by the server
    };
    // Query items appear in call order. Two false flags make Order write desc.nullslast, while the
    // column alone gives asc.nullslast. Range counts both ends, so Range(0, 9) becomes offset 0
    // and limit 9 - 0 + 1 = 10. The select item comes from calling Select; the chains without it
    // send none.
    const std::vector<Case> cases = {
        {[&] { return supabase->From("profiles").Eq("id", "u 1/&x"); },
         "/rest/v1/profiles?id=eq.u%201%2F%26x",
         {{"id", "eq.u 1/&x"}}},
        {[&] { return supabase->From("profiles").Order("trophies", false, false).Limit(10); },
         "/rest/v1/profiles?order=trophies.desc.nullslast&limit=10",
         {{"order", "trophies.desc.nullslast"}, {"limit", "10"}}},
        {[&] { return supabase->From("profiles"); }, "/rest/v1/profiles", {}},
        {[&] { return supabase->From("profiles").Order("pfp").Range(0, 9).Select(); },
         "/rest/v1/profiles?order=pfp.asc.nullslast&offset=0&limit=10&select=%2A",
         {{"order", "pfp.asc.nullslast"}, {"offset", "0"}, {"limit", "10"}, {"select", "*"}}},
        {[&] {
             return supabase->From("matches")
                 .In("winner", std::vector<std::string>{"a", "b,c"})
                 .Not("loser", "eq", "x");
         },
         "/rest/v1/matches?winner=in.(a,b%2Cc)&loser=not.eq.x",
         {{"winner", "in.(a,b,c)"}, {"loser", "not.eq.x"}}},
        {[&] {
             return supabase->From("profiles")
                 .Gte("trophies", 15)
                 .Eq("gems", 2.5)
                 .Is("username", "null");
         },
         "/rest/v1/profiles?trophies=gte.15&gems=eq.2.5&username=is.null",
         {{"trophies", "gte.15"}, {"gems", "eq.2.5"}, {"username", "is.null"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        standIn.ClearRequests();
        Await(c.chain().Execute());
        auto recorded = standIn.Requests();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].method, "GET");
        EXPECT_EQ(recorded[0].target, c.target);
        EXPECT_EQ(recorded[0].queryItems, c.items);
        EXPECT_FALSE(recorded[0].HasHeader("Accept") && recorded[0].Header("Accept") != "*/*");
    }
}

TEST_F(BackendTest, SingleReadsGiveNothingWithoutALogForZeroOrSeveralRows) {
    standIn.SetRows("profiles",
                    Json::array({{{"id", "a"}, {"username", "ann"}, {"trophies", 40}},
                                 {{"id", "b"}, {"username", "bob"}, {"trophies", 40}}}));
    LogCapture log;
    auto row = Await(supabase->From("profiles").Eq("id", "a").Single().Execute<Profile>());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->username, "ann");
    // PostgREST's media type for a single object: the service answers 406 unless exactly one row
    // matches, so zero and several rows arrive as a status, not as data.
    EXPECT_EQ(standIn.Requests().back().Header("Accept"), "application/vnd.pgrst.object+json");

    EXPECT_FALSE(Await(supabase->From("profiles").Eq("id", "missing").Single().Execute<Profile>()));
    // Both rows have 40 trophies, so this is the several-row case; the missing id before it is the
    // zero-row case.
    EXPECT_FALSE(Await(supabase->From("profiles").Eq("trophies", 40).MaybeSingle().Execute()));
    EXPECT_TRUE(log.lines().empty());

    // A 406 without an object read is an ordinary error.
    standIn.AddFault({"", "/rest/v1/profiles"}, Fault::JsonReply(406, {{"message", "no"}}), 1);
    EXPECT_FALSE(Await(supabase->From("profiles").Execute()));
    EXPECT_TRUE(
        log.Contains(LogLevel::Error, "[SupabaseDatabase] Error: status 406: message \"no\""));
}

TEST_F(BackendTest, ListReadsSortAndFailSoftly) {
    standIn.SetRows("profiles",
                    Json::array({{{"id", "a"}, {"username", "ann"}, {"trophies", 5}},
                                 {{"id", "b"}, {"username", "bob"}, {"trophies", nullptr}},
                                 {{"id", "c"}, {"username", "cat"}, {"trophies", 9}}}));
    // Descending with nulls last gives 9, 5, null, hence cat, ann, bob.
    auto board = Await(supabase->From("profiles")
                           .Order("trophies", false, false)
                           .Limit(10)
                           .ExecuteList<Profile>());
    ASSERT_EQ(board.size(), 3u);
    EXPECT_EQ(board[0].username, "cat");
    EXPECT_EQ(board[1].username, "ann");
    EXPECT_EQ(board[2].username, "bob");

    LogCapture log;
    // The empty list alone looks like a table without rows; the error line is what tells the
    // failure apart.
    EXPECT_TRUE(Await(supabase->From("no_such_table").ExecuteList<Profile>()).empty());
    EXPECT_TRUE(
        log.ContainsSubstring(LogLevel::Error, "[SupabaseDatabase] Error: status 404: message "));

    standIn.AddFault({"", "/rest/v1/profiles"}, Fault::Status(200, "not json", "text/plain"), 1);
    AwaitFailure(supabase->From("profiles").ExecuteList<Profile>());
}

TEST_F(BackendTest, HostileSuccessRepliesAreUnreadableNeverRows) {
    // The brackets balance over 20000 characters, so it is the depth limit of 128 that rejects
    // this text, not its syntax.
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    struct Case {
        std::string name;
        std::string reply;
        bool single;
        std::string why;  // of the untyped read's error line; empty: the text is handed on
    };
    // An untyped list read checks just that the reply is an array, so "[1,2,3]" is handed on as
    // text; the typed read fails because a number is no row. A reason ending in an open bracket
    // leaves the parser's own wording unchecked.
    const std::vector<Case> cases = {
        {"10000 deep", deep, false, "the reply is not JSON (nested deeper than 128 levels)"},
        {"html", "<html>ok</html>", false, "the reply is not JSON ("},
        {"scalars as rows", "[1,2,3]", false, ""},
        {"object for a list", R"({"id":"a"})", false, "the reply is not a JSON array"},
        {"list for a single row", R"([{"id":"a"}])", true, "the reply is not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The count of 2 covers the untyped read and the typed one after it. With 1, the typed
        // read would get the table's ordinary reply and not fail.
        standIn.AddFault({"GET", "/rest/v1/profiles"}, Fault::Status(200, c.reply, "text/plain"),
                         2);
        // Executed twice below, so a run must leave the table and the single-row setting in place.
        auto builder = supabase->From("profiles");
        if (c.single) builder.Single();
        LogCapture log;
        auto text = Await(builder.Execute());
        if (c.why.empty()) {
            EXPECT_EQ(text, c.reply);
        } else {
            EXPECT_EQ(text, std::nullopt);
            ASSERT_EQ(log.lines().size(), 1u);
            const std::string line = log.lines()[0].text;
            // Searching back from position 0 can match only at the start, which makes this a
            // prefix test. For the html case the line then ends with "a reply of 15 bytes)".
            EXPECT_EQ(line.rfind("[SupabaseDatabase] Error: Unreadable reply: " + c.why, 0), 0u)
                << line;
            // Of the reply only its size: it could echo the request.
            EXPECT_TRUE(line.ends_with(" (status 200, a reply of " +
                                       std::to_string(c.reply.size()) + " bytes)"))
                << line;
        }
        // The typed forms fail their task.
        if (c.single)
            AwaitFailure(builder.Execute<Profile>());
        else
            AwaitFailure(builder.ExecuteList<Profile>());
    }
}

TEST_F(BackendTest, WritesWithAnUnreadableSuccessReplyFail) {
    const Json match = {{"match_uuid", "m1"}, {"winner", "w"}};
    const Fault html = Fault::Status(200, "<html>ok</html>", "text/html");
    // One use is for Insert, the other for the first InsertResponse. The fault answers in place of
    // the table, so neither call stores the row.
    standIn.AddFault({"POST", "/rest/v1/matches"}, html, 2);
    LogCapture log;
    EXPECT_EQ(Await(supabase->From("matches").Insert(match)), std::nullopt);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error,
                                      "[SupabaseDatabase] Insert Error on table 'matches': "
                                      "Unreadable reply: the reply is not JSON ("));
    SupabaseResponse unreadable = Await(supabase->From("matches").InsertResponse(match));
    // Success does not follow from the status alone: an unreadable body makes it false even with a
    // 200.
    EXPECT_FALSE(unreadable.Success());
    EXPECT_EQ(unreadable.Status, 200);
    // The next step relies on this: with m1 already stored, the following insert would be a
    // duplicate and not a success.
    EXPECT_TRUE(standIn.Rows("matches").empty());

    // The response form tells a duplicate from other failures, and logs nothing itself.
    EXPECT_TRUE(Await(supabase->From("matches").InsertResponse(match)).Success());
    SupabaseResponse duplicate = Await(supabase->From("matches").InsertResponse(match));
    EXPECT_FALSE(duplicate.Success());
    EXPECT_EQ(duplicate.Status, 409);
    // That one line comes from the plain Insert at the top; the three InsertResponse calls added
    // none.
    EXPECT_EQ(log.lines().size(), 1u);

    standIn.AddFault({"PATCH", "/rest/v1/matches"}, html, 1);
    EXPECT_EQ(Await(supabase->From("matches").Eq("match_uuid", "m1").Update(Json{{"loser", "l"}})),
              std::nullopt);
    EXPECT_TRUE(log.ContainsSubstring(
        LogLevel::Error, "[SupabaseDatabase] Update Error on table 'matches': Unreadable reply"));
}

TEST_F(BackendTest, WritesCarryTheirBodiesAndPreferences) {
    LogCapture log;
    // The order of these assignments matters, since the body is compared as text further down. The
    // null loser is written out as null, not dropped.
    Json match;
    match["match_uuid"] = "m1";
    match["winner"] = "w";
    match["loser"] = nullptr;
    match["winner_lives"] = 40;
    // Insert leaves filters out of its target, so "ignored" is absent from the expected request.
    auto inserted = Await(supabase->From("matches").Eq("ignored", "x").Insert<Json>(match));
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0]["winner_lives"], 40);

    EXPECT_FALSE(Await(supabase->From("matches").Insert(match)));  // duplicate key
    EXPECT_TRUE(log.ContainsSubstring(
        LogLevel::Error,
        "[SupabaseDatabase] Insert Error on table 'matches': status 409: message "));
    Json change;
    change["match_uuid"] = "m1";
    change["winner_lives"] = 7;
    // The key m1 is already stored, so a plain insert would give 409 again; the merge-duplicates
    // preference turns this one into a change of the row.
    EXPECT_TRUE(Await(supabase->From("matches").Upsert(change)));
    EXPECT_TRUE(
        Await(supabase->From("matches").Eq("match_uuid", "m1").Update(Json{{"loser", "l"}})));
    EXPECT_TRUE(Await(supabase->From("matches").Eq("match_uuid", "m1").Delete()));
    // Rpc posts to its own path and does not use the table name. No such function exists on
    // standIn, hence the 404 and the empty result.
    EXPECT_TRUE(Await(supabase->From("matches").Rpc("do_things")) == std::nullopt);

    auto recorded = standIn.Requests();
    ASSERT_EQ(recorded.size(), 6u);
    struct Expect {
        std::string method, target, body, prefer;
    };
    const std::vector<Expect> expected = {
        {"POST", "/rest/v1/matches",
         R"({"match_uuid":"m1","winner":"w","loser":null,"winner_lives":40})",
         "return=representation"},
        {"POST", "/rest/v1/matches",
         R"({"match_uuid":"m1","winner":"w","loser":null,"winner_lives":40})",
         "return=representation"},
        {"POST", "/rest/v1/matches", R"({"match_uuid":"m1","winner_lives":7})",
         "return=representation,resolution=merge-duplicates"},
        {"PATCH", "/rest/v1/matches?match_uuid=eq.m1", R"({"loser":"l"})", "return=representation"},
        {"DELETE", "/rest/v1/matches?match_uuid=eq.m1", "", ""},
        {"POST", "/rest/v1/rpc/do_things", "{}", ""},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorded[i].method, expected[i].method);
        EXPECT_EQ(recorded[i].target, expected[i].target);
        EXPECT_EQ(recorded[i].body, expected[i].body);
        EXPECT_EQ(recorded[i].Header("Prefer").value_or(""), expected[i].prefer);
        // Content-Type first, the builder's own headers next, the keys last.
        std::vector<std::string> names;
        // Collects the four names in the order received and skips other headers, so that those
        // can't upset the comparison.
        for (const auto& [name, value] : recorded[i].headers)
            if (name == "Content-Type" || name == "Prefer" || name == "apikey" ||
                name == "Authorization")
                names.push_back(name);
        std::vector<std::string> order = {"Content-Type", "Prefer", "apikey", "Authorization"};
        // Prefer sits at index 1. Delete and Rpc send none, which leaves Content-Type, apikey,
        // Authorization.
        if (expected[i].prefer.empty()) order.erase(order.begin() + 1);
        EXPECT_EQ(names, order);
    }
    EXPECT_TRUE(standIn.Rows("matches").empty());
    EXPECT_TRUE(log.ContainsSubstring(
        LogLevel::Error,
        "[SupabaseDatabase] Rpc Error on function 'do_things': status 404: message "));
}

}  // namespace
}  // namespace zoo::backend::testing
