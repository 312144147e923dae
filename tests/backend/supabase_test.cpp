#include "backend/supabase.h"

#include "backend/supabase_database.h"
#include "backend/supabase_functions.h"
#include "backend/supabase_storage.h"
#include "backend_fixture.h"
#include "engine/guid.h"
#include "engine/scene_manager.h"

namespace zoo::backend::testing {
namespace {

// Each row is one token state, and the expected apikey follows from the token. Signed out, all
// kinds use the anon key. An sb_ token replaces it for database and function calls, and the
// sb_secret_ one also for the OTP call. A download takes whatever token is set, while the token
// refresh and the bucket list keep the anon key throughout.
TEST_F(BackendTest, KeyHeadersFollowTokenStateAndRequestKind) {
    const std::string anon = supabase->supabaseAnonKey;
    const std::string session = standIn.CreateUser("p@example.com", "secret123").accessToken;
    const std::string secret = "sb_secret_server_key";
    const std::string shortKey = "sb_publishable_other";
    const std::string legacyKey = "eyJservice.legacy.key";

    struct Row {
        std::string state;
        std::string token;  // empty: signed out
        // Expected "apikey" per kind: auth, auth refresh, database, function, bucket, object.
        std::vector<std::string> apikeys;
    };
    const std::vector<Row> rows = {
        {"signed out", "", {anon, anon, anon, anon, anon, anon}},
        {"session token", session, {anon, anon, anon, anon, anon, session}},
        {"secret key", secret, {secret, anon, secret, secret, anon, secret}},
        {"short-prefixed key", shortKey, {anon, anon, shortKey, shortKey, anon, shortKey}},
        {"unprefixed key", legacyKey, {anon, anon, anon, anon, anon, legacyKey}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        supabase->Auth().SignOut();
        // The token must be in place before the requests below are built. Those sent after the
        // refresh are still expected to carry it, so the refresh must not replace it.
        if (!row.token.empty()) supabase->Auth().SetAccessToken(row.token, "refresh-1");
        const std::string bearer = "Bearer " + (row.token.empty() ? anon : row.token);
        // Drops earlier traffic, so that index 0 of the recorded requests is this row's first
        // call.
        standIn.ClearRequests();

        // The order of these calls matters: they are awaited one by one, and request i is compared
        // with entry i of the expected list.
        Await(supabase->Auth().SignInWithOtp("p@example.com"));
        if (!row.token.empty()) Await(supabase->Auth().RefreshSession());
        Await(supabase->From("profiles").Execute());
        Await(supabase->Functions().Invoke("shop"));
        Await(supabase->Storage().ListBuckets());
        Await(supabase->Storage().From("metadata").Download("versiondata"));

        struct Expect {
            std::string path;
            std::string apikey;
            std::string authorization;
            bool contentType;
        };
        // The refresh authorizes with the anon key even when a token is set, while the others send
        // the token as bearer. The two storage reads must carry no Content-Type.
        std::vector<Expect> expected = {
            {"/auth/v1/otp", row.apikeys[0], bearer, true},
            {"/auth/v1/token", row.apikeys[1], "Bearer " + anon, true},
            {"/rest/v1/profiles", row.apikeys[2], bearer, true},
            {"/functions/v1/shop", row.apikeys[3], bearer, true},
            {"/storage/v1/bucket", row.apikeys[4], bearer, false},
            {"/storage/v1/object/metadata/versiondata", row.apikeys[5], bearer, false},
        };
        // Signed out, no refresh was sent, so its entry at index 1 goes and five of the six
        // remain.
        if (row.token.empty()) expected.erase(expected.begin() + 1);
        auto recorded = standIn.Requests();
        // Fatal on a mismatch, since the loop indexes the recorded requests by the length of the
        // expected list.
        ASSERT_EQ(recorded.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].path);
            EXPECT_EQ(recorded[i].path, expected[i].path);
            EXPECT_EQ(recorded[i].Header("apikey"), expected[i].apikey);
            EXPECT_EQ(recorded[i].Header("Authorization"), expected[i].authorization);
            EXPECT_EQ(recorded[i].HasHeader("Content-Type"), expected[i].contentType);
            if (expected[i].contentType) {
                EXPECT_EQ(recorded[i].Header("Content-Type"), "application/json");
            }
        }
    }
}

TEST_F(BackendTest, ConnectionFailureWithoutPromptRetriesAfterTwoSecondsWithARebuiltRequest) {
    // The count of 1 limits the fault to the first attempt, so the resend gets a real reply.
    standIn.AddFault({"POST", "/functions/v1/server-match"}, Fault::DropConnection(), 1);
    supabase->Auth().SetAccessToken("sb_secret_first");
    LogCapture log;

    auto task = supabase->Functions().Invoke("server-match",
                                             platform::Json{{"action", "get_open_room_count"}});
    // The first request has to reach the server before the timed frames are counted.
    FramesUntilRequests(1);
    for (int i = 0; i < 19; ++i) Frame(0.1);  // 1.9 s: still waiting
    EXPECT_EQ(standIn.RequestCount(), 1u);
    EXPECT_FALSE(task.IsCompleted());

    supabase->Auth().SetAccessToken(
        "sb_secret_second");  // the retry carries the headers of its moment
    // Brings the wait from 1.9 s to 2.0 s, when the resend falls due.
    Frame(0.1);
    SupabaseResponse response = Await(task);

    auto recorded = standIn.Requests();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].Header("Authorization"), "Bearer sb_secret_first");
    EXPECT_EQ(recorded[1].Header("Authorization"), "Bearer sb_secret_second");
    // Rebuilding the request renews its headers but must keep the payload.
    EXPECT_EQ(recorded[1].body, recorded[0].body);
    EXPECT_TRUE(response.Success());
    EXPECT_EQ(response.Result, R"({"openRooms":0})");
    // The retry is no failure of the call; the lost connection has its own line.
    std::vector<std::string> errors;
    // Only errors are gathered, so the comparison below demands exactly one error line and leaves
    // other levels free.
    for (const auto& line : log.lines())
        if (line.level == LogLevel::Error) errors.push_back(line.text);
    EXPECT_EQ(errors,
              std::vector<std::string>{"[Supabase] Connection failed on POST " + standIn.BaseUrl() +
                                       "/functions/v1/server-match: Server returned "
                                       "nothing (no headers, no data). Retrying every 2 "
                                       "s."});
}

