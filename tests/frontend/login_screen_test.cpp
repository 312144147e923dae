// The login screen's popups and flows, clicked through as a player would.
#include <regex>

#include "menu_fixture.h"

namespace zoo::frontend::testing {
namespace {

class LoginTest : public MenuTest {
  protected:
    /// The logged-out state after "Click to Start", with the start popup open.
    void AtTheStartPopup() {
        MainMenuManager::hasShownBetaWarning = true;  // no greeting in the way
        // The flag above has to be set after the fixture's constructor, which resets it to false,
        // and before the first frame runs the menu's start-up step.
        LoadMenu();
        ASSERT_TRUE(Until([&] { return menu->clickToStartButton->interactable(); }));
        menu->clickToStartButton->onClick.Invoke();
        // UntilPopup also runs 0.6 s of game time once the popup is open, so a test may click one
        // of its buttons straight after this helper.
        ASSERT_TRUE(UntilPopup(LoginScreen::kStartPopupId));
    }
    /// The login form, opened from the start popup.
    void AtTheLoginForm() {
        AtTheStartPopup();
        Click("Login");
        ASSERT_TRUE(UntilPopup(LoginScreen::kLoginFormId));
    }
    /// Home after the flow, with the success note on screen.
    void ExpectHomeWithNote(const std::string& note) {
        ASSERT_TRUE(Until([&] { return HomeShown(); }));
        ASSERT_TRUE(UntilPopup("success"));
        EXPECT_NE(PopupText().find(note), std::string::npos) << PopupText();
        // LoginScreenAlpha gives -1 when there is no login screen, so 0 means that the screen
        // exists and is fully faded out.
        EXPECT_EQ(LoginScreenAlpha(), 0.0f);
    }
    void ExpectWarningThen(const std::string& warning, const std::string& nextPopup) {
        ASSERT_TRUE(UntilPopup("warning"));
        EXPECT_NE(PopupText().find(warning), std::string::npos) << PopupText();
        // PopupText joins button labels as well as messages, so this also shows that the warning
        // offers no Cancel button.
        EXPECT_EQ(PopupText().find("Cancel"), std::string::npos);
        Click("OK");
        EXPECT_TRUE(UntilPopup(nextPopup)) << "after " << warning;
    }
    size_t Requests(const std::string& path) { return standIn.RequestsTo(path).size(); }
    /// The signed-in player's name on the home bar matches `name`, and the backend gave the
    /// player one of the client's pictures.
    void ExpectNamedOnTheHomeBar(const std::string& name) {
        // regex_match has to cover the whole text: the guest pattern accepts "Guest0427" but not
        // "Guest04271", and the plain pattern "max" accepts just "max".
        EXPECT_TRUE(std::regex_match(menu->usernameText->text(), std::regex(name)))
            << menu->usernameText->text();
        // Without this flag a player with no profile row would pass, as the range checks below
        // would not run at all.
        bool found = false;
        for (const auto& row : standIn.Rows("profiles"))
            if (row["id"] == auth().CurrentUser()->id) {
                found = true;
                // The picture is an index, so with a count of 10 the values 0 to 9 pass and 10
                // fails.
                EXPECT_GE(row["pfp"].get<int>(), 0);
                EXPECT_LT(row["pfp"].get<int>(), standIn.Options().profilePictureCount);
            }
        EXPECT_TRUE(found) << "no profile row";
    }
};

TEST_F(LoginTest, TheStartPopupShowsOnceHoweverOftenItIsAskedFor) {
    AtTheStartPopup();
    EXPECT_NE(PopupText().find("Welcome! Choose an option to continue:"), std::string::npos);
    for (const char* label : {"Login", "Register", "Quick Play"})
        EXPECT_NE(PopupText().find(label), std::string::npos) << label;
    // Asks for the screen again while its popup is open; the frames after it give a second popup
    // time to show up.
    LoginScreen::instance()->Set(true);
    Run(0.5);
    EXPECT_EQ(openPopup(), std::optional<std::string>(LoginScreen::kStartPopupId));
    // The open id alone can't reveal a duplicate, as a second start popup would wait in the queue
    // behind the first.
    EXPECT_TRUE(queue().popupQueue.empty());
}

TEST_F(LoginTest, QuickPlaySignsInAsAGuestAndGoesHome) {
    AtTheStartPopup();
    Click("Quick Play");
    ExpectHomeWithNote("Guest login successful!");
    // Has to be an ASSERT, since the next line dereferences the user.
    ASSERT_TRUE(auth().CurrentUser());
    // The domain is the one the fixture puts in settings.guestEmailDomain.
    EXPECT_NE(auth().CurrentUser()->email.find("@guests.zoovanta.test"), std::string::npos);
    ExpectNamedOnTheHomeBar(R"(Guest\d{4})");
}

TEST_F(LoginTest, WrongCredentialsWarnAndReopenTheLoginForm) {
    standIn.CreateUser("jo@example.com", "right-password");
    AtTheLoginForm();
    // Capture starts before the first attempt and lasts to the end of the test, so the check below
    // covers both the refused and the accepted login.
    LogCapture log;
    Fill({"jo@example.com", "wrong-password"});
    Click("Login");
    ExpectWarningThen("Login failed. Please check your credentials.", LoginScreen::kLoginFormId);
    // The reopened form is filled completely again, because Fill needs one value for each input
    // field.
    Fill({"jo@example.com", "right-password"});
    Click("Login");
    ExpectHomeWithNote("Logged in successfully!");
    // What was typed never reaches the log.
    for (const auto& line : log.lines()) {
        for (const char* typed : {"wrong-password", "right-password", "jo@example.com"})
            EXPECT_EQ(line.text.find(typed), std::string::npos) << line.text;
    }
}

TEST_F(LoginTest, AnUnreadableSignInReplyWarnsLikeAFailedOne) {
    standIn.CreateUser("kim@example.com", "secret123");
    // The credentials are right and the status is 200, so only the unreadable body can make this
    // login fail. The fault applies to one call.
    standIn.AddFault({"POST", "/auth/v1/token"},
                     Fault::Status(200, "access_token=abc.def", "text/plain"), 1);
    AtTheLoginForm();
    LogCapture log;
    Fill({"kim@example.com", "secret123"});
    Click("Login");
    ExpectWarningThen("Login failed. Please check your credentials.", LoginScreen::kLoginFormId);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "[LoginScreen] Login failed: "));
    // The body looks like a token, so the logged error must not quote it.
    for (const auto& line : log.lines())
        EXPECT_EQ(line.text.find("abc.def"), std::string::npos) << line.text;
}

