/*
 * Turns the frame's polled pointer state into handler calls on UI objects. Update replays the
 * frame as one to three PointerAt steps; each brings the hit up to date, then runs press, hover,
 * drag and release in that order. The steps share pointer_, so what Press records (press target,
 * drag target, position) decides what ProcessDrag and Release do, often frames later. Enabled
 * systems sit in one shared list, and the last live one does the work.
 */
#include "ui/event_system.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/time.h"
#include "gfx/input.h"
#include "ui/canvas.h"
#include "ui/graphic_raycaster.h"
#include "ui/ui_walk.h"

namespace zoo::ui {

namespace {
// Two presses on the same object within this many seconds count as a double click.
constexpr double kMultiClickSeconds = 0.3;

std::vector<engine::Ref<EventSystem>>& Systems() {
    static std::vector<engine::Ref<EventSystem>> list;
    return list;
}

bool HasRaycaster(const Canvas* canvas) {
    if (!canvas) return false;
    auto* r = canvas->GetComponent<GraphicRaycaster>();
    return r && r->isActiveAndEnabled();
}

// Nearest object that is a or b themselves or an ancestor of both; nullptr when either is null or
// they share no ancestor.
engine::GameObject* CommonRoot(engine::GameObject* a, engine::GameObject* b) {
    for (auto* x = a; x; x = x->parentObject())
        for (auto* y = b; y; y = y->parentObject())
            if (x == y) return x;
    return nullptr;
}
}  // namespace

EventSystem* EventSystem::current() {
    auto& list = Systems();
    // Entries whose component is gone are dropped first, so back() is the most recently enabled
    // system still alive.
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& r) { return !r; }),
               list.end());
    return list.empty() ? nullptr : list.back().get();
}

void EventSystem::OnEnable() {
    Systems().emplace_back(this);
}

void EventSystem::OnDisable() {
    auto& list = Systems();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const auto& r) { return !r || r.get() == this; }),
               list.end());
    // Pointer and selection state is dropped without sending exit, up, end-drag or deselect calls.
    ResetPointer();
}

void EventSystem::ResetPointer() {
    pointer_ = PointerEventData{};
    selected_.Reset();
}

void EventSystem::SetSelectedGameObject(engine::GameObject* selected) {
    if (selected_.get() == selected) return;
    BaseEventData data;
    engine::GameObject* old = selected_.get();
    // Stored before the callbacks run, so a handler that selects the same object again returns at
    // the check above instead of recursing.
    selected_.Reset(selected);
    ExecuteEvents::Execute<IDeselectHandler>(old, [&](IDeselectHandler& h) { h.OnDeselect(data); });
    ExecuteEvents::Execute<ISelectHandler>(selected, [&](ISelectHandler& h) { h.OnSelect(data); });
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vec2 p) const {
    std::vector<RaycastResult> out;
    auto roots = Canvas::RootCanvases();
    std::vector<detail::PlacedGraphic> placed;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        placed.clear();
        detail::WalkCanvas(**it, placed);
        // Canvases and the graphics within them are both walked backwards, since the last drawn is
        // in front. With three graphics, index 2 is tested first and becomes the earlier hit.
        for (std::size_t j = placed.size(); j-- > 0;) {
            const auto& pg = placed[j];
            // The raycaster is looked up on the graphic's own canvas, so a nested canvas needs one
            // of its own even if the root has one.
            if (!pg.graphic->raycastTarget || !pg.raycastable || !HasRaycaster(pg.canvas)) continue;
            if (!pg.placement.screenRect.Contains(p)) continue;
            if (pg.placement.clipped && !pg.placement.clip.Contains(p)) continue;
            RaycastResult r;
            r.gameObject.Reset(&pg.graphic->gameObject());
            r.screenPosition = p;
            r.depth = static_cast<int>(j);
            r.sortingOrder = (*it)->sortingOrder();
            out.push_back(r);
        }
    }
    return out;
}

