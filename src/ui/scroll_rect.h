#pragma once

#include "engine/component.h"
#include "engine/event.h"
#include "engine/object.h"
#include "ui/event_interfaces.h"
#include "ui/geometry.h"
#include "ui/rect_transform.h"

namespace zoo::ui {

/// A scroll view: drags and the wheel move `content` inside `viewport` (its own rectangle when
/// unset; give the viewport a RectMask2D to clip). Elastic lets the content be pulled past its
/// edges and springs back; Clamped stops at them. After a drag the content glides on with
/// inertia. A press that turns into a drag goes to the scroll view, not to the buttons inside
/// it.
class ScrollRect : public engine::Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
  public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    engine::Ref<RectTransform> content;
    engine::Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    /// Seconds the elastic spring takes to bring the content back.
    float elasticity = 0.1f;
    bool inertia = true;
    /// Fraction of the velocity kept after one second.
    float decelerationRate = 0.135f;
    /// Canvas units per wheel step.
    float scrollSensitivity = 30.0f;
    Vec2 velocity{};
    /// The normalized position after each move.
    engine::Event<Vec2> onValueChanged;

    /// 0 at the left or bottom end, 1 at the right or top end.
    Vec2 normalizedPosition() const;
    void SetNormalizedPosition(Vec2 position);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float v) { SetNormalizedPositionOn(0, v); }
    void SetVerticalNormalizedPosition(float v) { SetNormalizedPositionOn(1, v); }
    void StopMovement() { velocity = {}; }
    bool dragging() const { return dragging_; }

    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;
    void LateUpdate() override;
    void OnDisable() override;

  private:
    RectTransform* viewRect() const;
    struct Bounds {
        Rect view;
        Rect content;
    };
    bool GetBounds(Bounds& out) const;
    Vec2 CalculateOffset(const Bounds& b, Vec2 delta) const;
    void SetContentAnchoredPosition(Vec2 position);
    void SetNormalizedPositionOn(int axis, float value);

    bool dragging_ = false;
    Vec2 pointerStartLocal_{};
    Vec2 contentStartPosition_{};
    Vec2 prevPosition_{};
};

}  // namespace zoo::ui
