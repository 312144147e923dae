#include "backend/supabase_auth.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>
#include <set>

#include "backend_fixture.h"
#include "engine/guid.h"

namespace zoo::backend::testing {
namespace {

class AuthTest : public BackendTest {
  protected:
    AuthTest() {
        // Subscribing in the constructor means the first sign-in of a test is already recorded. It
        // also means the base fixture must have `supabase` ready by the end of its own
        // construction, because SetUp runs only after this point.
        auth().OnAuthStateChange.Subscribe(
            [this](const std::string& state) { events.push_back(state); });
    }
    SupabaseAuth& auth() { return supabase->Auth(); }

    std::vector<std::string> events;
};

TEST_F(AuthTest, SignInStoresTheSessionAndLogsNoToken) {
    auto player = standIn.CreateUser("p@example.com", "secret123");
    // Empties the request record so that the exact count below covers the sign-in alone.
    standIn.ClearRequests();
    LogCapture log;

    EXPECT_TRUE(Await(auth().SignIn("p@example.com", "secret123")));

    auto recorded = standIn.Requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "POST");
    EXPECT_EQ(recorded[0].target, "/auth/v1/token?grant_type=password");
    EXPECT_EQ(recorded[0].body, R"({"email":"p@example.com","password":"secret123"})");
    EXPECT_EQ(events, std::vector<std::string>{"SIGNED_IN"});
    ASSERT_TRUE(auth().CurrentUser());
    EXPECT_EQ(auth().CurrentUser()->id, player.userId);
    EXPECT_EQ(standIn.UserIdForToken(auth().SessionToken()), player.userId);
    // With a session present, the access token is the session token. The sign-up test below shows
    // the other branch, where the public key takes its place.
    EXPECT_EQ(auth().GetAccessToken(), auth().SessionToken());
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, "[SupabaseAuth] Tokens Set - Access: True, Refresh: True"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[SupabaseAuth] Session saved"));
    ExpectNoSecretIn(log, {auth().SessionToken(), auth().RefreshToken(), "secret123"});

    // The session is on disk under its keys and comes back in a new run.
    platform::Preferences reread(prefsFile);
    // `reread` opens the file after the sign-in has finished, so these values show that the
    // session had reached the disk by then and was not merely held by the running client.
    EXPECT_EQ(reread.GetString("supabase_session_token"), auth().SessionToken());
    EXPECT_EQ(reread.GetString("supabase_refresh_token"), auth().RefreshToken());
    EXPECT_EQ(reread.GetInt("stop_auto_guest_login"), 1);
    auto user = platform::ParseJson(reread.GetString("supabase_user_data"));
    ASSERT_TRUE(user);
    EXPECT_EQ((*user)["id"], player.userId);
    EXPECT_EQ((*user)["email"], "p@example.com");

