/*
 * Derives a canvas scale from the screen size, and a canvas size by dividing the screen by that
 * scale, unless boxing fixes it at the reference resolution.
 */
#include "ui/canvas_scaler.h"

#include <algorithm>
#include <cmath>

namespace zoo::ui {

float CanvasScaler::ComputeScaleFactor(engine::Vec2 screen) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0)
        return 1.0f;
    if (boxToReference)
        return std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
    // Blending logarithms lets opposite changes cancel: width doubled and height halved give 1 and
    // -1, so t = 0.5 yields scale 1, not 1.25.
    float logWidth = std::log2(screen.x / referenceResolution.x);
    float logHeight = std::log2(screen.y / referenceResolution.y);
    float t = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::pow(2.0f, logWidth + (logHeight - logWidth) * t);
}

engine::Vec2 CanvasScaler::ComputeCanvasSize(engine::Vec2 screen) const {
    if (uiScaleMode == ScaleMode::ScaleWithScreenSize && boxToReference &&
        referenceResolution.x > 0 && referenceResolution.y > 0)
        return referenceResolution;
    return screen / ComputeScaleFactor(screen);
}

}  // namespace zoo::ui
