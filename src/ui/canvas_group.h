#pragma once

#include "engine/component.h"

namespace zoo::ui {

/// Groups a subtree for fading and input. Alpha multiplies down the tree with the groups
/// above; a group that is not interactable makes every control inside it non-interactable;
/// one that does not block raycasts lets pointer hits pass through its whole subtree. A group
/// with ignoreParentGroups starts a fresh chain. Disabled groups have no effect.
class CanvasGroup : public engine::Component {
  public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    /// Whether the groups at and above the object allow controls there to be used.
    static bool AllowsInteraction(const engine::GameObject& object);
    /// Whether the groups at and above the object let it catch pointer hits.
    static bool AllowsRaycasts(const engine::GameObject& object);
    /// The product of the alphas at and above the object.
    static float EffectiveAlpha(const engine::GameObject& object);
};

}  // namespace zoo::ui