    std::string token = auth().SessionToken();
    // A second client object starts without the first one's session, so the token and user it
    // reports after LoadSession come from the stored keys.
    SupabaseAuth fresh;
    fresh.LoadSession();
    EXPECT_EQ(fresh.SessionToken(), token);
    ASSERT_TRUE(fresh.CurrentUser());
    EXPECT_EQ(fresh.CurrentUser()->id, player.userId);
}

TEST_F(AuthTest, AnEchoingServerPutsNoPasswordOrTokenIntoTheLog) {
    auto player = standIn.CreateUser("p@example.com", "secret123");
    struct Operation {
        const char* name;
        std::function<engine::Task<bool>()> run;
    };
    const std::vector<Operation> operations = {
        {"sign-in", [&] { return auth().SignIn("p@example.com", "pass-word-9876"); }},
        {"sign-up", [&] { return auth().SignUp("q@example.com", "pass-word-9876"); }},
        {"guest sign-in", [&] { return auth().SignInAnonymously(); }},
        {"session check", [&] { return auth().VerifySession(); }},
        {"refresh", [&] { return auth().RefreshSession(); }},
    };
    struct Echo {
        int status;
        bool asJson;
    };
    for (const Operation& operation : operations) {
        for (Echo echo : {Echo{400, false}, Echo{401, true}, Echo{500, false}, Echo{200, false}}) {
            SCOPED_TRACE(std::string(operation.name) + " " + std::to_string(echo.status) +
                         (echo.asJson ? " JSON" : " text"));
            auth().SetAccessToken(player.accessToken, player.refreshToken);
            standIn.ClearFaults();
            standIn.ClearRequests();
            standIn.AddFault({"", "/auth/v1/*"}, Fault::Echo(echo.status, echo.asJson));
            LogCapture log;
            auto task = operation.run();
            Until([&] { return task.IsCompleted(); }, [this] { Frame(); });
            ASSERT_TRUE(task.IsCompleted());
            std::string failure;
            if (task.IsFaulted()) {
                try {
                    std::rethrow_exception(task.Exception());
                } catch (const std::exception& error) {
                    failure = error.what();
                }
            } else {
                EXPECT_FALSE(task.Result());
            }
            ASSERT_FALSE(standIn.Requests().empty());
            const auto sent = standIn.Requests().back().Json();
            const std::string password = sent.is_object() ? sent.value("password", "") : "";
            const std::vector<std::string> secrets = {
                password, player.accessToken, player.refreshToken, standIn.Options().anonKey};
            ExpectNoSecretIn(log, secrets);
            for (const auto& secret : secrets) {
                if (!secret.empty()) {
                    EXPECT_EQ(failure.find(secret), std::string::npos) << failure;
                }
            }
            if (echo.status >= 400) {
                EXPECT_FALSE(log.lines().empty()) << "the failure is logged";
            }
        }
    }
}

TEST_F(AuthTest, FailedSignInKeepsTheEarlierSession) {
    standIn.CreateUser("p@example.com", "secret123");
    ASSERT_TRUE(Await(auth().SignIn("p@example.com", "secret123")));
    std::string token = auth().SessionToken();
    LogCapture log;

    EXPECT_FALSE(Await(auth().SignIn("p@example.com", "wrong-password")));
    EXPECT_EQ(auth().SessionToken(), token);
    EXPECT_TRUE(log.Contains(
        LogLevel::Error,
        "[SupabaseAuth] SignIn Error: status 400: error \"invalid_grant\", error_description "
        "\"Invalid login credentials\""));
}

// A sign-up reply without tokens still counts as success and still raises SIGNED_IN. There is no
// session token afterwards, so GetAccessToken falls back to the public key and later requests
// still have a key to send.
TEST_F(AuthTest, SignUpWithoutTokensFallsBackToThePublicKey) {
    standIn.SetSignUpReplyForm(standin::SignUpReplyForm::NoTokens);
    LogCapture log;

    EXPECT_TRUE(Await(auth().SignUp("new@example.com", "secret123")));
    // Called without user data, SignUp writes the field as null instead of leaving it out.
    EXPECT_EQ(standIn.Requests().at(0).body,
              R"({"email":"new@example.com","password":"secret123","data":null})");
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, "[SupabaseAuth] Tokens Set - Access: False, Refresh: False"));
    EXPECT_EQ(events, std::vector<std::string>{"SIGNED_IN"});
    EXPECT_EQ(auth().GetAccessToken(), supabase->supabaseAnonKey);
}

// The reply carries tokens and a user both at the top level and inside `session`, with different
// values, so each check shows which set was read. No account is needed because the queued reply
// answers in place of the server's own password check.
TEST_F(AuthTest, SessionObjectWinsOverTopLevelTokens) {
    standIn.AddFault({"POST", "/auth/v1/token"},
                     Fault::JsonReply(200, {{"access_token", "top-access"},
                                            {"refresh_token", "top-refresh"},
                                            {"user", {{"id", "top-user"}}},
                                            {"session",
                                             {{"access_token", "inner-access"},
                                              {"refresh_token", "inner-refresh"},
                                              {"user", {{"id", "inner-user"}, {"email", 5}}}}}}));
    EXPECT_TRUE(Await(auth().SignIn("p@example.com", "pw")));
    EXPECT_EQ(auth().SessionToken(), "inner-access");
    EXPECT_EQ(auth().RefreshToken(), "inner-refresh");
    EXPECT_EQ(auth().CurrentUser()->id, "inner-user");
    EXPECT_EQ(auth().CurrentUser()->email, "5");  // wrong types read leniently
}

// A 200 whose body is not JSON makes the task itself fail instead of giving false, so a caller has
// to handle it apart from a refused sign-in. No state event is raised.
TEST_F(AuthTest, UnreadableSuccessReplyFailsTheTask) {
    standIn.AddFault({"POST", "/auth/v1/token"},
                     Fault::Status(200, "<html>ok</html>", "text/html"));
    AwaitFailure(auth().SignIn("p@example.com", "pw"));
    EXPECT_TRUE(events.empty());
}

