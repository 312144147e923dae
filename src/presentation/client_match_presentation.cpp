/*
 * Passes the match's loading-screen calls on to the scene's LoadingScreen, which is looked up on
 * each call; while there is none, the calls do nothing.
 */
#include "presentation/client_match_presentation.h"

#include "presentation/loading_screen.h"

namespace zoo::presentation {

void ClientMatchPresentation::HideLoadingScreen() {
    if (auto* overlay = LoadingScreen::instance()) overlay->Set(false);
}

void ClientMatchPresentation::FadeInLoadingScreen(float duration, bool showCancel,
                                                  const std::string& message) {
    if (auto* overlay = LoadingScreen::instance()) overlay->FadeIn(duration, showCancel, message);
}

}  // namespace zoo::presentation
