#pragma once

#include "engine/component.h"
#include "engine/vec.h"

namespace zoo::ui {

/// Sets its root canvas's scale factor from the screen size. ScaleWithScreenSize blends the
/// width and height ratios to the reference resolution geometrically: match 0 follows the
/// width, 1 the height.
class CanvasScaler : public engine::Component {
  public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    engine::Vec2 referenceResolution{1080.0f, 1920.0f};
    float matchWidthOrHeight = 0.0f;
    /// Used by ConstantPixelSize.
    float scaleFactor = 1.0f;

    float ComputeScaleFactor(engine::Vec2 screenSize) const;
};

}  // namespace zoo::ui