// Replies that are valid JSON but hold tokens the client cannot use end as an ordinary false,
// unlike the unreadable reply above. The session from the setup sign-in must survive each refused
// case.
TEST_F(AuthTest, SignInRepliesWithUnusableTokensAreFailedSignIns) {
    standIn.CreateUser("p@example.com", "secret123");
    ASSERT_TRUE(Await(auth().SignIn("p@example.com", "secret123")));
    events.clear();
    // This is 16384 bytes, the longest token accepted. The "longer" case adds one byte, making
    // 16385, and is refused.
    const std::string longest(16 * 1024, 't');

    struct Case {
        std::string name;
        Json reply;
        bool signedIn;
        std::string reason;
    };
    // One reason covers wrong type, empty text and excess length alike, so the number, the empty
    // text and the object below expect it too.
    const std::string tooLong = "the access_token is not a text of 1 to 16384 bytes";
    // In the last case the top-level tokens are usable but the one inside `session` is a boolean.
    // The sign-in still fails, so a bad session object does not fall back to the outer tokens.
    const std::vector<Case> cases = {
        {"16 KiB token", {{"access_token", longest}, {"refresh_token", "r"}}, true, ""},
        {"longer", {{"access_token", longest + "t"}, {"refresh_token", "r"}}, false, tooLong},
        {"number", {{"access_token", 12345}, {"refresh_token", "r"}}, false, tooLong},
        {"empty", {{"access_token", ""}, {"refresh_token", "r"}}, false, tooLong},
        {"object", {{"access_token", {{"a", 1}}}, {"refresh_token", "r"}}, false, tooLong},
        {"no refresh token", {{"access_token", "a"}}, false, "the reply carries no session tokens"},
        {"in the session",
         {{"access_token", "a"},
          {"refresh_token", "r"},
          {"session", {{"access_token", true}, {"refresh_token", "r"}}}},
         false,
         tooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The count of 1 uses the fault up on the first sign-in of the pass, so the second sign-in
        // in the accepted case gets the server's real answer.
        standIn.AddFault({"POST", "/auth/v1/token"}, Fault::JsonReply(200, c.reply), 1);
        const std::string before = auth().SessionToken();
        LogCapture log;
        EXPECT_EQ(Await(auth().SignIn("p@example.com", "secret123")), c.signedIn);
        if (c.signedIn) {
            EXPECT_EQ(auth().SessionToken(), longest);
            EXPECT_EQ(events, std::vector<std::string>{"SIGNED_IN"});
            // Requests carrying so long a bearer exceed the stand-in's header limit.
            auth().SignOut();
            // Gives the remaining cases an ordinary session to keep. Clearing the events
            // afterwards stops this sign-out and sign-in from upsetting their check for an empty
            // list.
            ASSERT_TRUE(Await(auth().SignIn("p@example.com", "secret123")));
            events.clear();
            continue;
        }
        EXPECT_EQ(auth().SessionToken(), before);
        EXPECT_TRUE(events.empty());
        // The log line states the size of the reply and the reason, not the reply text, which may
        // hold a token. The size matches because the fault sends the same serialised text that is
        // measured here.
        const std::string replyText = platform::ToJsonText(c.reply);
        EXPECT_TRUE(log.Contains(LogLevel::Error,
                                 "[SupabaseAuth] SignIn Error: Unusable session in the reply (" +
                                     std::to_string(replyText.size()) + " bytes): " + c.reason));
        ExpectNoSecretIn(log, {longest});
    }
    // A sign-up may answer without tokens, never with unusable ones.
    standIn.AddFault({"POST", "/auth/v1/signup"},
                     Fault::JsonReply(200, {{"access_token", 7}, {"refresh_token", "r"}}), 1);
    EXPECT_FALSE(Await(auth().SignUp("new@example.com", "secret123")));
}

// The first guest sign-in makes up an address and password, tries them as a normal sign-in, and
// signs up once that is refused, which gives two requests. The stored credentials outlive a
// sign-out, so the next guest sign-in needs just one.
TEST_F(AuthTest, FirstGuestSignInSignsUpThenLaterOnesSignInDirectly) {
    EXPECT_TRUE(Await(auth().SignInAnonymously()));

    std::string email = preferences->GetString("supabase_guest_email");
    std::string password = preferences->GetString("supabase_guest_password");
    const std::string prefix = "guest_", suffix = "@guests.zoovanta.test";
    // The sizes are 6 for the prefix, 36 for a GUID with its four dashes, and the suffix.
    // Asserting the total first matters because substr throws when its start lies past the end of
    // a shorter address.
    ASSERT_EQ(email.size(), prefix.size() + 36 + suffix.size()) << email;
    EXPECT_EQ(email.substr(0, prefix.size()), prefix);
    const std::string guid = email.substr(prefix.size(), 36);
    EXPECT_TRUE(engine::Guid::TryParse(guid)) << email;
    EXPECT_EQ(email.substr(prefix.size() + 36), suffix);
    // Rejects upper-case digits, which the GUID parse alone may let through. The cast is needed
    // because isdigit is undefined for negative char values.
    auto lowerHex = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
    };
    EXPECT_TRUE(std::all_of(guid.begin(), guid.end(), [&](char c) {
        return c == '-' || lowerHex(c);
    })) << email;
    // The password is 32 lower-case hex digits, the length of a GUID without its dashes.
    EXPECT_EQ(password.size(), 32u);
    EXPECT_TRUE(std::all_of(password.begin(), password.end(), lowerHex)) << password;
    EXPECT_EQ(preferences->GetInt("supabase_new_guest_created"), 1);

    auto recorded = standIn.Requests();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].target, "/auth/v1/token?grant_type=password");
    EXPECT_EQ(recorded[1].target, "/auth/v1/signup");
    EXPECT_EQ(recorded[1].body, R"({"email":")" + email + R"(","password":")" + password +
                                    R"(","data":{"is_guest":true}})");

    auth().SignOut();
    standIn.ClearRequests();
    EXPECT_TRUE(Await(auth().SignInAnonymously()));
    ASSERT_EQ(standIn.RequestCount(), 1u);
    EXPECT_EQ(standIn.Requests()[0].target, "/auth/v1/token?grant_type=password");
    EXPECT_EQ(preferences->GetString("supabase_guest_email"), email);  // the guest keys stay
}