TEST_F(LoginTest, DifferentPasswordsAreRefusedWithoutAnyBackendCall) {
    AtTheStartPopup();
    Click("Register");
    ASSERT_TRUE(UntilPopup(LoginScreen::kRegisterFormId));
    // Cleared once the form is open, so that requests made while the menu loaded don't count
    // towards the zero expected below.
    standIn.ClearRequests();
    Fill({"lee@example.com", "secret123", "secret124"});
    Click("Confirm Register");
    ExpectWarningThen("Passwords do not match.", LoginScreen::kRegisterFormId);
    EXPECT_EQ(standIn.RequestCount(), 0u);
}

TEST_F(LoginTest, RegisteringSignsUpThenInAndGoesHome) {
    AtTheStartPopup();
    Click("Register");
    ASSERT_TRUE(UntilPopup(LoginScreen::kRegisterFormId));
    Fill({"max@example.com", "secret123", "secret123"});
    Click("Confirm Register");
    ExpectHomeWithNote("Registered successfully!");
    // The form signs up once and then signs in without the player typing anything more.
    EXPECT_EQ(Requests("/auth/v1/signup"), 1u);
    EXPECT_EQ(auth().CurrentUser()->email, "max@example.com");
    // The name shown is the part of the typed e-mail before the at sign.
    ExpectNamedOnTheHomeBar("max");
}

TEST_F(LoginTest, AFailedSignUpWarnsAndReopensTheRegisterForm) {
    // The expected warning is the client's general text, not the msg of this reply; a refused
    // binding, in contrast, shows the backend's own words.
    standIn.AddFault({"POST", "/auth/v1/signup"},
                     Fault::JsonReply(422, {{"msg", "Password should be at least 6 characters"}}),
                     1);
    AtTheStartPopup();
    Click("Register");
    ASSERT_TRUE(UntilPopup(LoginScreen::kRegisterFormId));
    // Both passwords are equal, so the form's own comparison lets the sign-up request go out.
    Fill({"ned@example.com", "abc", "abc"});
    Click("Confirm Register");
    ExpectWarningThen("Registration failed. Please check your inputs.",
                      LoginScreen::kRegisterFormId);
}

TEST_F(LoginTest, BackOnAFormWithAValidSessionGoesHome) {
    AtTheLoginForm();
    // Signed in meanwhile (another screen of the same session).
    StoreSession("ola@example.com", "secret123");
    Click("Back");
    ASSERT_TRUE(Until([&] { return HomeShown(); }));
    // Leaves time for a popup to open, so the check below would notice the start popup coming
    // back.
    Run(0.6);
    EXPECT_FALSE(openPopup());
}

