/*
 * Invokes server functions through the client and checks both directions: how a reply becomes a
 * SupabaseResponse, and what target, headers and body a call sends. Replies come from faults set
 * on standIn or from its own handlers, and the sent requests are read back from its record. The
 * typed form adds a parsing step after the HTTP call, so it can fail with status 200.
 */
#include "backend/supabase_functions.h"

#include "backend_fixture.h"

namespace zoo::backend::testing {
namespace {

TEST_F(BackendTest, InvokeFillsTheResponseFromTheReply) {
    FakePrompt prompt;  // gives up at once when the connection is lost
    // The silent case loses its connection, and its call then waits for a choice in this prompt.
    // It must be set before the first Invoke.
    Supabase::SetConnectionFailedPrompt(&prompt);

    struct Case {
        std::string name;
        std::optional<Fault> fault;
        bool success;
        int64_t status;
        // The body lands in one of two fields: Result on success, Error on a refused status. With
        // an empty body or no reply both stay empty, so Success and Status have to tell the
        // outcome; Status 0 means that no HTTP reply came.
        std::string result;
        std::string error;
        std::string log;  // the one error line, or empty for none
    };
    const std::vector<Case> cases = {
        {"ok", Fault::JsonReply(200, {{"matchId", "m"}}), true, 200, R"({"matchId":"m"})", "", ""},
        {"empty-ok", Fault::Status(200, ""), true, 200, "", "", ""},
        {"bad", Fault::JsonReply(400, {{"error", "Already queued"}}), false, 400, "",
         R"({"error":"Already queued"})",
         "[SupabaseFunctions: bad] Error: status 400: error \"Already queued\""},
        {"down", Fault::Status(500, ""), false, 500, "", "",
         "[SupabaseFunctions: down] Error: status 500, an empty reply"},
        {"silent", Fault::DropConnection(), false, 0, "", "",
         "[SupabaseFunctions: silent] Error: Server returned nothing (no headers, no data)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case calls a function named after itself, so its fault can't answer another case's
        // call.
        standIn.AddFault({"POST", "/functions/v1/" + c.name}, *c.fault);
        LogCapture log;
        auto task = supabase->Functions().Invoke(c.name);
        // Runs frames by hand, because the prompt may appear in the middle of the call and has to
        // be answered before the task can complete.
        Until([&] { return task.IsCompleted(); },
              [&] {
                  Frame();
                  if (prompt.submit) prompt.Choose("return_to_title");
              });
        SupabaseResponse response = Await(task);
        EXPECT_EQ(response.Success(), c.success);
        EXPECT_EQ(response.Status, c.status);
        EXPECT_EQ(response.Result, c.result);
        EXPECT_EQ(response.Error, c.error);
        auto lines = log.lines();
        if (c.log.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].level, LogLevel::Error);
            EXPECT_EQ(lines[0].text, c.log);
        }
    }
}

TEST_F(BackendTest, InvokeTargetsAndBodies) {
    supabase->Auth().SetAccessToken("sb_secret_server");
    Await(supabase->Functions().Invoke("join-queue"));
    Json body;
    body["action"] = "update_room_slots";
    body["gameID"] = "g";
    body["player1"] = nullptr;
    body["player2"] = "p2";
    body["state"] = 0;
    // The caller's Authorization replaces the client's own, and the extra header is passed along.
    Await(supabase->Functions().Invoke(
        "server-match", body,
        platform::HttpHeaders{{"Authorization", "Bearer caller"}, {"X-Extra", "1"}}));
    supabase->useLocalFunctions = true;
    // Points at the same server under another path, so local calls are recorded too. The URL ends
    // in a slash, and the function name follows it directly.
    supabase->localFunctionsUrl = standIn.BaseUrl() + "/local/functions/v1/";
    Await(supabase->Functions().Invoke("join-queue"));
    Await(supabase->Functions().Invoke("a b"));

    auto recorded = standIn.Requests();
    ASSERT_EQ(recorded.size(), 4u);
    EXPECT_EQ(recorded[0].target, "/functions/v1/join-queue");
    EXPECT_EQ(recorded[0].body, "{}");
    EXPECT_EQ(recorded[0].Header("apikey"), "sb_secret_server");
    EXPECT_EQ(
        recorded[1].body,
        R"({"action":"update_room_slots","gameID":"g","player1":null,"player2":"p2","state":0})");
    EXPECT_EQ(recorded[1].Header("Authorization"), "Bearer caller");
    EXPECT_EQ(recorded[1].Header("X-Extra"), "1");
    EXPECT_EQ(recorded[2].target, "/local/functions/v1/join-queue");
    // Switching to local functions changes the target but not the headers, keys included.
    EXPECT_EQ(recorded[2].headers, recorded[0].headers);
    EXPECT_EQ(recorded[3].target, "/local/functions/v1/a%20b");
}

// The zero default is what Data holds when a reply can't be parsed.
struct OpenRooms {
    int32_t openRooms = 0;
    static OpenRooms FromJson(const Json& json) { return {platform::ReadInt(json, "openRooms")}; }
};

TEST_F(BackendTest, TypedInvokeReportsUnreadableReplies) {
    auto typed = Await(supabase->Functions().Invoke<OpenRooms>(
        "server-match", Json{{"action", "get_open_room_count"}}));
    EXPECT_TRUE(typed.Success());
    // Zero is also the default, so the Success check above is what proves that the reply was read.
    EXPECT_EQ(typed.Data.openRooms, 0);

    standIn.AddFault({"POST", "/functions/v1/tutorial"}, Fault::Status(200, "<html>", "text/html"),
                     1);
    auto broken = Await(supabase->Functions().Invoke<OpenRooms>("tutorial"));
    EXPECT_EQ(broken.Status, 200);
    EXPECT_EQ(broken.Error.rfind("Failed to parse response: ", 0), 0u) << broken.Error;
    // The HTTP status stays 200; it is the parse message in Error that goes with a failed result.
    EXPECT_FALSE(broken.Success());
    EXPECT_EQ(broken.Data.openRooms, 0);

    standIn.AddFault({"POST", "/functions/v1/tutorial"},
                     Fault::Status(200, std::string(10000, '[') + std::string(10000, ']')), 1);
    auto deep = Await(supabase->Functions().Invoke<Json>("tutorial"));
    EXPECT_EQ(deep.Error, "Failed to parse response: nested deeper than 128 levels");
    EXPECT_TRUE(deep.Data.is_null());
}

}  // namespace
}  // namespace zoo::backend::testing
