#pragma once

#include <functional>
#include <string>

#include "engine/task.h"
#include "presentation/canvas_group_manager.h"
#include "sdui/sdui_models.h"

namespace zoo::backend {
class SupabaseAuth;
}

namespace zoo::frontend {

/// The signed-out face of the main menu: a panel whose content is three client-built popups
/// shown through the popup queue (a start popup, a login form and a register form). It signs in
/// with e-mail, as a guest, or registers, and in binding mode turns the signed-in guest account
/// into an e-mail account through "bind-guest".
///
/// Form fields are held in memory only and never logged.
class LoginScreen : public presentation::CanvasGroupManager {
  public:
    static constexpr const char* kStartPopupId = "sdui_login_start";
    static constexpr const char* kLoginFormId = "sdui_login_form";
    static constexpr const char* kRegisterFormId = "sdui_register_form";

    /// The stored screen, or else the first one of the loaded scenes (inactive ones included),
    /// which is then stored.
    static LoginScreen* instance();

    std::string currentEmail;
    std::string currentPassword;
    std::string currentConfirmPassword;
    /// The register form binds the current guest account instead of signing up.
    bool isBindingGuest = false;

    /// The panel, and when shown, the start popup (or home when the stored session verifies).
    void Set(bool enabled) override;

    engine::Task<void> ShowSDUILoginPopup();
    void ShowSDUILoginFormPopup();
    void ShowSDUIRegisterFormPopup();

    engine::Task<void> Login();
    engine::Task<void> GuestLogin();
    engine::Task<void> Register();
    void SetBindingGuestMode(bool binding) { isBindingGuest = binding; }
    engine::Task<void> CheckSessionAndShowUI();

    /// The three popups as the queue gets them, with this screen's submit handlers.
    sdui::PopupConfig StartPopup();
    sdui::PopupConfig LoginFormPopup();
    sdui::PopupConfig RegisterFormPopup();

    void Awake() override;
    void OnDestroy() override;

  private:
    /// The stored session verifies; an unreadable reply counts as not verified.
    engine::Task<bool> StoredSessionVerifies();
    /// Clears the queue and sends the menu home, unless a guest binding's register form waits.
    engine::Task<void> GoHomeFromSessionCheck();
    /// The register form of a guest binding is open or queued and not being left.
    bool BindingFormPending() const;
    /// Clears the queue, shows the success note and sends the menu home.
    engine::Task<void> SignedIn(const std::string& note);
    /// A sign-in call whose failure, thrown or answered, reads as false.
    engine::Task<bool> Guarded(engine::Task<bool> call, const char* what);
    using SignInCall = std::function<engine::Task<bool>(backend::SupabaseAuth&)>;
    /// Signs in with `call`: home with the success note, or the warning whose OK runs
    /// `afterWarning`.
    engine::Task<void> SignInAndGoHome(SignInCall call, std::string what, std::string note,
                                       std::string warning, std::function<void()> afterWarning);

    bool registerFormActive_ = false;
};

}  // namespace zoo::frontend
