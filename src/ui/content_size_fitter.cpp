/*
 * Resizes an object to its own minimum or preferred layout size. Mode changes, enabling, disabling
 * and dimension changes only mark the layout dirty; the resizing happens in Fit, when layout calls
 * SetLayoutHorizontal or SetLayoutVertical.
 */
#include "ui/content_size_fitter.h"

#include "ui/layout_rebuilder.h"
#include "ui/layout_utility.h"

namespace zoo::ui {

void ContentSizeFitter::SetHorizontalFit(FitMode mode) {
    // Setting the same mode again does not mark a clean layout dirty.
    if (fit_[0] == mode) return;
    fit_[0] = mode;
    SetDirty();
}

void ContentSizeFitter::SetVerticalFit(FitMode mode) {
    if (fit_[1] == mode) return;
    fit_[1] = mode;
    SetDirty();
}

void ContentSizeFitter::Fit(Axis axis) {
    FitMode mode = fit_[static_cast<int>(axis)];
    if (mode == FitMode::Unconstrained) return;
    auto* rt = GetComponent<RectTransform>();
    if (!rt) return;
    float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(*rt, axis)
                                          : LayoutUtility::GetPreferredSize(*rt, axis);
    rt->SetSizeWithCurrentAnchors(axis, size);
}

void ContentSizeFitter::SetDirty() {
    LayoutRebuilder::MarkLayoutForRebuild(*this);
}

void ContentSizeFitter::OnEnable() {
    SetDirty();
}
void ContentSizeFitter::OnDisable() {
    SetDirty();
}
void ContentSizeFitter::OnRectTransformDimensionsChange() {
    SetDirty();
}

}  // namespace zoo::ui
