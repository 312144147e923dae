#pragma once

#include <string>

#include "presentation/audio_match_presentation.h"

namespace zoo::presentation {

/// The client's side of the match's presentation calls: the sounds, and the loading overlay
/// that the match start, a reconnect and the match end show or hide. The client registers one
/// at start-up with `match::MatchHooks::Register`.
class ClientMatchPresentation : public AudioMatchPresentation {
  public:
    /// `LoadingScreen.instance.Set(false)`, when the scene has an overlay.
    void HideLoadingScreen() override;
    /// `LoadingScreen.instance.FadeIn(duration, showCancel, message)`, when it has one.
    void FadeInLoadingScreen(float duration, bool showCancel, const std::string& message) override;
};

}  // namespace zoo::presentation
