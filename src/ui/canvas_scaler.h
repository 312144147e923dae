#pragma once

#include "engine/component.h"
#include "engine/vec.h"
#include "gfx/screen.h"

namespace zoo::ui {

/// Sets its root canvas's scale factor from the screen size. ScaleWithScreenSize blends the
/// width and height ratios to the reference resolution geometrically: match 0 follows the
/// width, 1 the height. With `boxToReference` the canvas keeps the reference's shape instead.
class CanvasScaler : public engine::Component {
  public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    engine::Vec2 referenceResolution{static_cast<float>(gfx::Screen::referenceWidth),
                                     static_cast<float>(gfx::Screen::referenceHeight)};
    float matchWidthOrHeight = 0.0f;
    /// Used by ConstantPixelSize.
    float scaleFactor = 1.0f;
    /// Used by ScaleWithScreenSize: the canvas is the reference resolution itself, as large as
    /// fits the screen and centred on it, so a layout made for one shape holds in any window;
    /// the rest of the screen stays bare (bars at the sides or above and below).
    bool boxToReference = false;

    float ComputeScaleFactor(engine::Vec2 screenSize) const;
    /// The root canvas's size in canvas units.
    engine::Vec2 ComputeCanvasSize(engine::Vec2 screenSize) const;
};

}  // namespace zoo::ui