TEST_F(AuthTest, NewPlayersGetTheirPicturesAtRandom) {
    // As on the hosted backend, a sign-up makes the profile; players do not all look alike.
    std::set<int> pictures;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(Await(auth().SignUp("p" + std::to_string(i) + "@example.com", "secret123")));
        pictures.insert(standIn.Rows("profiles").back()["pfp"].get<int>());
    }
    EXPECT_GT(pictures.size(), 1u);
    EXPECT_GE(*pictures.begin(), 0);
    EXPECT_LT(*pictures.rbegin(), standIn.Options().profilePictureCount);
}

TEST_F(AuthTest, VerifySessionSignsOutOnlyOnAuthErrors) {
    auto player = standIn.CreateUser("p@example.com", "secret123");
    struct Case {
        int status;
        bool signedOut;
    };
    for (Case c : {Case{401, true}, Case{403, true}, Case{400, true}, Case{500, false}}) {
        SCOPED_TRACE(c.status);
        auth().SetAccessToken(player.accessToken, player.refreshToken);
        auth().SaveSession();
        events.clear();
        standIn.ClearFaults();
        standIn.AddFault({"GET", "/auth/v1/user"}, Fault::JsonReply(c.status, {{"msg", "no"}}));
        LogCapture log;

        EXPECT_FALSE(Await(auth().VerifySession()));
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "[SupabaseAuth] Session invalid: status " +
                                                        std::to_string(c.status) + ": msg \"no\""));
        EXPECT_EQ(events.size(), c.signedOut ? 1u : 0u);
        EXPECT_EQ(auth().SessionToken().empty(), c.signedOut);
        platform::Preferences reread(prefsFile);
        for (const char* key :
             {"supabase_session_token", "supabase_refresh_token", "supabase_user_data"})
            EXPECT_EQ(reread.HasKey(key), !c.signedOut) << key;
    }

    standIn.ClearFaults();
    auth().SetAccessToken(player.accessToken);
    EXPECT_TRUE(Await(auth().VerifySession()));
    EXPECT_EQ(auth().CurrentUser()->id, player.userId);
}

