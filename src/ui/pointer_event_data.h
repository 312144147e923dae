#pragma once

#include <vector>

#include "engine/game_object.h"
#include "engine/object.h"
#include "engine/vec.h"

namespace zoo::ui {

using engine::Vec2;

/// One object under the pointer, front first in a raycast's list.
struct RaycastResult {
    engine::Ref<engine::GameObject> gameObject;
    Vec2 screenPosition{};
    /// Drawing order inside its canvas (higher is in front) and the canvas's sorting order.
    int depth = 0;
    int sortingOrder = 0;
    bool isValid() const { return static_cast<bool>(gameObject); }
};

/// Base of the data every UI event carries; a handler may mark it used.
struct BaseEventData {
    bool used = false;
    void Use() { used = true; }
};

/// The state of the pointer as the event system tracks it between press and release.
struct PointerEventData : BaseEventData {
    Vec2 position{};
    /// Movement since the previous pointer event.
    Vec2 delta{};
    Vec2 pressPosition{};
    Vec2 scrollDelta{};

    engine::Ref<engine::GameObject> pointerEnter;     // object the pointer is over (hover)
    engine::Ref<engine::GameObject> pointerPress;     // object that takes the click
    engine::Ref<engine::GameObject> rawPointerPress;  // object hit at the press
    engine::Ref<engine::GameObject> lastPress;
    engine::Ref<engine::GameObject> pointerDrag;  // object that would be or is dragged
    std::vector<engine::Ref<engine::GameObject>> hovered;

    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;

    bool eligibleForClick = false;
    bool dragging = false;
    /// Set false in an initialize-potential-drag handler to start the drag with no threshold.
    bool useDragThreshold = true;
    int clickCount = 0;
    double clickTime = 0.0;

    /// From a begin-drag handler: refuse this drag. No drag, drop or end-drag follows, and the
    /// press gives no click.
    void CancelDrag() {
        pointerDrag.Reset();
        dragging = false;
    }
};

}  // namespace zoo::ui
