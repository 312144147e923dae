#pragma once

#include <cstdint>
#include <functional>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/routine.h"

namespace zoo::presentation {

/// What the end sequence tells the menu (the front end's `MainMenuManager`), registered by the
/// client's start-up; unregistered, nothing is remembered.
struct EndGameHooks {
    /// `MainMenuManager.RecordPendingVictory(trophyGain)`.
    static inline std::function<void(int32_t)> recordPendingVictory;
    /// `MainMenuManager.ClearPendingVictory()`.
    static inline std::function<void()> clearPendingVictory;
};

/// Plays the end of a match when the server declares the result: the camera pans toward the
/// loser while the head-up display fades, the banners return enlarged with the outcome and the
/// trophy change, a local victory is remembered for the menu, and a five-second countdown ends
/// with the loading overlay.
class EndGameUI : public engine::Component {
  public:
    /// The sequence component of the game scene (the last one created).
    static inline engine::Ref<EndGameUI> instance;

    /// Starts the end sequence on the stored component; nothing without one. `winnerTeam` -1
    /// is a draw; both changes are positive amounts.
    static void Show(int32_t winnerTeam, int32_t winnerTrophyChange, int32_t loserTrophyChange);

    void Awake() override;

  private:
    engine::Routine FadeInAndCountdown(int32_t winnerTeam, int32_t winnerTrophyChange,
                                       int32_t loserTrophyChange);
};

}  // namespace zoo::presentation
