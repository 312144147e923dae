#pragma once

#include "gfx/rect.h"

namespace zoo::gfx {

/// The one place where the y-up screen space of the drawing interface, the camera and the
/// pointer meets SDL's y-down pixel rows. Both directions use the same mirror.
struct ScreenSpace {
    /// Height of the target in pixels.
    float height = 0.0f;

    /// A point's y in the other convention.
    constexpr float FlipY(float y) const { return height - y; }
    /// A rectangle's corner y in the other convention (bottom edge <-> top edge).
    constexpr Rect Flip(const Rect& r) const {
        return {r.x, height - r.y - r.height, r.width, r.height};
    }
};

}  // namespace zoo::gfx