TEST_F(BackendTest, QuietRetryLogsEachRequestKindAtOnceThenOnceAMinuteWithACount) {
    // Given without a count, these faults keep hitting every attempt until they are cleared.
    standIn.AddFault({"POST", "/functions/v1/server-match"}, Fault::DropConnection());
    standIn.AddFault({"GET", "/rest/v1/profiles"}, Fault::DropConnection());
    LogCapture log;
    // Reads the log afresh at each call, so it serves both as a wait condition and as a check.
    auto failuresLogged = [&] {
        std::vector<std::string> lines;
        for (const auto& line : log.lines())
            if (line.level == LogLevel::Error) lines.push_back(line.text);
        return lines;
    };
    auto heartbeat =
        supabase->Functions().Invoke("server-match", Json{{"action", "get_open_room_count"}});
    FramesUntil([&] { return !failuresLogged().empty(); });
    ASSERT_EQ(failuresLogged().size(), 1u);  // the first at once

    // Another kind is logged at once too, while the first stays quiet.
    auto read = supabase->From("profiles").Execute();
    FramesUntil([&] { return failuresLogged().size() >= 2; });
    ASSERT_EQ(failuresLogged().size(), 2u);
    EXPECT_NE(failuresLogged()[1].find("GET " + standIn.BaseUrl() + "/rest/v1/profiles: "),
              std::string::npos);

    // A minute of failures every two seconds: one more line per kind, each with its count.
    const std::string heartbeatSummary = "[Supabase] Connection still failing on POST " +
                                         standIn.BaseUrl() + "/functions/v1/server-match: ";
    std::optional<std::string> summary;
    size_t heartbeatsThen = 0;
    // Up to 3000 steps of 0.25 s allow 750 s of engine time. The loop is meant to end at the
    // fourth error line: two first reports and two summaries.
    for (int i = 0; i < 3000 && failuresLogged().size() < 4; ++i) {
        SettledFrame(0.25);  // a late failure would push every later retry back
        // The request count is taken in the same pass in which the summary first shows up. Once
        // the summary is set, later passes cannot overwrite the count with a higher one.
        for (const auto& line : failuresLogged())
            if (!summary && line.rfind(heartbeatSummary, 0) == 0) {
                summary = line;
                heartbeatsThen = standIn.RequestsTo("/functions/v1/server-match").size();
            }
    }
    ASSERT_EQ(failuresLogged().size(), 4u);
    ASSERT_TRUE(summary);
    // A minute at one attempt per two seconds makes about 30 requests; 25 leaves room for the time
    // each attempt takes to fail.
    EXPECT_GE(heartbeatsThen, 25u);
    // The first failure had a line of its own and is not counted again: after 31 requests the
    // summary must speak of 30 more failures.
    EXPECT_EQ(*summary, heartbeatSummary + std::to_string(heartbeatsThen - 1) +
                            " more failures since the last report, the last: Server returned "
                            "nothing (no headers, no data). Retrying every 2 s.");
    // The two kinds may report in either order, so only the start they share is checked.
    EXPECT_EQ(failuresLogged()[2].rfind("[Supabase] Connection still failing on ", 0), 0u);
    EXPECT_EQ(failuresLogged()[3].rfind("[Supabase] Connection still failing on ", 0), 0u);

    // Must come before the awaits: while the faults stand, neither call can finish.
    standIn.ClearFaults();
    Await(heartbeat);
    Await(read);
    // Allows at most two further error lines beyond the four already seen.
    EXPECT_LE(failuresLogged().size(), 6u);
}

