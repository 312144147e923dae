#pragma once

#include <vector>

#include "engine/component.h"
#include "ui/geometry.h"
#include "ui/layout_interfaces.h"
#include "ui/rect_transform.h"

namespace zoo::ui {

/// Inner margins of a layout group, in canvas units.
struct Padding {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
    friend bool operator==(const Padding&, const Padding&) = default;
};

/// Base of the groups that place their object's children (active children without
/// ignoreLayout, in child order). A group reports its own min, preferred and flexible sizes
/// from its children, so groups and fitters nest. Children it places get top-left anchors.
/// Settings changes, children changes and size changes lay the tree out again on the next
/// canvas update.
class LayoutGroup : public engine::Component,
                    public ILayoutElement,
                    public ILayoutGroup,
                    public IRectDimensionsListener {
  public:
    const Padding& padding() const { return padding_; }
    void SetPadding(Padding p);
    TextAnchor childAlignment() const { return childAlignment_; }
    void SetChildAlignment(TextAnchor a);

    void CalculateLayoutInputHorizontal() override;
    float minWidth() const override { return totalMin_[0]; }
    float preferredWidth() const override { return totalPreferred_[0]; }
    float flexibleWidth() const override { return totalFlexible_[0]; }
    float minHeight() const override { return totalMin_[1]; }
    float preferredHeight() const override { return totalPreferred_[1]; }
    float flexibleHeight() const override { return totalFlexible_[1]; }

    void OnEnable() override;
    void OnDisable() override;
    void OnTransformChildrenChanged() override;
    void OnRectTransformDimensionsChange() override;

    RectTransform& rectTransform() const;

  protected:
    void SetDirty();
    /// axis 0: horizontal, 1: vertical.
    void SetLayoutInputForAxis(float min, float preferred, float flexible, int axis);
    /// Left (or top) offset of content that needs this much space, by the child alignment.
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float AlignmentOnAxis(int axis) const;
    /// Places a child; pos counts from the left or the top edge.
    static void SetChildAlongAxis(RectTransform& child, int axis, float pos, float size);
    static void SetChildAlongAxis(RectTransform& child, int axis, float pos);
    template <class T>
    void SetProperty(T& field, T value) {
        if (field == value) return;
        field = value;
        SetDirty();
    }

    /// The children laid out in this pass (collected at the horizontal calculation).
    std::vector<RectTransform*> rectChildren_;
    float totalMin_[2] = {0, 0};
    float totalPreferred_[2] = {0, 0};
    float totalFlexible_[2] = {0, 0};

  private:
    Padding padding_;
    TextAnchor childAlignment_ = TextAnchor::UpperLeft;
};

/// Puts the children in a row (horizontal) or a column (vertical) with spacing. With
/// childControlWidth/Height the group sets the children's sizes from their layout sizes (min,
/// then preferred, then flexible share of what is left); childForceExpand makes each child
/// take a share of the spare space (flexible at least 1). Uncontrolled children keep their
/// sizes and are aligned within their cells.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
  public:
    float spacing() const { return spacing_; }
    void SetSpacing(float s) { SetProperty(spacing_, s); }
    bool childForceExpandWidth() const { return forceExpand_[0]; }
    bool childForceExpandHeight() const { return forceExpand_[1]; }
    bool childControlWidth() const { return control_[0]; }
    bool childControlHeight() const { return control_[1]; }
    void SetChildForceExpandWidth(bool on) { SetProperty(forceExpand_[0], on); }
    void SetChildForceExpandHeight(bool on) { SetProperty(forceExpand_[1], on); }
    void SetChildControlWidth(bool on) { SetProperty(control_[0], on); }
    void SetChildControlHeight(bool on) { SetProperty(control_[1], on); }

  protected:
    explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}
    void CalcAlongAxis(int axis);
    void SetChildrenAlongAxis(int axis);

  private:
    void GetChildSizes(RectTransform& child, int axis, float& min, float& preferred,
                       float& flexible) const;
    bool vertical_;
    float spacing_ = 0.0f;
    bool forceExpand_[2] = {true, true};
    bool control_[2] = {false, false};
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1); }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1); }
};

}  // namespace zoo::ui
