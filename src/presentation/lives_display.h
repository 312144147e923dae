#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/object.h"

namespace zoo::match {
class PlayerAPI;
}
namespace zoo::ui {
class Text;
}

namespace zoo::presentation {

/// Both players' lives: the local player's and the opponent's.
class LivesDisplay : public engine::Component {
  public:
    engine::Ref<ui::Text> localPlayerText;
    engine::Ref<ui::Text> enemyPlayerText;
    bool hasRefreshedLocal = false;

    void RefreshAll();
    void OnLivesUpdated(match::PlayerAPI* player, int32_t lives);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    /// Set once the local player's state has bound and the texts were refreshed from it.
    bool hasRefreshedBound_ = false;
    engine::EventToken livesToken_ = 0;
};

}  // namespace zoo::presentation