TEST_F(BackendTest, TlsFailuresAreLoggedWithTheirReasonAndRetried) {
    const std::string plainUrl = supabase->supabaseUrl;
    // Cutting the four characters of "http" leaves everything from the colon on, so only the
    // scheme changes while host and port stay.
    supabase->supabaseUrl = "https" + plainUrl.substr(4);  // TLS to a plain HTTP server
    LogCapture log;
    auto call =
        supabase->Functions().Invoke("server-match", Json{{"action", "get_open_room_count"}});
    FramesUntil([&] { return !log.lines().empty(); });
    // Lines of every level count here, so the failure may log nothing besides its one error.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, "[Supabase] Connection failed on POST " + supabase->supabaseUrl +
                                       "/functions/v1/server-match: SSL connect error. Retrying "
                                       "every 2 s.");
    // The waiting call builds its next attempt from the root's current URL, so restoring it lets
    // the same call succeed.
    supabase->supabaseUrl = plainUrl;
    EXPECT_TRUE(Await(call).Success());
}

TEST_F(BackendTest, RootLimitsBoundEveryRequest) {
    // The two timeouts are put back after the first part; the size limit stays for the rest of the
    // test.
    supabase->connectTimeoutSeconds = 0.3;
    supabase->requestTimeoutSeconds = 0.3;
    supabase->maxReplyBytes = 1024;

    // A stalled reply times out and is resent like a lost connection.
    standIn.AddFault({"POST", "/functions/v1/join-queue"}, Fault::Stalled(), 1);
    LogCapture log;
    auto joining = supabase->Functions().Invoke("join-queue");
    // Seeing this line proves that the stalled attempt has already timed out, so raising the
    // limits afterwards cannot rescue it.
    ASSERT_TRUE(FramesUntil([&] {
        return log.ContainsSubstring(LogLevel::Error,
                                     "/functions/v1/join-queue: Timeout was reached. Retrying "
                                     "every 2 s.");
    }));
    // Only the stalled attempt has the short limits: on a busy machine the resend and the
    // replies below could outlast them.
    supabase->connectTimeoutSeconds = platform::kDefaultConnectTimeoutSeconds;
    supabase->requestTimeoutSeconds = platform::kDefaultTimeoutSeconds;
    SupabaseResponse joined = Await(joining);
    EXPECT_EQ(standIn.RequestsTo("/functions/v1/join-queue").size(), 2u);
    EXPECT_EQ(joined.Status, 401);  // answered: no session token

    // An oversized reply is an other failure: no resend.
    standIn.AddFault({"GET", "/storage/v1/object/metadata/versiondata"},
                     Fault::Status(200, std::string(1025, 'x')), 1);
    // The body is 1025 bytes, one over the limit of 1024. The storage client turns that into
    // nullopt and a log line, although the status was 200.
    EXPECT_EQ(Await(supabase->Storage().From("metadata").Download("versiondata")), std::nullopt);
    standIn.AddFault({"GET", "/rest/v1/profiles"}, Fault::Status(200, std::string(1025, ' ')), 1);
    EXPECT_EQ(Await(supabase->From("profiles").Execute()), std::nullopt);
    EXPECT_EQ(standIn.RequestsTo("/rest/v1/profiles").size(), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "[SupabaseDatabase] Error: Reply body larger than 1024 bytes "
                             "(status 200)"));
    EXPECT_TRUE(log.Contains(
        LogLevel::Error,
        "[SupabaseStorage] Download Error: Reply body larger than 1024 bytes (status 200)"));
    // A 2xx status without a whole reply is no success.
    standIn.AddFault({"POST", "/functions/v1/shop"}, Fault::Status(200, std::string(1025, 'x')), 1);
    SupabaseResponse shop = Await(supabase->Functions().Invoke("shop"));
    // The status alone does not tell success: it stays 200 while Success() is false and Error
    // gives the cause.
    EXPECT_FALSE(shop.Success());
    EXPECT_EQ(shop.Status, 200);
    EXPECT_EQ(shop.Error, "Reply body larger than 1024 bytes");
}

