/*
 * Moves a content rectangle inside a view in response to drags, the wheel, code and its own
 * velocity. The handlers measure both rectangles in the view's local space, work out how far a
 * move would leave a gap at an edge, and correct the position according to the movement type.
 * LateUpdate then applies spring and inertia, samples the velocity during a drag and reports
 * position changes. A drag works from the start points recorded in OnBeginDrag, so OnDrag does
 * nothing without it.
 */
#include "ui/scroll_rect.h"

#include <cmath>

#include "engine/mathf.h"
#include "engine/time.h"

namespace zoo::ui {

namespace {
float& On(Vec2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
float On(const Rect& r, int axis, bool max) {
    return axis == 0 ? (max ? r.xMax() : r.x) : (max ? r.yMax() : r.y);
}
float SizeOn(const Rect& r, int axis) {
    return axis == 0 ? r.width : r.height;
}
// Damps an overshoot so that it grows ever more slowly and stays below the view size. With a view
// of 100, a pull of 100 shows as about 35.5.
float RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0.0f) return 0.0f;
    return (1.0f - 1.0f / (std::fabs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize *
           engine::Mathf::Sign(overStretching);
}
}  // namespace

RectTransform* ScrollRect::viewRect() const {
    if (auto* v = viewport.get()) return v;
    return GetComponent<RectTransform>();
}

// Returns false when there is no view or content, and callers then leave everything as it is.
bool ScrollRect::GetBounds(Bounds& out) const {
    auto* view = viewRect();
    auto* c = content.get();
    if (!view || !c) return false;
    out.view = view->rect();
    Rect world = c->WorldRect();
    Vec2 min = view->WorldToLocal(MinOf(world)), max = view->WorldToLocal(MaxOf(world));
    out.content = RectBetween(min, max);
    // Content smaller than the view acts as if it filled the view around its pivot.
    Vec2 pivot = c->pivot();
    // For a view 100 wide and content 40 wide the excess is 60: pivot 0 extends the content to the
    // right, pivot 1 to the left, 0.5 by 30 on both sides.
    if (out.content.width < out.view.width) {
        float excess = out.view.width - out.content.width;
        out.content.x -= excess * pivot.x;
        out.content.width += excess;
    }
    if (out.content.height < out.view.height) {
        float excess = out.view.height - out.content.height;
        out.content.y -= excess * pivot.y;
        out.content.height += excess;
    }
    return true;
}

// Returns the correction that closes the gap left after moving the content by delta, or zero if
// there is none. With the view at 0 to 100 and content at 0 to 300, a delta of 20 opens a gap on
// the left and gives -20. An axis that does not scroll gets no correction.
Vec2 ScrollRect::CalculateOffset(const Bounds& b, Vec2 delta) const {
    Vec2 offset{};
    if (movementType == MovementType::Unrestricted) return offset;
    Vec2 min = MinOf(b.content), max = MaxOf(b.content);
    if (horizontal) {
        min.x += delta.x;
        max.x += delta.x;
        if (min.x > b.view.x)
            offset.x = b.view.x - min.x;
        else if (max.x < b.view.xMax())
            offset.x = b.view.xMax() - max.x;
    }
    if (vertical) {
        min.y += delta.y;
        max.y += delta.y;
        if (max.y < b.view.yMax())
            offset.y = b.view.yMax() - max.y;
        else if (min.y > b.view.y)
            offset.y = b.view.y - min.y;
    }
    return offset;
}

// Axes that are switched off keep their current coordinate, whatever the caller computed.
void ScrollRect::SetContentAnchoredPosition(Vec2 position) {
    auto* c = content.get();
    if (!c) return;
    Vec2 now = c->anchoredPosition();
    if (!horizontal) position.x = now.x;
    if (!vertical) position.y = now.y;
    if (!(position == now)) c->SetAnchoredPosition(position);
}

Vec2 ScrollRect::normalizedPosition() const {
    Bounds b;
    if (!GetBounds(b)) return {};
    Vec2 out;
    for (int axis = 0; axis < 2; ++axis) {
        float hidden = SizeOn(b.content, axis) - SizeOn(b.view, axis);
        float viewMin = On(b.view, axis, false), contentMin = On(b.content, axis, false);
        // With the view at 0 to 100 and content at -50 to 250, 200 units are hidden and 50 of them
        // lie to the left, giving 0.25. With nothing hidden the division is avoided and the result
        // is 0 or 1.
        On(out, axis) =
            hidden <= 0.0f ? (viewMin > contentMin ? 1.0f : 0.0f) : (viewMin - contentMin) / hidden;
    }
    return out;
}

void ScrollRect::SetNormalizedPosition(Vec2 position) {
    SetNormalizedPositionOn(0, position.x);
    SetNormalizedPositionOn(1, position.y);
}

// Inverse of normalizedPosition for one axis. The value is not clamped, so 1.5 places the content
// beyond its end, and the horizontal and vertical switches are not consulted.
void ScrollRect::SetNormalizedPositionOn(int axis, float value) {
    Bounds b;
    auto* c = content.get();
    if (!c || !GetBounds(b)) return;
    float hidden = SizeOn(b.content, axis) - SizeOn(b.view, axis);
    float contentMinWanted = On(b.view, axis, false) - value * hidden;
    Vec2 p = c->anchoredPosition();
    float next = On(p, axis) + contentMinWanted - On(b.content, axis, false);
    // Differences up to 0.01 are ignored and leave the velocity alone; a real move stops the glide
    // on both axes.
    if (std::fabs(On(p, axis) - next) > 0.01f) {
        On(p, axis) = next;
        c->SetAnchoredPosition(p);
        velocity = {};
    }
}

// Pressing stops a glide at once, even if no drag follows.
void ScrollRect::OnInitializePotentialDrag(PointerEventData&) {
    velocity = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    auto* view = viewRect();
    auto* c = content.get();
    if (!isActiveAndEnabled() || !view || !c) return;
    // From the press, so the content stays under the finger over the drag threshold too.
    pointerStartLocal_ = view->WorldToLocal(e.pressPosition);
    contentStartPosition_ = c->anchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    auto* view = viewRect();
    auto* c = content.get();
    Bounds b;
    if (!dragging_ || !view || !c || !GetBounds(b)) return;
    Vec2 pointerDelta = view->WorldToLocal(e.position) - pointerStartLocal_;
    Vec2 position = contentStartPosition_ + pointerDelta;
    // The bounds describe the content where it is now, so the move is passed relative to the
    // current position, not to the drag start.
    Vec2 offset = CalculateOffset(b, position - c->anchoredPosition());
    // This puts the content exactly at the edge; the elastic case then gives back a damped part of
    // the overshoot.
    position += offset;
    if (movementType == MovementType::Elastic) {
        if (offset.x != 0.0f) position.x -= RubberDelta(offset.x, b.view.width);
        if (offset.y != 0.0f) position.y -= RubberDelta(offset.y, b.view.height);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData&) {
    dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
    auto* c = content.get();
    Bounds b;
    if (!isActiveAndEnabled() || !c || !GetBounds(b)) return;
    Vec2 delta = e.scrollDelta;
    // A positive wheel y moves the content down, which in y-up space is a negative step.
    delta.y = -delta.y;
    if (vertical && !horizontal) {
        // With one scrolling axis, the stronger wheel direction drives it, so a sideways wheel can
        // still scroll a vertical list.
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0.0f;
    }
    if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0.0f;
    }
    Vec2 position = c->anchoredPosition() + delta * scrollSensitivity;
    // Elastic content may pass its edge here; LateUpdate springs it back.
    if (movementType == MovementType::Clamped)
        position += CalculateOffset(b, position - c->anchoredPosition());
    SetContentAnchoredPosition(position);
}

// Uses unscaled time, so scrolling does not depend on the game's time scale.
void ScrollRect::LateUpdate() {
    auto* c = content.get();
    Bounds b;
    if (!c || !GetBounds(b)) return;
    float dt = engine::Time::unscaledDeltaTime();
    Vec2 offset = CalculateOffset(b, {});
    if (!dragging_ && dt > 0.0f && (!(offset == Vec2{}) || !(velocity == Vec2{}))) {
        Vec2 position = c->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            float& v = On(velocity, axis);
            float off = On(offset, axis);
            // Past an edge the spring takes over from inertia and carries on from the current
            // velocity. Speeds below 1 are cut to zero so the motion comes to rest.
            if (movementType == MovementType::Elastic && off != 0.0f) {
                float speed = v;
                float from = On(position, axis);
                On(position, axis) =
                    engine::Mathf::SmoothDamp(from, from + off, speed, elasticity, -1.0f, dt);
                if (std::fabs(speed) < 1.0f) speed = 0.0f;
                v = speed;
            } else if (inertia) {
                // The power makes the decay independent of the frame rate: at 0.135, a speed of
                // 100 falls to about 36.7 after half a second, however many frames that took.
                v *= std::pow(decelerationRate, dt);
                if (std::fabs(v) < 1.0f) v = 0.0f;
                On(position, axis) += v * dt;
            } else {
                v = 0.0f;
            }
        }
        if (movementType == MovementType::Clamped)
            position += CalculateOffset(b, position - c->anchoredPosition());
        SetContentAnchoredPosition(position);
    }
    // Blends towards the measured speed, with weight 0.2 at a step of 0.02 s. Holding the pointer
    // still therefore lets the velocity fade before release. Must run before prevPosition_ is
    // updated below.
    if (dragging_ && inertia && dt > 0.0f) {
        Vec2 newVelocity = (c->anchoredPosition() - prevPosition_) / dt;
        velocity = Vec2::Lerp(velocity, newVelocity, std::min(1.0f, dt * 10.0f));
    }
    Vec2 now = c->anchoredPosition();
    // Compares with the last reported position, so moves made by other code raise the event too.
    // The normalized position is measured afresh because the bounds above predate the move.
    if (!(now == prevPosition_)) {
        prevPosition_ = now;
        onValueChanged.Invoke(normalizedPosition());
    }
}

// Clears the drag, so later OnDrag calls are ignored until a new drag begins.
void ScrollRect::OnDisable() {
    dragging_ = false;
    velocity = {};
}

}  // namespace zoo::ui
