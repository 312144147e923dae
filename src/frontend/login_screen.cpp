/*
 * Runs the sign-in screen as a series of server-driven popups: a start choice, a login form and a
 * register form. Each popup's submit callback reads a mode from the submitted map and either
 * queues another popup or starts a sign-in flow. Before the start popup is shown, the stored
 * session is checked, and a valid one goes straight to the main menu. A flow that succeeds clears
 * the popups and opens the menu; one that fails shows a warning whose button leads back to a
 * popup. The register form also serves to bind a guest account, depending on a flag that several
 * methods share.
 */
#include "frontend/login_screen.h"

#include <exception>

#include "backend/supabase.h"
#include "backend/supabase_auth.h"
#include "backend/supabase_functions.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "frontend/main_menu_manager.h"
#include "sdui/popup_queue_manager.h"

namespace zoo::frontend {

using engine::Log;

namespace {

engine::Ref<LoginScreen>& StoredInstance() {
    static engine::Ref<LoginScreen> stored;
    return stored;
}

// The "mode" in each button's payload comes back to the submit callback as "submit_mode". The
// names must match those tested in StartPopup, because an unknown mode does nothing.
const char* const kStartContent =
    "<b>Zoovanta</b>\nWelcome! Choose an option to continue:\n"
    "<Button "
    "action='{\"type\":\"submit\",\"payload\":{\"mode\":\"choose_login\"}}'>Login</Button>\n"
    "<Button action='{\"type\":\"submit\",\"payload\":{\"mode\":\"choose_register\"}}'>Register"
    "</Button>\n"
    "<Button action='{\"type\":\"submit\",\"payload\":{\"mode\":\"guest\"}}'>Quick Play</Button>";

// The input ids are the keys under which the callbacks read the values; an id changed only here
// would make its field read as empty.
const char* const kLoginFormContent =
    "<b>Account Login</b>\n<Input id=\"email\" placeholder=\"Email Address\" />\n"
    "<Input id=\"password\" placeholder=\"Password\" ispassword=\"true\" />\n<Row>\n"
    "  <Button action='{\"type\":\"submit\",\"payload\":{\"mode\":\"back_to_start\"}}'>Back"
    "</Button>\n"
    "  <Button action='{\"type\":\"submit\",\"payload\":{\"mode\":\"login\"}}'>Login</Button>\n"
    "</Row>";

const char* const kRegisterFormContent =
    "<b>Account Registration</b>\nEnter details to create an account:\n"
    "<Input id=\"email\" placeholder=\"Email Address\" />\n"
    "<Input id=\"password\" placeholder=\"Password\" ispassword=\"true\" />\n"
    "<Input id=\"confirm_password\" placeholder=\"Confirm Password\" ispassword=\"true\" />\n"
    "<Row>\n"
    "  <Button action='{\"type\":\"submit\",\"payload\":{\"mode\":\"back_to_start\"}}'>Back"
    "</Button>\n"
    "  <Button action='{\"type\":\"submit\",\"payload\":{\"mode\":\"register\"}}'>Confirm Register"
    "</Button>\n"
    "</Row>";

// A missing key reads as empty text, which the callbacks treat like an unknown mode or an empty
// field.
std::string Entry(const platform::TextMap& map, const char* key) {
    auto found = map.find(key);
    return found != map.end() ? found->second : std::string();
}

sdui::PopupConfig Popup(const char* id, const char* templateName, const char* content) {
    sdui::PopupConfig config;
    config.id = id;
    config.templateName = templateName;
    config.content = content;
    return config;
}

sdui::PopupQueueManager* Queue() {
    return sdui::PopupQueueManager::Instance();
}

/// A warning whose only button, OK, runs `then`.
void Warn(const std::string& text, std::function<void()> then) {
    // Without a queue the warning is dropped and `then` does not run.
    if (auto* queue = Queue()) queue->ShowWarning(text, std::move(then), false);
}

}  // namespace

LoginScreen* LoginScreen::instance() {
    auto& stored = StoredInstance();
    // Searches only while no live instance is stored, so callers can get the screen before its
    // Awake has run.
    if (!stored) stored = engine::FindObjectOfType<LoginScreen>(true);
    return stored.get();
}

void LoginScreen::Awake() {
    if (!StoredInstance()) StoredInstance() = this;
}

void LoginScreen::OnDestroy() {
    // Only the stored instance may clear the slot; another screen's destruction leaves it alone.
    if (StoredInstance().get() == this) StoredInstance().Reset();
}

void LoginScreen::Set(bool enabled) {
    CanvasGroupManager::Set(enabled);
    // Enabling the screen does not queue the start popup directly: the session check comes first
    // and may lead to the main menu instead.
    if (enabled) ShowSDUILoginPopup().Forget("[LoginScreen] ShowSDUILoginPopup");
}

// ---- popups ----

sdui::PopupConfig LoginScreen::StartPopup() {
    sdui::PopupConfig config = Popup(kStartPopupId, "login_start", kStartContent);
    // The callback keeps a reference instead of a bare pointer, because the popup can still be
    // submitted after the screen is destroyed. The two form popups do the same.
    engine::Ref<LoginScreen> self(this);
    config.onSubmitCallback = [self](const platform::TextMap& map) {
        if (!self) return;
        const std::string mode = Entry(map, "submit_mode");
        if (mode == "choose_login") {
            self->ShowSDUILoginFormPopup();
        } else if (mode == "choose_register") {
            self->ShowSDUIRegisterFormPopup();
        } else if (mode == "guest") {
            self->GuestLogin().Forget("[LoginScreen] GuestLogin");
        }
    };
    return config;
}

sdui::PopupConfig LoginScreen::LoginFormPopup() {
    sdui::PopupConfig config = Popup(kLoginFormId, "login_form", kLoginFormContent);
    engine::Ref<LoginScreen> self(this);
    config.onSubmitCallback = [self](const platform::TextMap& map) {
        if (!self) return;
        const std::string mode = Entry(map, "submit_mode");
        if (mode == "back_to_start") {
            self->ShowSDUILoginPopup().Forget("[LoginScreen] ShowSDUILoginPopup");
            return;
        }
        // Stored on the screen because Login takes no arguments and reads them from there.
        self->currentEmail = Entry(map, "email");
        self->currentPassword = Entry(map, "password");
        if (mode == "login") self->Login().Forget("[LoginScreen] Login");
    };
    return config;
}

sdui::PopupConfig LoginScreen::RegisterFormPopup() {
    sdui::PopupConfig config = Popup(kRegisterFormId, "register_form", kRegisterFormContent);
    engine::Ref<LoginScreen> self(this);
    config.onSubmitCallback = [self](const platform::TextMap& map) {
        if (!self) return;
        // Any submission closes the form.
        self->registerFormActive_ = false;
        const std::string mode = Entry(map, "submit_mode");
        if (mode == "back_to_start") {
            self->ShowSDUILoginPopup().Forget("[LoginScreen] ShowSDUILoginPopup");
            return;
        }
        self->currentEmail = Entry(map, "email");
        self->currentPassword = Entry(map, "password");
        self->currentConfirmPassword = Entry(map, "confirm_password");
        if (mode == "register") self->Register().Forget("[LoginScreen] Register");
    };
    // Closing the form without submitting must lower the flag as well, since the submit callback
    // does not cover that case.
    config.onCloseCallback = [self] {
        if (self) self->registerFormActive_ = false;
    };
    return config;
}

engine::Task<void> LoginScreen::ShowSDUILoginPopup() {
    if (Queue() == nullptr) co_return;
    engine::Ref<LoginScreen> self(this);
    auto checking = StoredSessionVerifies();
    // The screen may be destroyed during the check, hence the test that follows. The queue is also
    // looked up again afterwards instead of being kept from before the wait.
    const bool valid = co_await checking;
    if (!self) co_return;
    if (valid) {
        auto home = GoHomeFromSessionCheck();
        co_await home;
        co_return;
    }
    if (auto* queue = Queue()) queue->QueuePopup(StartPopup());
}

void LoginScreen::ShowSDUILoginFormPopup() {
    if (auto* queue = Queue()) queue->QueuePopup(LoginFormPopup());
}

void LoginScreen::ShowSDUIRegisterFormPopup() {
    auto* queue = Queue();
    if (queue == nullptr) return;
    // Raised before queuing, so that BindingFormPending can recognise the form as soon as it is in
    // the queue. With no queue the method has already returned and the flag is untouched.
    registerFormActive_ = true;
    queue->QueuePopup(RegisterFormPopup());
}

engine::Task<void> LoginScreen::CheckSessionAndShowUI() {
    engine::Ref<LoginScreen> self(this);
    auto checking = StoredSessionVerifies();
    const bool valid = co_await checking;
    if (!self) co_return;
    if (valid) {
        auto home = GoHomeFromSessionCheck();
        co_await home;
        co_return;
    }
    // This runs a session check of its own before it queues the start popup.
    auto showing = ShowSDUILoginPopup();
    co_await showing;
}

// Gives false for a missing backend, a session that does not verify and an exception alike, so
// callers have a single case in which to offer sign-in. The stored session has to be loaded before
// it can be verified.
engine::Task<bool> LoginScreen::StoredSessionVerifies() {
    backend::Supabase* root = backend::Supabase::Instance();
    if (root == nullptr) co_return false;
    try {
        root->Auth().LoadSession();
        auto verifying = root->Auth().VerifySession();
        co_return co_await verifying;
    } catch (const std::exception& error) {
        Log::Error(std::string("[LoginScreen] Session check failed: ") + error.what());
    }
    co_return false;
}

// True only while a guest is being bound and the register form is really open or waiting in the
// queue. The flag alone is not enough: if the form is no longer in either place, the answer is
// false and going home may proceed.
bool LoginScreen::BindingFormPending() const {
    if (!isBindingGuest || !registerFormActive_) return false;
    auto* queue = Queue();
    if (queue == nullptr) return false;
    if (queue->OpenPopupId() == std::optional<std::string>(kRegisterFormId)) return true;
    for (const auto& queued : queue->popupQueue)
        if (queued.id == std::optional<std::string>(kRegisterFormId)) return true;
    return false;
}

engine::Task<void> LoginScreen::GoHomeFromSessionCheck() {
    // The guest binding opens the register form while the guest is still signed in; that form
    // must stay until the player leaves it.
    if (BindingFormPending()) co_return;
    // Comes after the test above because it would remove a pending register form along with
    // everything else.
    if (auto* queue = Queue()) queue->ClearQueueAndDismiss();
    if (auto* menu = MainMenuManager::instance()) {
        auto home = menu->SetMainMenuActive(true);
        co_await home;
    }
}

// ---- flows ----

engine::Task<bool> LoginScreen::Guarded(engine::Task<bool> call, const char* what) {
    // Awaiting inside the try block turns an exception from the running call into a logged false.
    // The text in `what` is not copied, so the caller must keep it alive until the task ends.
    try {
        co_return co_await call;
    } catch (const std::exception& error) {
        // The message never holds the reply, which may carry tokens.
        Log::Error(std::string("[LoginScreen] ") + what + " failed: " + error.what());
    }
    co_return false;
}

engine::Task<void> LoginScreen::SignedIn(const std::string& note) {
    if (auto* queue = Queue()) {
        // Clearing has to come before the success note, or it would take the note away too.
        queue->ClearQueueAndDismiss();
        queue->ShowSuccess(note);
    }
    if (auto* menu = MainMenuManager::instance()) {
        auto home = menu->SetMainMenuActive(true);
        co_await home;
    }
}

// The shared path of Login and GuestLogin, which differ in the call, the texts and what follows
// the warning. The parameters are taken by value so that they live in the coroutine's frame across
// its waits; Guarded relies on this for the text of `what`.
engine::Task<void> LoginScreen::SignInAndGoHome(SignInCall call, std::string what, std::string note,
                                                std::string warning,
                                                std::function<void()> afterWarning) {
    engine::Ref<LoginScreen> self(this);
    backend::Supabase* root = backend::Supabase::Instance();
    // Stays false without a backend, so that case ends in the same warning as a refused sign-in.
    bool ok = false;
    if (root != nullptr) {
        auto signingIn = Guarded(call(root->Auth()), what.c_str());
        ok = co_await signingIn;
    }
    if (!self) co_return;
    if (ok) {
        auto done = SignedIn(note);
        co_await done;
        co_return;
    }
    Warn(warning, std::move(afterWarning));
}

engine::Task<void> LoginScreen::Login() {
    engine::Ref<LoginScreen> self(this);
    // This method is not a coroutine itself: it copies the email and password into the call at
    // once, so a later form submission cannot change an attempt already under way.
    return SignInAndGoHome(
        [email = currentEmail, password = currentPassword](backend::SupabaseAuth& auth) {
            return auth.SignIn(email, password);
        },
        "Login", "Logged in successfully!", "Login failed. Please check your credentials.",
        [self] {
            if (self) self->ShowSDUILoginFormPopup();
        });
}

engine::Task<void> LoginScreen::GuestLogin() {
    engine::Ref<LoginScreen> self(this);
    return SignInAndGoHome(
        [](backend::SupabaseAuth& auth) { return auth.SignInAnonymously(); }, "Guest login",
        "Guest login successful!", "Guest login failed. Please try again.",
        [self] {
            // A guest has no form to correct, so the way back is the start popup, with its session
            // check.
            if (self) self->ShowSDUILoginPopup().Forget("[LoginScreen] ShowSDUILoginPopup");
        });
}

// Works in two stages: create the account, or bind the guest to one, and then sign in with the
// same email and password. Up to the end of the first stage a failure reopens the register form;
// after it, a failure leads to the start popup.
engine::Task<void> LoginScreen::Register() {
    engine::Ref<LoginScreen> self(this);
    auto reopenForm = [self] {
        if (self) self->ShowSDUIRegisterFormPopup();
    };
    auto reopenStart = [self] {
        if (self) self->ShowSDUILoginPopup().Forget("[LoginScreen] ShowSDUILoginPopup");
    };
    // Compared locally first, so a mismatch costs no request.
    if (currentPassword != currentConfirmPassword) {
        Warn("Passwords do not match.", reopenForm);
        co_return;
    }
    backend::Supabase* root = backend::Supabase::Instance();
    if (root == nullptr) {
        Warn(isBindingGuest ? "Binding failed." : "Registration failed. Please check your inputs.",
             reopenForm);
        co_return;
    }
    if (!isBindingGuest) {
        auto signingUp = Guarded(root->Auth().SignUp(currentEmail, currentPassword), "Register");
        const bool signedUp = co_await signingUp;
        if (!self) co_return;
        if (!signedUp) {
            Warn("Registration failed. Please check your inputs.", reopenForm);
            co_return;
        }
    } else {
        // Binding goes through a server function instead of SignUp, which serves only new accounts
        // here.
        platform::Json body{{"email", currentEmail}, {"password", currentPassword}};
        backend::SupabaseResponse<> reply;
        try {
            auto binding = root->Functions().Invoke("bind-guest", std::move(body));
            reply = co_await binding;
        } catch (const std::exception& error) {
            Log::Error(std::string("[LoginScreen] Binding failed: ") + error.what());
            // Gives the failure branch below a text to show; the exception's own message goes only
            // to the log.
            reply.Error = "Binding failed.";
        }
        if (!self) co_return;
        if (!reply.Success()) {
            // The server's own message is preferred, with the general text for a reply that has
            // none.
            Warn(reply.Error.empty() ? "Binding failed." : reply.Error, reopenForm);
            co_return;
        }
    }
    // Looked up again because the pointer was obtained before a wait.
    root = backend::Supabase::Instance();
    bool signedIn = false;
    if (root != nullptr) {
        auto signingIn =
            Guarded(root->Auth().SignIn(currentEmail, currentPassword), "Sign-in after register");
        signedIn = co_await signingIn;
    }
    if (!self) co_return;
    // The account exists by now, so the warning returns to the start popup, where the player can
    // log in, and not to the form that would register it again.
    if (!signedIn) {
        Warn(isBindingGuest ? "Binding succeeded, but login failed."
                            : "Registration succeeded, but login failed.",
             reopenStart);
        co_return;
    }
    // The stored guest login is removed only once the bound account has signed in, so a failure
    // before this point leaves it in place. The flag is likewise still set after a failed binding,
    // and the reopened form tries to bind again. A successful sign-in implies a backend, so root
    // is not null here.
    if (isBindingGuest) {
        root->Preferences().DeleteKey(backend::SupabaseAuth::kGuestEmailKey);
        root->Credentials().Remove(backend::SupabaseAuth::kGuestPasswordKey);
        root->Preferences().Save();
        isBindingGuest = false;
        auto done = SignedIn("Account bound successfully!");
        co_await done;
        co_return;
    }
    auto done = SignedIn("Registered successfully!");
    co_await done;
}

}  // namespace zoo::frontend