void EventSystem::Update() {
    if (current() != this) return;
    const gfx::PointerState& ptr = gfx::Input::pointer();
    // A slow frame gathers several events: each is handled where it happened, and a release
    // that ends an earlier press comes before the next press.
    if (ptr.releasedThisFrame && ptr.pressedThisFrame && ptr.held) {
        // Releasing first matters: Press overwrites the press and drag targets, so the earlier
        // press would otherwise lose its up, click or end-drag.
        PointerAt(ptr.releasePosition, false, true);
        PointerAt(ptr.pressPosition, true, false);
        PointerAt(ptr.position, false, false);
    } else if (ptr.pressedThisFrame) {
        PointerAt(ptr.pressPosition, true, false);
        // The move from the press to the final position is a step of its own, so a quick flick of
        // 30 pixels within one frame still begins a drag, moves it and drops it.
        PointerAt(ptr.position, false, ptr.releasedThisFrame);
    } else {
        PointerAt(ptr.position, false, ptr.releasedThisFrame);
    }

    PointerEventData& p = pointer_;
    Vec2 wheel = gfx::Input::scrollDelta();
    if (!(wheel == Vec2{})) {
        // The wheel delta is set just for this call; cleared afterwards, it can't leak into later
        // pointer events.
        p.scrollDelta = wheel;
        ExecuteEvents::ExecuteHierarchy<IScrollHandler>(p.pointerCurrentRaycast.gameObject.get(),
                                                        [&](IScrollHandler& h) { h.OnScroll(p); });
        p.scrollDelta = {};
    }
    BaseEventData data;
    // Runs after the pointer steps, so an object selected by this frame's press is updated in the
    // same frame.
    ExecuteEvents::Execute<IUpdateSelectedHandler>(
        selected_.get(), [&](IUpdateSelectedHandler& h) { h.OnUpdateSelected(data); });
}

void EventSystem::PointerAt(Vec2 position, bool press, bool release) {
    PointerEventData& p = pointer_;
    // The hit under a still pointer is kept; what moved under it is picked up on the next move.
    if (!seenPointer_ || !(position == p.position) || press || release) {
        MoveTo(position);
        seenPointer_ = true;
    } else {
        p.delta = {};
    }
    if (press) Press();
    UpdateHover(p.pointerCurrentRaycast.gameObject.get());
    if (!press && !(p.delta == Vec2{})) ProcessDrag();
    if (release) Release();
}

void EventSystem::MoveTo(Vec2 position) {
    PointerEventData& p = pointer_;
    p.delta = position - p.position;
    p.position = position;
    auto hits = RaycastAll(position);
    p.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
}

void EventSystem::UpdateHover(engine::GameObject* target) {
    PointerEventData& p = pointer_;
    engine::GameObject* old = p.pointerEnter.get();
    if (old == target && target) return;
    // Entering from nothing or leaving to nothing clears the whole hovered chain, not just the
    // part below a shared ancestor.
    if (!target || !old) {
        for (auto& h : p.hovered)
            ExecuteEvents::Execute<IPointerExitHandler>(
                h.get(), [&](IPointerExitHandler& x) { x.OnPointerExit(p); });
        p.hovered.clear();
        p.pointerEnter.Reset();
        if (!target) return;
    }
    // Ancestors shared by the old and new targets get neither exit nor enter. Moving between two
    // children of one panel exits the first and enters the second, while the panel stays hovered.
    // With no old target the root is null, and the whole chain up to the top is entered.
    engine::GameObject* root = CommonRoot(p.pointerEnter.get(), target);
    for (auto* t = p.pointerEnter.get(); t && t != root; t = t->parentObject()) {
        ExecuteEvents::Execute<IPointerExitHandler>(
            t, [&](IPointerExitHandler& x) { x.OnPointerExit(p); });
        p.hovered.erase(std::remove_if(p.hovered.begin(), p.hovered.end(),
                                       [t](const auto& r) { return !r || r.get() == t; }),
                        p.hovered.end());
    }
    p.pointerEnter.Reset(target);
    for (auto* t = target; t && t != root; t = t->parentObject()) {
        ExecuteEvents::Execute<IPointerEnterHandler>(
            t, [&](IPointerEnterHandler& x) { x.OnPointerEnter(p); });
        p.hovered.emplace_back(t);
    }
}

