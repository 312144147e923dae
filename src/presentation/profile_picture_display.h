/*
 * Declares a widget that follows one player, picked by role or by team number, and swaps its image
 * when that player's profile arrives.
 */
#pragma once

#include "engine/component.h"
#include "engine/event.h"
#include "engine/object.h"

namespace zoo::match {
class PlayerAPI;
}
namespace zoo::ui {
class Image;
}

namespace zoo::presentation {

/// One player's profile picture.
class ProfilePictureDisplay : public engine::Component {
  public:
    enum class TargetPlayer { LocalPlayer = 0, Opponent = 1, Team0 = 2, Team1 = 3 };

    TargetPlayer targetPlayer = TargetPlayer::LocalPlayer;
    engine::Ref<ui::Image> imageComponent;
    // True once Update has redrawn with a local state present; OnEnable clears it.
    bool hasRefreshed = false;

    void HandleProfileFetched(match::PlayerAPI* player);
    bool IsTargetPlayer(const match::PlayerAPI* player) const;
    void UpdateProfilePicture();
    /// The player this widget shows, or null.
    match::PlayerAPI* FindTarget() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    // Taken in OnEnable and given back in OnDisable, so the subscription lasts only while enabled.
    engine::EventToken profileToken_ = 0;
};

}  // namespace zoo::presentation
