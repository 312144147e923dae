/*
 * Measures and places the children of rows and columns. LayoutRebuilder drives it in four steps:
 * horizontal calculation, horizontal placement, vertical calculation, vertical placement. The
 * first step collects rectChildren_, and the others reuse that list, so it has to run before them.
 * CalcAlongAxis turns child sizes into totals per axis, and SetChildrenAlongAxis reads those
 * totals to share out the group's real size. Property changes and component events place nothing
 * themselves; they mark the layout for rebuild.
 */
#include "ui/layout_group.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/mathf.h"
#include "ui/layout_rebuilder.h"
#include "ui/layout_utility.h"

namespace zoo::ui {

namespace {
Axis AxisOf(int axis) {
    return axis == 0 ? Axis::Horizontal : Axis::Vertical;
}
float SizeOn(Vec2 v, int axis) {
    return axis == 0 ? v.x : v.y;
}
}  // namespace

// Although const, this adds a RectTransform to the object when it has none.
RectTransform& LayoutGroup::rectTransform() const {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) rt = gameObject().AddComponent<RectTransform>();
    return *rt;
}

void LayoutGroup::SetPadding(Padding p) {
    SetProperty(padding_, p);
}

void LayoutGroup::SetChildAlignment(TextAnchor a) {
    SetProperty(childAlignment_, a);
}

void LayoutGroup::SetDirty() {
    LayoutRebuilder::MarkLayoutForRebuild(*this);
}

void LayoutGroup::OnEnable() {
    SetDirty();
}
void LayoutGroup::OnDisable() {
    SetDirty();
}
void LayoutGroup::OnTransformChildrenChanged() {
    SetDirty();
}
// The rebuilder ignores marks made during a layout pass, so size changes caused by the pass itself
// do not queue another one.
void LayoutGroup::OnRectTransformDimensionsChange() {
    SetDirty();
}

// The list holds plain pointers and is rebuilt on each pass. Derived groups call this before
// CalcAlongAxis, which would otherwise add up the previous pass's children.
void LayoutGroup::CalculateLayoutInputHorizontal() {
    rectChildren_.clear();
    for (auto& child : gameObject().childObjects()) {
        auto* rt = child->GetComponent<RectTransform>();
        if (!rt || LayoutUtility::IsIgnored(*rt)) continue;
        rectChildren_.push_back(rt);
    }
}

void LayoutGroup::SetLayoutInputForAxis(float min, float preferred, float flexible, int axis) {
    totalMin_[axis] = min;
    totalPreferred_[axis] = preferred;
    totalFlexible_[axis] = flexible;
}

float LayoutGroup::AlignmentOnAxis(int axis) const {
    return axis == 0 ? HorizontalFraction(childAlignment_)
                     : VerticalFractionFromTop(childAlignment_);
}

// Takes the content size without padding and adds the padding itself. For 300 available, 100 of
// content, padding 10 on each side and a fraction of 0.5, the surplus is 180 and the offset 10 +
// 90 = 100.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    float required =
        requiredSpaceWithoutPadding + (axis == 0 ? padding_.horizontal() : padding_.vertical());
    float available = SizeOn(rectTransform().rect().size(), axis);
    float surplus = available - required;
    return (axis == 0 ? padding_.left : padding_.top) + surplus * AlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
    Vec2 top{0.0f, 1.0f};
    if (!(child.anchorMin() == top) || !(child.anchorMax() == top)) child.SetAnchors(top, top);
    Vec2 delta = child.sizeDelta();
    (axis == 0 ? delta.x : delta.y) = size;
    if (!(delta == child.sizeDelta())) child.SetSizeDelta(delta);
    // The position depends on sizeDelta and the pivot, so it is set after the size.
    SetChildAlongAxis(child, axis, pos);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos) {
    Vec2 top{0.0f, 1.0f};
    if (!(child.anchorMin() == top) || !(child.anchorMax() == top)) child.SetAnchors(top, top);
    // anchoredPosition locates the pivot, and y grows upward from the top anchor. With pos 10 and
    // pivot 0.5, a width of 40 gives x = 30 and a height of 20 gives y = -20.
    Vec2 p = child.anchoredPosition();
    if (axis == 0)
        p.x = pos + child.sizeDelta().x * child.pivot().x;
    else
        p.y = -pos - child.sizeDelta().y * (1.0f - child.pivot().y);
    child.SetAnchoredPosition(p);
}

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0);
}

void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0);
}

