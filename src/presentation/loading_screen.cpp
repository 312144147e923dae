/*
 * Shows and hides the loading overlay by fading its canvas group, and handles the player's cancel.
 * FadeIn and FadeOut share one coroutine handle and stop the running fade before starting another,
 * so two fades never write the alpha together. The overlay is found through a stored reference
 * that instance() refills by searching the scene. StopMatchmaking reaches matchmaking and the
 * network only through LoadingScreenHooks, each of which may be unset.
 */
#include "presentation/loading_screen.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "engine/time.h"
#include "ui/canvas_group.h"

namespace zoo::presentation {

namespace {
engine::Ref<LoadingScreen>& Stored() {
    static engine::Ref<LoadingScreen> stored;
    return stored;
}
constexpr float kFadeSeconds = 0.15f;
}  // namespace

LoadingScreen* LoadingScreen::instance() {
    auto& stored = Stored();
    // Inactive objects are included because an overlay that starts inactive has not run Awake and
    // so has not stored itself.
    if (!stored) stored.Reset(engine::FindObjectOfType<LoadingScreen>(/*includeInactive=*/true));
    return stored.get();
}

void LoadingScreen::Awake() {
    if (!Stored()) Stored().Reset(this);
    // An assigned button is kept; otherwise the first one among the children is used, inactive
    // ones included. Without any button the overlay still fades, since later uses check for null.
    if (!cancelButton) cancelButton.Reset(GetComponentInChildren<ui::Button>(true));
    if (!cancelButton)
        engine::Log::Error("[LoadingScreen] cancelButton is not assigned in the Inspector!");
    if (!loadingText) loadingText.Reset(GetComponentInChildren<ui::Text>(true));
}

void LoadingScreen::Start() {
    if (!instance()) Stored().Reset(this);
}

void LoadingScreen::Set(bool enabled) {
    if (enabled)
        FadeIn(kFadeSeconds, true, "Finding a match...");
    else
        FadeOut(kFadeSeconds);
}

void LoadingScreen::FadeIn(float duration, bool showCancelButton, const std::string& message) {
    StopCoroutine(fadeCoroutine);
    if (auto* text = loadingText.get()) text->SetText(message);
    SetCancelButtonActive(showCancelButton);
    fadeCoroutine = StartCoroutine(Fade(duration, 1.0f, true));
}

void LoadingScreen::FadeOut(float duration) {
    StopCoroutine(fadeCoroutine);
    fadeCoroutine = {};
    // Input is released before the fade begins, so the overlay stops catching hits while it is
    // still visible.
    if (auto* group = GetComponent<ui::CanvasGroup>()) {
        group->interactable = false;
        group->blocksRaycasts = false;
    }
    fadeCoroutine = StartCoroutine(Fade(duration, 0.0f, false));
}

void LoadingScreen::SetCancelButtonActive(bool active) {
    auto* button = cancelButton.get();
    if (!button) return;
    button->gameObject().SetActive(active);
    button->SetEnabled(active);
    // Shown again after a cancel, it must take the next cancel too.
    if (active) button->SetInteractable(true);
}

void LoadingScreen::StopMatchmaking() {
    // Disabled first so a second click cannot repeat the cancel; SetCancelButtonActive(true)
    // enables it again. A true result from cancelMatchmaking ends the work here, and only
    // otherwise is a running network client stopped.
    if (auto* button = cancelButton.get()) button->SetInteractable(false);
    if (LoadingScreenHooks::cancelMatchmaking && LoadingScreenHooks::cancelMatchmaking()) return;
    if (!LoadingScreenHooks::hasActiveNetworkManager ||
        !LoadingScreenHooks::hasActiveNetworkManager())
        return;
    // The user asked for this disconnect; it must not come back as "Disconnected from match.".
    if (LoadingScreenHooks::setExpectingDisconnect) LoadingScreenHooks::setExpectingDisconnect();
    if (LoadingScreenHooks::stopNetworkClient) LoadingScreenHooks::stopNetworkClient();
    // The game scene's cancel, while the opponent is awaited: logged as the menu's is.
    engine::Log::Info("[Matchmaking] Matchmaking canceled by user.");
}

engine::Routine LoadingScreen::Fade(float duration, float target, bool input) {
    engine::Ref<ui::CanvasGroup> group(GetComponent<ui::CanvasGroup>());
    if (!group) co_return;
    group->blocksRaycasts = input;
    group->interactable = input;
    float elapsed = 0.0f;
    // Starting from the current alpha lets a reversed fade continue without a jump: from 0.4
    // towards 1, half the duration gives 0.4 + 0.6 * 0.5 = 0.7. A duration of 0 skips the loop,
    // and with it the division, and sets the target directly.
    float start = group->alpha;
    while (elapsed < duration) {
        elapsed += engine::Time::deltaTime();
        // Checked again after every wait, because the canvas group may have been destroyed between
        // frames.
        if (!group) co_return;
        group->alpha = start + (target - start) * std::clamp(elapsed / duration, 0.0f, 1.0f);
        co_await engine::NextFrame{};
    }
    if (group) group->alpha = target;
}

}  // namespace zoo::presentation
