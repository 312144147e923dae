#pragma once

#include "engine/component.h"
#include "ui/layout_interfaces.h"
#include "ui/rect_transform.h"

namespace zoo::ui {

/// Sizes its own object to its layout size along each axis it fits (a list that grows with its
/// content, a label as wide as its text). Unconstrained leaves that axis alone.
class ContentSizeFitter : public engine::Component,
                          public ILayoutSelfController,
                          public IRectDimensionsListener {
  public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };

    FitMode horizontalFit() const { return fit_[0]; }
    FitMode verticalFit() const { return fit_[1]; }
    void SetHorizontalFit(FitMode mode);
    void SetVerticalFit(FitMode mode);

    void SetLayoutHorizontal() override { Fit(Axis::Horizontal); }
    void SetLayoutVertical() override { Fit(Axis::Vertical); }
    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;

  private:
    void Fit(Axis axis);
    void SetDirty();
    FitMode fit_[2] = {FitMode::Unconstrained, FitMode::Unconstrained};
};

}  // namespace zoo::ui