void EventSystem::Press() {
    PointerEventData& p = pointer_;
    p.eligibleForClick = true;
    p.delta = {};
    p.dragging = false;
    p.useDragThreshold = true;
    p.pressPosition = p.position;
    p.pointerPressRaycast = p.pointerCurrentRaycast;
    engine::GameObject* over = p.pointerCurrentRaycast.gameObject.get();

    // Pressing outside the selected object clears the selection, empty space included. The
    // comparison uses the nearest select handler, so pressing a child of the selected object keeps
    // it.
    if (ExecuteEvents::GetEventHandler<ISelectHandler>(over) != selected_.get())
        SetSelectedGameObject(nullptr);

    auto* pressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
        over, [&](IPointerDownHandler& h) { h.OnPointerDown(p); });
    // An object that handles clicks but not presses is still recorded as the press target, because
    // Release compares that target with the click handler it finds.
    if (!pressed) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);

    double now = engine::Time::unscaledTime();
    // Each press restarts the window, so presses on one object at 0, 0.2 and 0.4 seconds count 1,
    // 2, 3. A gap of 0.3 or more starts again at 1.
    if (pressed && pressed == p.lastPress.get() && now - p.clickTime < kMultiClickSeconds)
        ++p.clickCount;
    else
        p.clickCount = 1;
    p.clickTime = now;
    p.pointerPress.Reset(pressed);
    p.rawPointerPress.Reset(over);
    p.lastPress.Reset(pressed);

    // The drag target is found separately from the press target: pressing a button inside a
    // draggable panel can record the button for the click and the panel for the drag.
    p.pointerDrag.Reset(ExecuteEvents::GetEventHandler<IDragHandler>(over));
    ExecuteEvents::Execute<IInitializePotentialDragHandler>(
        p.pointerDrag.get(),
        [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(p); });
}

void EventSystem::ProcessDrag() {
    PointerEventData& p = pointer_;
    if (!p.pointerDrag) return;
    if (!p.dragging) {
        float threshold = static_cast<float>(pixelDragThreshold);
        bool past = !p.useDragThreshold ||
                    (p.pressPosition - p.position).SqrMagnitude() >= threshold * threshold;
        if (!past) return;
        // Cleared before the begin-drag call, so even a cancelled drag no longer ends in a click.
        p.eligibleForClick = false;
        p.dragging = true;
        ExecuteEvents::Execute<IBeginDragHandler>(p.pointerDrag.get(),
                                                  [&](IBeginDragHandler& h) { h.OnBeginDrag(p); });
        if (!p.pointerDrag) {  // cancelled
            p.dragging = false;
            return;
        }
    }
    // When the drag belongs to another object than the press, the pressed one gets its up now and
    // is forgotten, so Release won't send it a second one.
    if (p.pointerPress.get() != p.pointerDrag.get()) {
        ExecuteEvents::Execute<IPointerUpHandler>(p.pointerPress.get(),
                                                  [&](IPointerUpHandler& h) { h.OnPointerUp(p); });
        p.eligibleForClick = false;
        p.pointerPress.Reset();
        p.rawPointerPress.Reset();
    }
    ExecuteEvents::Execute<IDragHandler>(p.pointerDrag.get(),
                                         [&](IDragHandler& h) { h.OnDrag(p); });
}

void EventSystem::Release() {
    PointerEventData& p = pointer_;
    engine::GameObject* over = p.pointerCurrentRaycast.gameObject.get();
    ExecuteEvents::Execute<IPointerUpHandler>(p.pointerPress.get(),
                                              [&](IPointerUpHandler& h) { h.OnPointerUp(p); });
    // Looked up where the pointer is now, so a release on another child of the pressed object
    // still clicks, and one elsewhere doesn't.
    auto* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    if (p.pointerPress && p.pointerPress.get() == clickHandler && p.eligibleForClick) {
        ExecuteEvents::Execute<IPointerClickHandler>(
            p.pointerPress.get(), [&](IPointerClickHandler& h) { h.OnPointerClick(p); });
    } else if (p.pointerDrag && p.dragging) {
        ExecuteEvents::ExecuteHierarchy<IDropHandler>(over, [&](IDropHandler& h) { h.OnDrop(p); });
    }
    p.eligibleForClick = false;
    p.pointerPress.Reset();
    p.rawPointerPress.Reset();
    // End-drag follows the drop and sees pointerDrag and dragging still set; both are cleared only
    // after it returns.
    if (p.pointerDrag && p.dragging)
        ExecuteEvents::Execute<IEndDragHandler>(p.pointerDrag.get(),
                                                [&](IEndDragHandler& h) { h.OnEndDrag(p); });
    p.dragging = false;
    p.pointerDrag.Reset();
}

}  // namespace zoo::ui
