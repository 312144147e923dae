/*
 * Turns a colour name or a hex code into a Color, giving nullopt for other text. One pair of
 * matching quotes is removed first, then a leading '#' decides between the name table and the
 * digits.
 */
#include "gfx/color.h"

#include <array>
#include <utility>

#include "engine/hex.h"

namespace zoo::gfx {

std::optional<Color> Color::Parse(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, Color>, 12> kNamed{{
        {"white", {1, 1, 1, 1}},
        {"black", {0, 0, 0, 1}},
        {"red", {1, 0, 0, 1}},
        {"green", {0, 1, 0, 1}},
        {"blue", {0, 0, 1, 1}},
        {"yellow", {1, 0.92f, 0.016f, 1}},
        {"orange", {1, 0.5f, 0, 1}},
        {"purple", {0.63f, 0.13f, 0.94f, 1}},
        {"grey", {0.5f, 0.5f, 0.5f, 1}},
        {"gray", {0.5f, 0.5f, 0.5f, 1}},
        {"cyan", {0, 1, 1, 1}},
        {"magenta", {1, 0, 1, 1}},
    }};
    // The length test stops a lone quote mark from counting as both opening and closing quote.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    if (text.empty()) return std::nullopt;
    if (text.front() != '#') {
        // Names must match exactly, including case: "Red" is not found.
        for (auto& [name, color] : kNamed)
            if (name == text) return color;
        return std::nullopt;
    }
    text.remove_prefix(1);
    std::array<int, 8> d{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The index is tested before the write, so a ninth digit is rejected without running past
        // the array.
        if (i >= d.size() || (d[i] = engine::HexDigitValue(text[i])) < 0) return std::nullopt;
    }
    auto byte = [&](int hi, int lo) { return static_cast<std::uint8_t>(hi * 16 + lo); };
    switch (text.size()) {
        case 3:
        case 4: {
            // Short forms double each digit: "#f80" becomes 255, 136, 0 with full alpha.
            std::uint8_t a = text.size() == 4 ? byte(d[3], d[3]) : 255;
            return FromBytes(byte(d[0], d[0]), byte(d[1], d[1]), byte(d[2], d[2]), a);
        }
        case 6:
        case 8: {
            std::uint8_t a = text.size() == 8 ? byte(d[6], d[7]) : 255;
            return FromBytes(byte(d[0], d[1]), byte(d[2], d[3]), byte(d[4], d[5]), a);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace zoo::gfx
