#pragma once

#include "engine/component.h"
#include "engine/object.h"
#include "ui/geometry.h"

namespace zoo::ui {

enum class Axis { Horizontal = 0, Vertical = 1 };

/// Components on a UI object that want to hear when its rectangle changes size.
class IRectDimensionsListener {
  public:
    virtual ~IRectDimensionsListener() = default;
    virtual void OnRectTransformDimensionsChange() = 0;
};

/// The rectangle of a UI object, laid out in its parent's rectangle by anchors, pivot, size and
/// anchored position. Sits beside the engine Transform, which stays the one parenting and
/// position: the pivot's place is the Transform's local position, so world positions, local
/// scale and child order work as everywhere else. Under a screen canvas, world units are
/// screen pixels (y up).
///
/// Contract: every setter updates the rectangle, the Transform position and the descendants'
/// rectangles at once; anchored position is the pivot's offset from the anchor point in the
/// parent (what the Transform's local position says, so moving the Transform moves it too).
/// Rects of children under a layout group are driven by the group on the next layout pass.
class RectTransform : public engine::Component {
  public:
    Vec2 anchorMin() const { return anchorMin_; }
    Vec2 anchorMax() const { return anchorMax_; }
    Vec2 pivot() const { return pivot_; }
    Vec2 sizeDelta() const { return sizeDelta_; }
    Vec2 anchoredPosition() const;

    void SetAnchorMin(Vec2 v);
    void SetAnchorMax(Vec2 v);
    void SetAnchors(Vec2 min, Vec2 max);
    /// Keeps the anchored position, so the rectangle moves around the new pivot.
    void SetPivot(Vec2 v);
    void SetSizeDelta(Vec2 v);
    void SetAnchoredPosition(Vec2 v);

    /// Lower-left corner's offset from the lower-left anchor, and upper-right's from the upper
    /// right anchor. Setting both to zero with anchors (0,0)-(1,1) fills the parent.
    Vec2 offsetMin() const;
    Vec2 offsetMax() const;
    void SetOffsetMin(Vec2 v);
    void SetOffsetMax(Vec2 v);
    /// Makes the rectangle that wide (or high) whatever the anchors span.
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    /// The rectangle in its own local space (the pivot at the origin).
    const Rect& rect() const;
    /// The rectangle in world space (screen pixels under a screen canvas): the Transform's
    /// position and lossy scale applied; rotation is not applied to UI rectangles.
    Rect WorldRect() const;
    /// A world point in this rectangle's local space (the pivot at the origin).
    Vec2 WorldToLocal(Vec2 world) const;

    /// The RectTransform of the parent object, when it has one.
    RectTransform* parentRect() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;

  private:
    friend class Canvas;
    /// Recomputes the rect from the parent's; with keepWorld the Transform position is left
    /// where it is (a reparenting already placed it), else it follows the anchor point.
    void Recalculate(bool keepWorld);
    void ApplySize(Vec2 size);
    void NotifyChildren();
    void SyncParent() const;

    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 sizeDelta_{100.0f, 100.0f};
    Rect rect_{-50.0f, -50.0f, 100.0f, 100.0f};
    /// The point in the parent's local space that the anchored position is measured from.
    Vec2 anchorRef_{};
    mutable bool initialized_ = false;
    mutable const engine::GameObject* parentObject_ = nullptr;
    mutable engine::Ref<RectTransform> parent_;
};

}  // namespace zoo::ui
