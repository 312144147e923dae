#pragma once

#include "ui/graphic.h"
#include "ui/layout_interfaces.h"

namespace zoo::ui {

/// A tinted rectangle (a picture once the drawing layer provides one). Filled images show
/// only fillAmount of their width (Horizontal) or height (Vertical), from the fill origin: a
/// progress bar.
class Image : public Graphic, public ILayoutElement {
  public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Vertical };
    /// Horizontal: 0 fills from the left, 1 from the right. Vertical: 0 from the bottom, 1 from
    /// the top.
    enum class FillOrigin { Start = 0, End = 1 };

    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    FillOrigin fillOrigin = FillOrigin::Start;

    float fillAmount() const { return fillAmount_; }
    /// Clamped to 0..1.
    void SetFillAmount(float amount);

    void Populate(DrawList& list, const GraphicPlacement& placement) const override;

  private:
    float fillAmount_ = 1.0f;
};

}  // namespace zoo::ui