/// A guest at home, asked to bind an e-mail: the prompt's OK opens the register form in
/// binding mode.
class BindingTest : public LoginTest {
  protected:
    void SetUp() override {
        MainMenuManager::hasShownBetaWarning = true;
        LoadMenu();
        ASSERT_TRUE(Until([&] { return menu->clickToStartButton->interactable(); }));
        menu->clickToStartButton->onClick.Invoke();
        ASSERT_TRUE(UntilPopup(LoginScreen::kStartPopupId));
        Click("Quick Play");
        ASSERT_TRUE(Until([&] { return HomeShown(); }));
        // Drops the success note of the guest login, which would otherwise hold up the binding
        // prompt.
        queue().ClearQueueAndDismiss();
        Run(0.5);
        // As at a later home screen, more than 12 hours on.
        preferences->DeleteKey("last_bind_email_prompt_time");
        menu->CheckGuestEmailBinding();
        ASSERT_TRUE(UntilPopup("warning"));
        // Other messages use the "warning" id too, so the text has to confirm that this is the
        // binding prompt.
        ASSERT_NE(PopupText().find("Bind an e-mail"), std::string::npos);
        Click("OK");
        ASSERT_TRUE(UntilPopup(LoginScreen::kRegisterFormId));
        // From here the tests count only what the binding form sends, not the guest's own sign-in.
        standIn.ClearRequests();
    }
};

TEST_F(BindingTest, TheRegisterFormStaysWhileTheGuestIsStillSignedIn) {
    // The login screen's own session check (the guest is still signed in) leaves it alone.
    Run(2.0);
    EXPECT_EQ(openPopup(), std::optional<std::string>(LoginScreen::kRegisterFormId));
    EXPECT_FALSE(HomeShown());
    EXPECT_TRUE(LoginScreen::instance()->isBindingGuest);
    // "Back" leaves it, and that check sends the menu home.
    Click("Back");
    ASSERT_TRUE(Until([&] { return HomeShown(); }));
    Run(0.6);
    EXPECT_FALSE(openPopup());
    // Going back keeps binding mode on, while a completed binding switches it off.
    EXPECT_TRUE(LoginScreen::instance()->isBindingGuest);
}

TEST_F(BindingTest, ARejectedBindingShowsTheBackendsText) {
    Fill({"taken@example.com", "secret123", "secret123"});
    standIn.AddFault({"POST", "/functions/v1/bind-guest"},
                     Fault::Status(400, "Email address is already registered.", "text/plain"), 1);
    Click("Confirm Register");
    ExpectWarningThen("Email address is already registered.", LoginScreen::kRegisterFormId);
    // In binding mode the same Confirm Register button calls bind-guest instead of the normal
    // sign-up.
    EXPECT_EQ(Requests("/auth/v1/signup"), 0u);
    EXPECT_TRUE(LoginScreen::instance()->isBindingGuest);
}

TEST_F(BindingTest, ARejectionWithoutTextSaysBindingFailed) {
    Fill({"pat@example.com", "secret123", "secret123"});
    // The empty body leaves no backend text to show, so the client falls back on its own.
    standIn.AddFault({"POST", "/functions/v1/bind-guest"}, Fault::Status(500, ""), 1);
    Click("Confirm Register");
    ExpectWarningThen("Binding failed.", LoginScreen::kRegisterFormId);
}

TEST_F(BindingTest, ABindingTurnsTheGuestIntoAnEmailAccount) {
    // Makes sure the key exists beforehand; otherwise its absence at the end would prove nothing.
    ASSERT_TRUE(preferences->HasKey("supabase_guest_email"));
    Fill({"quin@example.com", "secret123", "secret123"});
    Click("Confirm Register");
    ExpectHomeWithNote("Account bound successfully!");
    auto body = standIn.RequestsTo("/functions/v1/bind-guest").at(0).body;
    // Compared as raw text, so the order of the keys and the lack of spaces count too.
    EXPECT_EQ(body, R"({"email":"quin@example.com","password":"secret123"})");
    EXPECT_EQ(auth().CurrentUser()->email, "quin@example.com");
    EXPECT_FALSE(LoginScreen::instance()->isBindingGuest);
    EXPECT_FALSE(preferences->HasKey("supabase_guest_email"));
    EXPECT_FALSE(root().Credentials().Get("supabase_guest_password"));
}

}  // namespace
}  // namespace zoo::frontend::testing
