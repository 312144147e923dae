/*
 * Shows or hides a panel through its object's CanvasGroup, which is looked up on each call, so the
 * group may be added after this component.
 */
#include "presentation/canvas_group_manager.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "ui/canvas_group.h"

namespace zoo::presentation {

void CanvasGroupManager::Set(bool enabled) {
    auto* group = GetComponent<ui::CanvasGroup>();
    if (!group) {
        engine::Log::Error("[CanvasGroupManager] No CanvasGroup on " + name());
        return;
    }
    group->alpha = enabled ? 1.0f : 0.0f;
    group->interactable = enabled;
    group->blocksRaycasts = enabled;
}

}  // namespace zoo::presentation
