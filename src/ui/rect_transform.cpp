/*
 * Turns anchors, pivot and size delta into a rectangle around the pivot and keeps the Transform's
 * local position in step with the anchor point. Setters first bring the cached parent up to date,
 * then store their value and recalculate; a changed rectangle is passed down to the children,
 * which recalculate in turn. Enabling, disabling and reparenting also mark the layout for a
 * rebuild.
 */
#include "ui/rect_transform.h"

#include <algorithm>

#include "engine/game_object.h"
#include "ui/layout_rebuilder.h"

namespace zoo::ui {

namespace {
Vec2 Mul(Vec2 a, Vec2 b) {
    return {a.x * b.x, a.y * b.y};
}
float& At(Vec2& v, Axis axis) {
    return axis == Axis::Horizontal ? v.x : v.y;
}
}  // namespace

// Runs lazily before reads and writes. The flag is needed besides the pointer, because an object
// without a parent would otherwise match the initial null and never be set up. Both are stored
// before recalculating, so a listener that reads rect() during the callback returns early here.
void RectTransform::SyncParent() const {
    const engine::GameObject* now = gameObject().parentObject();
    if (now == parentObject_ && initialized_) return;
    bool first = !initialized_;
    initialized_ = true;
    parentObject_ = now;
    parent_.Reset(now ? now->GetComponent<RectTransform>() : nullptr);
    // A reparenting has already placed the Transform; a first use takes its local position
    // as the anchored position.
    const_cast<RectTransform*>(this)->Recalculate(!first);
}

RectTransform* RectTransform::parentRect() const {
    SyncParent();
    return parent_.get();
}

// Without a parent rectangle the span is zero and the size is just the size delta. In a parent 200
// wide, anchors 0 to 1 with a size delta of -20 give a width of 180.
void RectTransform::Recalculate(bool keepWorld) {
    RectTransform* p = parent_.get();
    Rect pr = p ? p->rect_ : Rect{};
    Vec2 aMin = MinOf(pr) + Mul(pr.size(), anchorMin_);
    Vec2 aMax = MinOf(pr) + Mul(pr.size(), anchorMax_);
    Vec2 span = aMax - aMin;
    Vec2 ref = aMin + Mul(span, pivot_);
    // Shifting by the change of the reference point keeps the anchored position. On first use the
    // old reference is zero, so a local x of 10 with the reference at 100 becomes 110.
    if (!keepWorld && !(ref == anchorRef_)) {
        engine::Vec3 lp = transform().localPosition();
        lp.x += ref.x - anchorRef_.x;
        lp.y += ref.y - anchorRef_.y;
        transform().SetLocalPosition(lp);
    }
    anchorRef_ = ref;
    ApplySize(span + sizeDelta_);
}

void RectTransform::ApplySize(Vec2 size) {
    Rect next{-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
    // An unchanged rectangle ends the recursion here, since children depend on nothing else of
    // their parent.
    if (next == rect_) return;
    bool resized = !(next.size() == rect_.size());
    rect_ = next;
    NotifyChildren();
    // A new pivot can move the rectangle without resizing it: children must follow, but size
    // listeners are not called. They run after the children, whose rectangles are then already
    // current.
    if (!resized) return;
    for (auto* listener : GetComponents<IRectDimensionsListener>()) {
        auto* c = dynamic_cast<engine::Component*>(listener);
        if (c && c->isActiveAndEnabled()) listener->OnRectTransformDimensionsChange();
    }
}

void RectTransform::NotifyChildren() {
    for (auto& child : gameObject().childObjects()) {
        auto* rt = child->GetComponent<RectTransform>();
        if (!rt) continue;
        // A child with a stale or unset parent goes through SyncParent, which chooses itself
        // whether the Transform position is kept.
        if (rt->parentObject_ != &gameObject() || !rt->initialized_)
            rt->SyncParent();
        else
            rt->Recalculate(false);
    }
}

Vec2 RectTransform::anchoredPosition() const {
    SyncParent();
    return transform().localPosition().xy() - anchorRef_;
}

const Rect& RectTransform::rect() const {
    SyncParent();
    return rect_;
}

void RectTransform::SetAnchorMin(Vec2 v) {
    SyncParent();
    anchorMin_ = v;
    Recalculate(false);
}

void RectTransform::SetAnchorMax(Vec2 v) {
    SyncParent();
    anchorMax_ = v;
    Recalculate(false);
}

void RectTransform::SetAnchors(Vec2 min, Vec2 max) {
    SyncParent();
    anchorMin_ = min;
    anchorMax_ = max;
    Recalculate(false);
}

void RectTransform::SetPivot(Vec2 v) {
    SyncParent();
    pivot_ = v;
    Recalculate(false);
}

void RectTransform::SetSizeDelta(Vec2 v) {
    SyncParent();
    sizeDelta_ = v;
    Recalculate(false);
}

// The rectangle is relative to the pivot, so moving it needs no recalculation and leaves the
// children's rectangles as they are.
void RectTransform::SetAnchoredPosition(Vec2 v) {
    SyncParent();
    engine::Vec3 lp = transform().localPosition();
    lp.x = anchorRef_.x + v.x;
    lp.y = anchorRef_.y + v.y;
    transform().SetLocalPosition(lp);
}

Vec2 RectTransform::offsetMin() const {
    return anchoredPosition() - Mul(sizeDelta_, pivot_);
}

Vec2 RectTransform::offsetMax() const {
    return anchoredPosition() + Mul(sizeDelta_, Vec2(1, 1) - pivot_);
}

// Keeps the upper-right corner in place. With pivot 0.5, moving the lower-left by 20 shrinks the
// size by 20 and moves the pivot by 10. Both offsets are taken before the size delta changes, as
// they are derived from it.
void RectTransform::SetOffsetMin(Vec2 v) {
    Vec2 offset = v - offsetMin();
    Vec2 position = anchoredPosition() + Mul(offset, Vec2(1, 1) - pivot_);
    sizeDelta_ -= offset;
    Recalculate(false);
    SetAnchoredPosition(position);
}

void RectTransform::SetOffsetMax(Vec2 v) {
    Vec2 offset = v - offsetMax();
    Vec2 position = anchoredPosition() + Mul(offset, pivot_);
    sizeDelta_ += offset;
    Recalculate(false);
    SetAnchoredPosition(position);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    RectTransform* p = parentRect();
    Vec2 parentSize = p ? p->rect_.size() : Vec2{};
    Vec2 span = anchorMax_ - anchorMin_;
    Vec2 delta = sizeDelta_;
    // Inverse of the size calculation: a size of 150 in a parent 200 wide with anchors 0 to 1
    // needs a delta of -50.
    At(delta, axis) = size - At(parentSize, axis) * At(span, axis);
    SetSizeDelta(delta);
}

Rect RectTransform::WorldRect() const {
    const Rect& r = rect();
    engine::Vec3 pos = transform().position();
    engine::Vec3 s = transform().lossyScale();
    float x0 = pos.x + r.x * s.x, x1 = pos.x + r.xMax() * s.x;
    float y0 = pos.y + r.y * s.y, y1 = pos.y + r.yMax() * s.y;
    return RectBetween({x0, y0}, {x1, y1});
}

// An axis with zero scale has no inverse and yields 0 instead of a division by zero.
Vec2 RectTransform::WorldToLocal(Vec2 world) const {
    engine::Vec3 pos = transform().position();
    engine::Vec3 s = transform().lossyScale();
    return {s.x != 0.0f ? (world.x - pos.x) / s.x : 0.0f,
            s.y != 0.0f ? (world.y - pos.y) / s.y : 0.0f};
}

void RectTransform::Awake() {
    SyncParent();
}

void RectTransform::OnEnable() {
    LayoutRebuilder::MarkLayoutForRebuild(*this);
}

// Layout skips inactive children, so the groups above may have to close the gap.
void RectTransform::OnDisable() {
    LayoutRebuilder::MarkLayoutForRebuild(*this);
}

void RectTransform::OnTransformParentChanged() {
    SyncParent();
    LayoutRebuilder::MarkLayoutForRebuild(*this);
}

}  // namespace zoo::ui
