/*
 * Small helpers for overlay sequences: one polls a running routine until it ends, the other
 * switches an overlay's visibility and hit-catching together.
 */
#include "presentation/sequence_waits.h"

#include <functional>

#include "presentation/match_overlay_ui.h"
#include "ui/canvas_group.h"

namespace zoo::presentation {

engine::Routine WaitFor(engine::Coroutine running) {
    // The predicate keeps its own copy of the handle.
    std::function<bool()> ended = [running] { return !running.IsRunning(); };
    co_await engine::WaitUntil(ended);
}

void SetOverlayVisible(MatchOverlayUI& overlay, bool visible) {
    if (ui::CanvasGroup* group = overlay.canvasGroup.get()) {
        group->alpha = visible ? 1.0f : 0.0f;
        group->blocksRaycasts = visible;
    }
}

}  // namespace zoo::presentation