TEST_F(AuthTest, VerifySessionSendsNothingWithoutARealSession) {
    EXPECT_FALSE(Await(auth().VerifySession()));
    LogCapture log;
    // The public key is no player's session, so the setter refuses it with a warning and the token
    // stays empty. VerifySession then answers false without asking the server, and the request
    // count of zero covers both calls.
    auth().SetAccessToken(supabase->supabaseAnonKey);
    EXPECT_TRUE(
        log.Contains(LogLevel::Warning,
                     "[SupabaseAuth] Attempted to set session token to the anon key. Ignoring."));
    EXPECT_TRUE(auth().SessionToken().empty());
    EXPECT_FALSE(Await(auth().VerifySession()));
    EXPECT_EQ(standIn.RequestCount(), 0u);
}

// A stored token without a refresh token or user record still loads, quietly and with no current
// user. Broken user text costs only the user: both tokens load and the unreadable record is
// removed from the preferences.
TEST_F(AuthTest, LoadSessionToleratesPartialOrBrokenRecords) {
    preferences->SetString("supabase_session_token", "stored-token");
    {
        LogCapture log;
        auth().LoadSession();
        EXPECT_EQ(auth().SessionToken(), "stored-token");
        EXPECT_FALSE(auth().CurrentUser());
        EXPECT_TRUE(log.lines().empty());
    }
    preferences->SetString("supabase_refresh_token", "stored-refresh");
    preferences->SetString("supabase_user_data", "{broken");
    SupabaseAuth other;
    other.LoadSession();
    EXPECT_EQ(other.SessionToken(), "stored-token");
    EXPECT_EQ(other.RefreshToken(), "stored-refresh");
    EXPECT_FALSE(other.CurrentUser());
    EXPECT_FALSE(preferences->HasKey("supabase_user_data"));
}

// Runs the one-time code flow, the password recovery and the user update in one session, then
// compares the five recorded requests in order at the end. The events show that only the accepted
// code and the update change the auth state.
TEST_F(AuthTest, OneCodeSignInRecoveryAndUserUpdateWriteTheirRequests) {
    const std::string email = "new@example.com";
    EXPECT_TRUE(Await(auth().SignInWithOtp(email)));
    const std::string code = standIn.OtpFor(email).value_or("");
    ASSERT_FALSE(code.empty());
    // Picks a code that cannot match the real one: normally all zeros, or all ones if the server
    // happened to issue all zeros.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    EXPECT_FALSE(Await(auth().VerifyOtp(email, wrong)));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(Await(auth().VerifyOtp(email, code)));
    EXPECT_EQ(events, std::vector<std::string>{"SIGNED_IN"});
    EXPECT_FALSE(auth().SessionToken().empty());
    EXPECT_TRUE(Await(auth().ResetPasswordForEmail(email)));
    EXPECT_TRUE(Await(auth().UpdateUser(Json{{"data", {{"nickname", "Kit"}}}})));
    EXPECT_EQ(events, (std::vector<std::string>{"SIGNED_IN", "USER_UPDATED"}));
    ASSERT_TRUE(auth().CurrentUser());
    // What UpdateUser sends under `data` comes back on the user as `user_metadata`.
    EXPECT_EQ(auth().CurrentUser()->user_metadata["nickname"], "Kit");

    auto verifyBody = [&](const std::string& token) {
        return R"({"email":"new@example.com","token":")" + token + R"(","type":"magiclink"})";
    };
    struct Expect {
        std::string method, target, body;
    };
    // The refused code is listed as well, since its request is sent and recorded like the others.
    const std::vector<Expect> expected = {
        {"POST", "/auth/v1/otp", R"({"email":"new@example.com"})"},
        {"POST", "/auth/v1/verify", verifyBody(wrong)},
        {"POST", "/auth/v1/verify", verifyBody(code)},
        {"POST", "/auth/v1/recover", R"({"email":"new@example.com"})"},
        {"PUT", "/auth/v1/user", R"({"data":{"nickname":"Kit"}})"},
    };
    auto recorded = standIn.Requests();
    ASSERT_EQ(recorded.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorded[i].method, expected[i].method);
        EXPECT_EQ(recorded[i].target, expected[i].target);
        EXPECT_EQ(recorded[i].body, expected[i].body);
        EXPECT_EQ(recorded[i].Header("Content-Type"), "application/json");
    }
    // The update goes out signed with the session the code gave.
    EXPECT_EQ(recorded[4].Header("Authorization"), "Bearer " + auth().SessionToken());
}

}  // namespace
}  // namespace zoo::backend::testing
