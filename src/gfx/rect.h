#pragma once

#include <algorithm>

#include "engine/vec.h"

namespace zoo::gfx {

/// An axis-aligned rectangle. In screen space (everything the drawing interface takes) x runs
/// right and y runs up from the bottom-left corner of the target, in pixels; (x, y) is the
/// bottom-left corner. In texture space (sprite rects, uv) y runs down from the image's top row,
/// as in the image file.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}

    constexpr float xMin() const { return x; }
    constexpr float yMin() const { return y; }
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    constexpr engine::Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    constexpr engine::Vec2 size() const { return {width, height}; }
    constexpr bool Empty() const { return width <= 0.0f || height <= 0.0f; }
    constexpr bool Contains(engine::Vec2 p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    friend constexpr bool operator==(const Rect& a, const Rect& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
    /// The overlap of both; empty (zero size) when they do not meet.
    static Rect Intersect(const Rect& a, const Rect& b) {
        float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
        float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
        return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
};

}  // namespace zoo::gfx