// An uncontrolled child counts with its current size as both min and preferred, so it cannot
// shrink. Force expand lifts flexible to at least 1 in either case; for an uncontrolled child that
// widens its cell, not the child.
void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform& child, int axis, float& min,
                                                    float& preferred, float& flexible) const {
    if (!control_[axis]) {
        min = SizeOn(child.sizeDelta(), axis);
        preferred = min;
        flexible = 0.0f;
    } else {
        min = LayoutUtility::GetMinSize(child, AxisOf(axis));
        preferred = LayoutUtility::GetPreferredSize(child, AxisOf(axis));
        flexible = LayoutUtility::GetFlexibleSize(child, AxisOf(axis));
    }
    if (forceExpand_[axis]) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis) {
    float combinedPadding = axis == 0 ? padding().horizontal() : padding().vertical();
    float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0.0f;
    // True when the axis runs across the line of children: the height of a row or the width of a
    // column. There the largest child decides; along the line the sizes add up.
    bool alongOtherAxis = vertical_ != (axis == 1);
    for (auto* child : rectChildren_) {
        float min, preferred, flexible;
        GetChildSizes(*child, axis, min, preferred, flexible);
        if (alongOtherAxis) {
            totalMin = std::max(min + combinedPadding, totalMin);
            totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + spacing_;
            totalPreferred += preferred + spacing_;
            totalFlexible += flexible;
        }
    }
    // Each child added one spacing, but n children have only n - 1 gaps.
    if (!alongOtherAxis && !rectChildren_.empty()) {
        totalMin -= spacing_;
        totalPreferred -= spacing_;
    }
    // Keeps preferred from falling below min, so the interpolation in SetChildrenAlongAxis never
    // divides by a negative range.
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis) {
    float size = SizeOn(rectTransform().rect().size(), axis);
    float alignment = AlignmentOnAxis(axis);
    bool alongOtherAxis = vertical_ != (axis == 1);
    float innerPadding = axis == 0 ? padding().horizontal() : padding().vertical();
    if (alongOtherAxis) {
        float inner = size - innerPadding;
        for (auto* child : rectChildren_) {
            float min, preferred, flexible;
            GetChildSizes(*child, axis, min, preferred, flexible);
            // With size 100 and 20 of padding, inner is 80. A child preferring 50 gets 50, or 80
            // if flexible; a min of 90 wins over both and runs into the padding.
            float required = engine::Mathf::Clamp(inner, min, flexible > 0 ? size : preferred);
            float start = GetStartOffset(axis, required);
            if (control_[axis]) {
                SetChildAlongAxis(*child, axis, start, required);
            } else {
                // An uncontrolled child keeps its size and is shifted within its cell: 50 in a
                // cell of 80 at alignment 0.5 moves by 15.
                float offsetInCell = (required - SizeOn(child->sizeDelta(), axis)) * alignment;
                SetChildAlongAxis(*child, axis, start + offsetInCell);
            }
        }
        return;
    }
    float pos = axis == 0 ? padding().left : padding().top;
    float itemFlexibleMultiplier = 0.0f;
    float surplus = size - totalPreferred_[axis];
    // Spare space goes to flexible children by weight, or, if none is flexible, the whole block is
    // aligned. GetStartOffset adds the padding again, so it is taken off the total first.
    if (surplus > 0) {
        if (totalFlexible_[axis] == 0)
            pos = GetStartOffset(axis, totalPreferred_[axis] - innerPadding);
        else if (totalFlexible_[axis] > 0)
            itemFlexibleMultiplier = surplus / totalFlexible_[axis];
    }
    // How far children grow from min to preferred: totals of 100 and 200 in a size of 150 give
    // 0.5. Equal totals skip the division and leave 0.
    float minMaxLerp = 0.0f;
    if (totalMin_[axis] != totalPreferred_[axis])
        minMaxLerp = engine::Mathf::Clamp01((size - totalMin_[axis]) /
                                            (totalPreferred_[axis] - totalMin_[axis]));
    for (auto* child : rectChildren_) {
        float min, preferred, flexible;
        GetChildSizes(*child, axis, min, preferred, flexible);
        float childSize = engine::Mathf::LerpUnclamped(min, preferred, minMaxLerp);
        // Example: width 300, padding 10 on each side, spacing 5, preferred 50 and 60, flexible 1
        // each. The preferred total is 135 and the surplus 165, so each child gains 82.5; they
        // start at 10 and 147.5, and the second ends at 290, where the right padding begins.
        childSize += flexible * itemFlexibleMultiplier;
        if (control_[axis]) {
            SetChildAlongAxis(*child, axis, pos, childSize);
        } else {
            float offsetInCell = (childSize - SizeOn(child->sizeDelta(), axis)) * alignment;
            SetChildAlongAxis(*child, axis, pos + offsetInCell);
        }
        pos += childSize + spacing_;
    }
}

}  // namespace zoo::ui
