#pragma once

#include <functional>
#include <string>

#include "engine/object.h"
#include "engine/routine.h"
#include "presentation/canvas_group_manager.h"
#include "ui/button.h"
#include "ui/text.h"

namespace zoo::presentation {

/// What the overlay's cancel reaches outside presentation: the front end's main menu and the
/// hosting layer's network manager. The client's start-up registers them; unregistered, each
/// counts as "not there".
struct LoadingScreenHooks {
    /// `MainMenuManager.instance.CancelMatchmaking()`; false when there is no main menu manager.
    static inline std::function<bool()> cancelMatchmaking;
    /// An active `ZoovantaNetworkManager` exists in the loaded scenes.
    static inline std::function<bool()> hasActiveNetworkManager;
    /// `ZoovantaNetworkManager.IsExpectingDisconnect = true`.
    static inline std::function<void()> setExpectingDisconnect;
    /// Stops the active network manager's networking client.
    static inline std::function<void()> stopNetworkClient;
};

/// The full-screen loading overlay: a message and a cancel button that fade in and out over
/// the screen while the client finds a match, logs in, waits or returns to the menu. Input
/// under it is blocked from the start of a fade-in until a fade-out is asked for. Each scene
/// holds its own; `instance()` is the first live one.
class LoadingScreen : public CanvasGroupManager {
  public:
    /// Authored; else found among the children when the overlay is created.
    engine::Ref<ui::Button> cancelButton;
    engine::Ref<ui::Text> loadingText;
    engine::Coroutine fadeCoroutine;

    /// The stored overlay, or else the first one in the loaded scenes (inactive ones included),
    /// which is then stored; nullptr when there is none.
    static LoadingScreen* instance();

    /// true: FadeIn(0.15, true, "Finding a match..."); false: FadeOut(0.15).
    void Set(bool enabled) override;
    /// Stops the running fade, shows the message and the cancel button (or hides it), and
    /// fades to alpha 1 over duration seconds from the current alpha.
    void FadeIn(float duration, bool showCancelButton, const std::string& message);
    /// Stops the running fade, releases input at once and fades to alpha 0 over duration.
    void FadeOut(float duration);
    /// Shows and enables the cancel button, which can be pressed again, or hides it.
    void SetCancelButtonActive(bool active);
    /// The cancel button's click: cancels matchmaking in the menu, or else, with a networking
    /// client running, ends that connection as an expected disconnect.
    void StopMatchmaking();

    void Awake() override;
    void Start() override;

  private:
    engine::Routine Fade(float duration, float target, bool input);
};

}  // namespace zoo::presentation
