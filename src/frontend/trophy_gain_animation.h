#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/vec.h"

namespace zoo::ui {
class CanvasGroup;
class RectTransform;
class Text;
}  // namespace zoo::ui

namespace zoo::frontend {

/// One icon of a running sequence.
struct FlyingTrophy {
    engine::Ref<ui::RectTransform> icon;
    float delay = 0.0f;
    float flyTimer = 0.0f;
    bool launched = false;
    bool landed = false;
};

/// The home screen's celebration of a won match: "+N" pops up, trophy icons fly along an arc
/// into the trophy counter, which punches at each landing, and the panel fades away. Purely
/// visual; the icons are pooled once and reused by every sequence.
class TrophyGainAnimation : public engine::Component {
  public:
    engine::Ref<ui::CanvasGroup> canvasGroup;
    engine::Ref<ui::RectTransform> centerOrigin;
    engine::Ref<ui::Text> deltaText;
    /// When set, wins over the destination the caller passes.
    engine::Ref<ui::RectTransform> targetCorner;
    /// Name of the template of one flying icon (its root a UI rectangle).
    std::string trophyIconTemplate;
    engine::Ref<ui::RectTransform> trophyPoolContainer;
    int32_t trophyCount = 12;
    float flyDuration = 0.55f;
    float staggerDelay = 0.04f;
    float arcAmount = 80.0f;
    engine::Vec2 controlPointOffset{};
    std::vector<engine::Ref<ui::RectTransform>> pooledIcons;
    engine::Coroutine activeRoutine;
    engine::Ref<engine::Component> currentHost;

    /// Starts the sequence on `runner` (else the main menu manager, else this component),
    /// stopping one that still runs; returns at once.
    void PlayFeedback(int32_t trophyDelta, ui::RectTransform* destinationOverride,
                      engine::Component* runner);
    /// Makes the pool's `trophyCount` + 5 icons, once.
    void InitializePool();
    engine::Transform& GetValidPoolParent();
    engine::Routine FlySequenceSingleRoutine(int32_t trophyDelta,
                                             engine::Ref<ui::RectTransform> destinationOverride);

    void Awake() override;

  private:
    void AddPooledIcon();
};

}  // namespace zoo::frontend
