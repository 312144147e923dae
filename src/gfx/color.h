#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zoo::gfx {

/// Linear RGBA in 0..1, as the engine's authored colours are written. Multiplication tints.
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    friend constexpr Color operator*(Color x, Color y) {
        return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
    }
    friend constexpr bool operator==(Color x, Color y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }

    /// 0..255 per channel, rounded and clamped.
    static std::uint8_t ToByte(float v) {
        return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
    static constexpr Color FromBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                     std::uint8_t a = 255) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    /// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" or one of the rich-text colour names
    /// ("white", "black", "red", ...). Anything else: empty.
    static std::optional<Color> Parse(std::string_view text);

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
};

}  // namespace zoo::gfx
