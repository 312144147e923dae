#pragma once

#include <algorithm>

#include "engine/vec.h"
#include "gfx/color.h"
#include "gfx/rect.h"
#include "gfx/text_layout.h"

namespace zoo::ui {

// The toolkit speaks the drawing layer's value types: screen space is y up, in pixels.
using engine::Vec2;
using gfx::Color;
using gfx::Rect;
using gfx::TextAnchor;

inline Vec2 MinOf(const Rect& r) {
    return {r.x, r.y};
}
inline Vec2 MaxOf(const Rect& r) {
    return {r.xMax(), r.yMax()};
}
/// The rectangle spanned by two corners in any order.
inline Rect RectBetween(Vec2 a, Vec2 b) {
    float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x, b.x) - x0, std::max(a.y, b.y) - y0};
}

/// 0, 0.5 or 1 from the left edge.
inline float HorizontalFraction(TextAnchor a) {
    return static_cast<float>(static_cast<int>(a) % 3) * 0.5f;
}
/// 0, 0.5 or 1 from the top edge.
inline float VerticalFractionFromTop(TextAnchor a) {
    return static_cast<float>(static_cast<int>(a) / 3) * 0.5f;
}

}  // namespace zoo::ui
