#include <gtest/gtest.h>

#include <string>

#include "engine/game_object.h"
#include "frontend/main_menu_login_debug.h"
#include "frontend/main_menu_manager.h"
#include "frontend_fixture.h"

namespace zoo::frontend {
namespace {

using testing::Json;
using testing::LogCapture;
using testing::LogLevel;
using testing::Reply;

class LoginDebugTest : public testing::FrontendTest {
  protected:
    // Returns once the one request has been answered, whether the reply was good or an error, so
    // `keys` is final for the caller.
    MainMenuLoginDebug* MakeDebug() {
        auto* debug = engine::GameObject::Create("LoginDebug")->AddComponent<MainMenuLoginDebug>();
        SettleAfter("/functions/v1/get-testing-keys", 1);
        return debug;
    }
    /// No line of the log holds any of the tokens.
    void ExpectNoTokenIn(const LogCapture& log, const MainMenuLoginDebug& debug) {
        // With no keys this checks nothing, so the caller first asserts that two came back.
        for (const auto& line : log.lines())
            for (const auto& key : debug.keys) {
                EXPECT_EQ(line.text.find(key.access_token), std::string::npos) << line.text;
                EXPECT_EQ(line.text.find(key.refresh_token), std::string::npos) << line.text;
            }
    }
};

TEST_F(LoginDebugTest, StartFetchesTheTestAccountsTokensAndLogsNoneOfThem) {
    LogCapture log;
    MainMenuLoginDebug* debug = MakeDebug();
    ASSERT_EQ(debug->keys.size(), 2u);
    EXPECT_TRUE(standIn.UserIdForToken(debug->keys[0].access_token).has_value());
    EXPECT_FALSE(debug->keys[1].refresh_token.empty());
    EXPECT_TRUE(debug->email.empty() && debug->password.empty()) << "nothing built in";
    ExpectNoTokenIn(log, *debug);
}

TEST_F(LoginDebugTest, AFailedFetchIsLoggedWithTheBackendsError) {
    // The body "no keys here" has 12 characters; the log gives the status and that size, not the
    // body.
    standIn.SetFunctionReply("get-testing-keys", Reply::Text(500, "no keys here"));
    LogCapture log;
    EXPECT_TRUE(MakeDebug()->keys.empty());
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "Failed to get testing keys: status 500, a reply of 12 bytes"));
}

TEST_F(LoginDebugTest, AnUnreadableReplyLogsAFixedTextWithoutItsContent) {
    const std::string secret = "eyJhbGciOiJIUzI1NiJ9.c2VjcmV0.c2ln";
    // Status 200 with valid JSON, so the request succeeds and the failure comes from reading the
    // keys. A parser's own message may quote its input, so the test also looks for the token in
    // every line.
    standIn.SetFunctionReply("get-testing-keys", Reply::Json(200, Json{{"access_token", secret},
                                                                       {"refresh_token", "r"}}));
    LogCapture log;
    EXPECT_TRUE(MakeDebug()->keys.empty());
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "Failed to read the testing keys"));
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(secret), std::string::npos);
}

TEST_F(LoginDebugTest, DoneSaysWhetherATokenIsHeldAndShowsHomeAfterASignIn) {
    auto* menu = engine::GameObject::Create("Menu")->AddComponent<MainMenuManager>();
    // Disabled before its first frame, so that the profile requests counted below come from Done
    // and not from the menu starting up.
    menu->SetEnabled(false);
    MainMenuLoginDebug* debug = MakeDebug();
    standIn.CreateUser("tester@example.com", "secret123");
    // Clears what the setup sent, so the counts below start from zero.
    standIn.ClearRequests();
    LogCapture log;

    // Done takes the running sign-in and goes on when it ends. A wrong password leaves no token,
    // so no profile is requested.
    auto failing = debug->Done(supabase->Auth().SignIn("tester@example.com", "wrong"));
    Await(failing);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[MainMenuLoginDebug] Access token held: False"));
    EXPECT_TRUE(standIn.RequestsTo("/rest/v1/profiles").empty());

    auto signing = debug->Done(supabase->Auth().SignIn("tester@example.com", "secret123"));
    Await(signing);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[MainMenuLoginDebug] Access token held: True"));
    EXPECT_EQ(standIn.RequestsTo("/rest/v1/profiles").size(), 1u) << "the home screen loads";
    // The capture spans both attempts, and the session token is read after the successful one.
    for (const auto& line : log.lines())
        EXPECT_EQ(line.text.find(supabase->Auth().SessionToken()), std::string::npos);
}

}  // namespace
}  // namespace zoo::frontend
