/*
 * Plays the opening of a match as one routine on the shared overlay. It parks the banners off
 * their places, shows the overlay and starts a camera zoom, then slides the banners in, changes
 * the countdown text and clears up. The overlay can vanish during a wait, so it is held by Ref and
 * tested again after each one.
 */
#include "presentation/starting_countdown_ui.h"

#include "presentation/match_overlay_ui.h"
#include "presentation/sequence_waits.h"
#include "ui/canvas_group.h"
#include "ui/rect_transform.h"
#include "ui/text.h"

namespace zoo::presentation {

namespace {
constexpr float kBannerSlideSeconds = 0.5f;
constexpr float kZoomOutExtra = 0.5f;
// Matches the waits up to the end of "Start!": 1 + 0.5 + 1 + 3 + 1 = 6.5 seconds.
constexpr float kZoomSeconds = 6.5f;
}  // namespace

void StartingCountdownUI::Awake() {
    instance = this;
}

void StartingCountdownUI::ShowCountdown() {
    if (StartingCountdownUI* ui = instance.get()) ui->StartCoroutine(ui->CountdownRoutine());
}

engine::Routine StartingCountdownUI::CountdownRoutine() {
    engine::Ref<MatchOverlayUI> overlay(MatchOverlayUI::Instance());
    if (!overlay) co_return;
    // The banners return to their original places first, so the offsets below start from a known
    // layout.
    overlay->RestoreOriginalBanners();
    if (overlay->opponentPlayerBanner)
        overlay->opponentPlayerBanner->SetAnchoredPosition(
            overlay->originalOpponentPos + engine::Vec2{0.0f, MatchOverlayUI::kBannerOffset});
    if (overlay->localPlayerBanner)
        overlay->localPlayerBanner->SetAnchoredPosition(
            overlay->originalLocalPos - engine::Vec2{0.0f, MatchOverlayUI::kBannerOffset});
    overlay->SetOverlay(true);
    overlay->SetCameraPositionToOriginal();
    SetOverlayVisible(*overlay, true);
    if (ui::Text* countdown = overlay->countdownText.get()) {
        countdown->SetText("");
        countdown->gameObject().SetActive(true);
    }
    const float size = overlay->GetOriginalCameraOrthoSize();
    // Not awaited: the zoom runs alongside the banners and texts, from 0.5 above the original size
    // down to it.
    overlay->StartCameraZoom(size + kZoomOutExtra, size, kZoomSeconds);
    co_await engine::WaitForSeconds(1.0);

    if (!overlay) co_return;
    co_await WaitFor(overlay->SlideInBanners(kBannerSlideSeconds, false));
    co_await engine::WaitForSeconds(1.0);

    if (!overlay) co_return;
    if (overlay->countdownText) overlay->countdownText->SetText("Ready...");
    co_await engine::WaitForSeconds(3.0);

    // The server makes the match active now (5.5 s after both players joined).
    if (!overlay) co_return;
    if (overlay->countdownText) overlay->countdownText->SetText("Start!");
    co_await engine::WaitForSeconds(1.0);

    if (!overlay) co_return;
    // The canvas group goes transparent and stops catching hits before the banners move again, so
    // play is not blocked during that last slide.
    SetOverlayVisible(*overlay, false);
    co_await WaitFor(overlay->SlideInBanners(kBannerSlideSeconds, true));

    if (!overlay) co_return;
    if (overlay->countdownText) overlay->countdownText->gameObject().SetActive(false);
}

}  // namespace zoo::presentation
