#pragma once

#include <memory>

#include "gfx/sprite.h"
#include "ui/graphic.h"
#include "ui/layout_interfaces.h"

namespace zoo::ui {

/// A picture (a sprite) tinted by its colour, or a plain rectangle of that colour without one.
/// Filled images show only fillAmount of their width (Horizontal) or height (Vertical) from the
/// fill origin: a progress bar. As a layout element its preferred size is the sprite's size
/// (100 sprite pixels per unit make one canvas unit per pixel).
class Image : public Graphic, public ILayoutElement {
  public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Vertical };
    /// Horizontal: Start fills from the left, End from the right. Vertical: Start from the
    /// bottom, End from the top.
    enum class FillOrigin { Start = 0, End = 1 };

    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    FillOrigin fillOrigin = FillOrigin::Start;
    /// Draws the sprite at its aspect ratio, centred in the rectangle.
    bool preserveAspect = false;

    const std::shared_ptr<gfx::Sprite>& sprite() const { return sprite_; }
    void SetSprite(std::shared_ptr<gfx::Sprite> sprite);
    float fillAmount() const { return fillAmount_; }
    /// Clamped to 0..1.
    void SetFillAmount(float amount);

    float preferredWidth() const override;
    float preferredHeight() const override;

    void Populate(DrawList& list, const GraphicPlacement& placement) const override;

  private:
    std::shared_ptr<gfx::Sprite> sprite_;
    float fillAmount_ = 1.0f;
};

}  // namespace zoo::ui