// A 500 is an answer from the server, so it is neither resent nor put to the player, even with a
// prompt registered.
TEST_F(BackendTest, HttpErrorsReturnAtOnceWithoutPrompt) {
    FakePrompt prompt;
    Supabase::SetConnectionFailedPrompt(&prompt);
    standIn.AddFault({"", "/rest/v1/profiles"}, Fault::JsonReply(500, {{"message", "boom"}}));

    // Takes a function that builds the request rather than a finished request, so that each
    // attempt can have a new one.
    auto operation = Await(Supabase::SendRequestWithRetry([this] {
        return platform::HttpRequest(platform::HttpMethod::Get,
                                     standIn.BaseUrl() + "/rest/v1/profiles");
    }));
    EXPECT_EQ(operation->Status(), 500);
    EXPECT_EQ(operation->Text(), R"({"message":"boom"})");
    EXPECT_EQ(standIn.RequestCount(), 1u);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(BackendTest, PromptRetriesWithANewPopupThenReturnsToTitle) {
    FakePrompt prompt;
    Supabase::SetConnectionFailedPrompt(&prompt);
    standIn.AddFault({"", "/rest/v1/profiles"}, Fault::DropConnection());
    LogCapture log;

    auto task = supabase->From("profiles").Eq("id", "u1").Single().Execute();
    // The popup comes only after the attempt has failed, so frames are stepped until it shows.
    Until([&] { return !prompt.shown.empty(); }, [this] { Frame(); });
    ASSERT_EQ(prompt.shown.size(), 1u);
    // Kept as a copy, because the list of popups grows before the ids are compared.
    const ConnectionFailedPopup first = prompt.shown[0];
    // The prefix has 18 characters and a GUID in text form 36, which makes 54 for the whole id.
    ASSERT_EQ(first.id.rfind("connection_failed_", 0), 0u);
    EXPECT_TRUE(engine::Guid::TryParse(first.id.substr(18)));
    EXPECT_EQ(first.id.size(), 18u + 36u);
    EXPECT_EQ(first.templateName, "connection_failed");
    EXPECT_EQ(
        first.content,
        "<b>Failed to connect to server.</b>\n"
        "Please check your internet connection.\n"
        "<Row>\n"
        "  <Button "
        "action='{\"type\":\"submit\",\"payload\":{\"mode\":\"return_to_title\"}}'>Return to title "
        "screen</Button>\n"
        "  <Button action='{\"type\":\"submit\",\"payload\":{\"mode\":\"retry\"}}'>Retry</Button>\n"
        "</Row>");
    for (int i = 0; i < 50; ++i) Frame(1.0);  // waits for the choice, however long
    // Fifty seconds would have held about 25 quiet retries; with a prompt registered none is sent.
    EXPECT_EQ(standIn.RequestCount(), 1u);

    prompt.Choose("retry");
    Until([&] { return prompt.shown.size() >= 2; }, [this] { Frame(); });
    ASSERT_EQ(prompt.shown.size(), 2u);
    // One request for the first attempt and one for the chosen retry.
    EXPECT_EQ(standIn.RequestCount(), 2u);
    EXPECT_NE(prompt.shown[1].id, first.id);

    prompt.Choose("return_to_title");
    // Returning to the title ends the call without a third request. The database client gives
    // nullopt and logs the error of the last attempt.
    EXPECT_EQ(Await(task), std::nullopt);
    EXPECT_EQ(prompt.returnedToTitle, 1);
    EXPECT_EQ(standIn.RequestCount(), 2u);
    EXPECT_TRUE(
        log.Contains(LogLevel::Error,
                     "[SupabaseDatabase] Error: Server returned nothing (no headers, no data)"));
}

TEST_F(BackendTest, ChoiceWithoutModeCountsAsReturnToTitle) {
    FakePrompt prompt;
    Supabase::SetConnectionFailedPrompt(&prompt);
    standIn.AddFault({"", "/functions/v1/join-queue"}, Fault::DropConnection());

    auto task = supabase->Functions().Invoke("join-queue");
    Until([&] { return !prompt.shown.empty(); }, [this] { Frame(); });
    ASSERT_EQ(prompt.shown.size(), 1u);
    prompt.Choose("");
    SupabaseResponse response = Await(task);
    EXPECT_FALSE(response.Success());
    // A function call given up at the popup still yields a response, with status 0 because no
    // reply came, where a database read yields nullopt.
    EXPECT_EQ(response.Status, 0);
    EXPECT_EQ(prompt.returnedToTitle, 1);
}

// The first root stays the instance, but having no URL it takes over the URL, anon key and
// local-functions flag of a root that comes alive later. Both later roots are destroyed, whether
// or not they had anything to hand over.
TEST_F(BackendTest, LaterRootHandsItsSettingsToAKeptRootWithoutUrl) {
    supabase->supabaseUrl.clear();
    LogCapture log;
    auto* second = engine::GameObject::Create("SceneRoot")->AddComponent<Supabase>();
    second->supabaseUrl = "unused";  // set after Awake: nothing to copy
    auto* third = engine::GameObject::Create("LaterRoot");
    // Settings are authored before the object comes alive.
    third->SetActive(false);
    // Added to an inactive object, the component wakes only at SetActive(true) and so finds the
    // three fields filled in.
    auto* late = third->AddComponent<Supabase>();
    late->supabaseUrl = "http://late.example";
    late->supabaseAnonKey = "late-anon";
    late->useLocalFunctions = true;
    third->SetActive(true);
    // Lets the destruction of the later roots take effect before Find is asked for them.
    Frame();

    EXPECT_EQ(Supabase::Instance(), supabase);
    EXPECT_EQ(supabase->supabaseUrl, "http://late.example");
    EXPECT_EQ(supabase->supabaseAnonKey, "late-anon");
    EXPECT_TRUE(supabase->useLocalFunctions);
    EXPECT_TRUE(log.Contains(LogLevel::Info,
                             "[Supabase] Scene-local instance found on LaterRoot. "
                             "Destroying to favor persistent instance."));
    EXPECT_EQ(engine::GameObject::Find("LaterRoot"), nullptr);
    EXPECT_EQ(engine::GameObject::Find("SceneRoot"), nullptr);
    // Repeated calls must give the same object, since tokens are set through one call to Auth()
    // and used through another.
    EXPECT_EQ(&supabase->Auth(), &supabase->Auth());
}

}  // namespace
}  // namespace zoo::backend::testing
