#pragma once

#include "engine/component.h"
#include "engine/object.h"
#include "engine/routine.h"

namespace zoo::presentation {

/// Plays the start of a match when the server announces that both players joined: the banners
/// slide in, the camera settles, "Ready..." and "Start!" show, and the overlay clears away.
class StartingCountdownUI : public engine::Component {
  public:
    /// The sequence component of the game scene (the last one created).
    static inline engine::Ref<StartingCountdownUI> instance;

    /// Starts the start sequence on the stored component; nothing without one. A second call
    /// plays a second sequence alongside the first.
    static void ShowCountdown();

    void Awake() override;

  private:
    engine::Routine CountdownRoutine();
};

}  // namespace zoo::presentation
