/*
 * Runs the end of a match as one coroutine on the stored EndGameUI: it settles who lost, updates
 * the remembered victory, moves the camera, replaces the HUD with the result banners and counts
 * down to the lobby. The overlay does the drawing and may vanish during any wait, so it is tested
 * again after each one. The countdown runs even without an overlay.
 */
#include "presentation/end_game_ui.h"

#include <fmt/format.h>

#include "match/player_api.h"
#include "presentation/loading_screen.h"
#include "presentation/match_overlay_ui.h"
#include "presentation/sequence_waits.h"
#include "ui/text.h"

namespace zoo::presentation {

namespace {
constexpr float kPanOrthoSize = 4.2f;
constexpr float kPanSeconds = 2.0f;
constexpr float kHudFadeSeconds = 0.5f;
constexpr float kBannerSlideSeconds = 0.5f;
constexpr float kExpandedHeight = 160.0f;
constexpr float kExpandSeconds = 0.4f;
constexpr int kCountdownFrom = 5;

// Calling an empty std::function throws, so an unregistered hook is skipped.
void ClearPendingVictory() {
    if (EndGameHooks::clearPendingVictory) EndGameHooks::clearPendingVictory();
}
}  // namespace

void EndGameUI::Awake() {
    instance = this;
}

void EndGameUI::Show(int32_t winnerTeam, int32_t winnerTrophyChange, int32_t loserTrophyChange) {
    if (EndGameUI* ui = instance.get())
        ui->StartCoroutine(
            ui->FadeInAndCountdown(winnerTeam, winnerTrophyChange, loserTrophyChange));
}

engine::Routine EndGameUI::FadeInAndCountdown(int32_t winnerTeam, int32_t winnerTrophyChange,
                                              int32_t loserTrophyChange) {
    engine::Ref<MatchOverlayUI> overlay(MatchOverlayUI::Instance());
    if (overlay) {
        const MatchSides sides = overlay->FindSides();
        // Ends as the opponent's team after a local win and as the local team after a loss; -1
        // stands for a draw or an unknown side.
        int32_t loserTeam = -1;
        // Only a side known to be this client's may win or lose here; else the result is neutral.
        if (winnerTeam != -1 && sides.localKnown && sides.local != nullptr) {
            const int32_t localTeam = sides.local->team.get();
            // Without an opponent object the other of teams 0 and 1 is taken, so local team 0
            // gives 1.
            loserTeam =
                sides.opponent != nullptr ? sides.opponent->team.get() : (localTeam == 0 ? 1 : 0);
            if (localTeam == winnerTeam) {
                if (EndGameHooks::recordPendingVictory)
                    EndGameHooks::recordPendingVictory(winnerTrophyChange);
            } else {
                ClearPendingVictory();
                loserTeam = localTeam;
            }
        } else {
            // A draw or an unknown side also clears the memory, so no earlier victory is carried
            // to the menu.
            ClearPendingVictory();
        }
        // The pan is not awaited: the 0.5 s fade and the 1.5 s wait below add up to its 2.0 s,
        // after which the banners return.
        overlay->ZoomCamera(loserTeam, kPanOrthoSize, kPanSeconds);
        co_await WaitFor(overlay->FadeHUDs(0.0f, kHudFadeSeconds));
        co_await engine::WaitForSeconds(1.5);

        if (overlay) {
            overlay->SetOverlay(false);
            overlay->RestoreOriginalBanners();
            SetOverlayVisible(*overlay, true);
            co_await WaitFor(overlay->SlideInBanners(kBannerSlideSeconds, false));
        }
        if (overlay) co_await WaitFor(overlay->ExpandBanners(kExpandedHeight, kExpandSeconds));
        co_await engine::WaitForSeconds(0.25);
        if (overlay) overlay->ShowResults(winnerTeam, winnerTrophyChange, loserTrophyChange);
    }
    // Counts 5, 4, 3, 2, 1 with a second each, five seconds in all.
    for (int n = kCountdownFrom; n >= 1; --n) {
        MatchOverlayUI* current = overlay.get();
        if (current != nullptr && current->countdownText) {
            current->countdownText->SetText(fmt::format("Returning to main menu in {}s...", n));
            current->countdownText->gameObject().SetActive(true);
        }
        // The loading overlay starts its 0.15 s fade at the beginning of the last second, so it
        // has covered the scene before the sequence ends.
        if (n == 1)
            if (LoadingScreen* loading = LoadingScreen::instance())
                loading->FadeIn(0.15f, false, "Returning to lobby...");
        co_await engine::WaitForSeconds(1.0);
    }
}

}  // namespace zoo::presentation
