#include "ui/canvas_group.h"

#include "engine/game_object.h"

namespace zoo::ui {

namespace {
// Calls f on every enabled group from the object up, stopping after one that ignores parents;
// f returns false to stop early.
template <class F>
void WalkGroups(const engine::GameObject& object, F&& f) {
    for (const engine::GameObject* g = &object; g; g = g->parentObject()) {
        for (auto* group : g->GetComponents<CanvasGroup>()) {
            if (!group->isActiveAndEnabled()) continue;
            if (!f(*group)) return;
            if (group->ignoreParentGroups) return;
        }
    }
}
}  // namespace

bool CanvasGroup::AllowsInteraction(const engine::GameObject& object) {
    bool allowed = true;
    WalkGroups(object, [&](const CanvasGroup& g) { return allowed = g.interactable; });
    return allowed;
}

bool CanvasGroup::AllowsRaycasts(const engine::GameObject& object) {
    bool allowed = true;
    WalkGroups(object, [&](const CanvasGroup& g) { return allowed = g.blocksRaycasts; });
    return allowed;
}

float CanvasGroup::EffectiveAlpha(const engine::GameObject& object) {
    float alpha = 1.0f;
    WalkGroups(object, [&](const CanvasGroup& g) {
        alpha *= g.alpha;
        return true;
    });
    return alpha;
}

}  // namespace zoo::ui
