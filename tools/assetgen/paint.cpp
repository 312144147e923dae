/*
 * Rasterises shapes, text and pictures into an image by reducing each to a coverage value per
 * pixel. Shapes are predicates that Fill samples; Text and Stamp already have alpha per pixel and
 * skip it. Both routes end in Blend, which clips to the image and composites over what is there,
 * so later calls paint over earlier ones.
 */
#include "paint.h"

#include <algorithm>
#include <cmath>

#include "gfx/font.h"

namespace zoo::assetgen {

void Painter::Blend(int x, int y, gfx::Color color, float coverage) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height() || coverage <= 0) return;
    gfx::Rgba8 dst = image_.At(x, y);
    float a = color.a * coverage;
    float da = dst.a / 255.0f;
    float outA = a + da * (1 - a);
    auto mix = [&](float src, std::uint8_t d) {
        if (outA <= 0) return std::uint8_t{0};
        return gfx::Color::ToByte((src * a + d / 255.0f * da * (1 - a)) / outA);
    };
    image_.Set(
        x, y,
        {mix(color.r, dst.r), mix(color.g, dst.g), mix(color.b, dst.b), gfx::Color::ToByte(outA)});
}

// Tests 16 points per pixel at offsets 0.125, 0.375, 0.625 and 0.875; 8 hits give coverage 0.5.
// The whole image is scanned whatever the shape's size.
void Painter::Fill(const std::function<bool(float, float)>& inside, gfx::Color color) {
    constexpr int kSamples = 4;
    for (int y = 0; y < image_.height(); ++y)
        for (int x = 0; x < image_.width(); ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    hits += inside(x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples) ? 1 : 0;
            Blend(x, y, color, static_cast<float>(hits) / (kSamples * kSamples));
        }
}

void Painter::Circle(float cx, float cy, float r, gfx::Color color) {
    Ellipse(cx, cy, r, r, color);
}

void Painter::Ellipse(float cx, float cy, float rx, float ry, gfx::Color color) {
    Fill(
        [&](float x, float y) {
            float dx = (x - cx) / rx, dy = (y - cy) / ry;
            return dx * dx + dy * dy <= 1.0f;
        },
        color);
}

void Painter::RoundedRect(float x0, float y0, float w, float h, float radius, gfx::Color color) {
    Fill(
        [&](float x, float y) {
            if (x < x0 || y < y0 || x > x0 + w || y > y0 + h) return false;
            // Nearest point of the rectangle shrunk by the radius; only corners lie diagonally
            // from it. The radius must not exceed half of either side, or clamp's bounds cross.
            float nx = std::clamp(x, x0 + radius, x0 + w - radius);
            float ny = std::clamp(y, y0 + radius, y0 + h - radius);
            return (x - nx) * (x - nx) + (y - ny) * (y - ny) <= radius * radius;
        },
        color);
}

void Painter::Triangle(float x0, float y0, float x1, float y1, float x2, float y2,
                       gfx::Color color) {
    auto edge = [](float ax, float ay, float bx, float by, float px, float py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    Fill(
        [&](float x, float y) {
            float a = edge(x0, y0, x1, y1, x, y), b = edge(x1, y1, x2, y2, x, y),
                  c = edge(x2, y2, x0, y0, x, y);
            // Accepts all signs alike, so the corners may be given in either winding.
            return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
        },
        color);
}

void Painter::Text(std::string_view utf8, float cx, float cy, int pixelSize, gfx::Color color,
                   bool bold) {
    auto run = gfx::Fonts::Shared().RenderRun({bold, false, pixelSize}, utf8);
    if (!run) return;
    const gfx::Image& glyphs = run->pixels();
    int left = static_cast<int>(std::lround(cx - glyphs.width() / 2.0f));
    int top = static_cast<int>(std::lround(cy - glyphs.height() / 2.0f));
    for (int y = 0; y < glyphs.height(); ++y)
        for (int x = 0; x < glyphs.width(); ++x)
            Blend(left + x, top + y, color, glyphs.At(x, y).a / 255.0f);
}

void Painter::Stamp(const gfx::Image& picture, int left, int top) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            gfx::Rgba8 p = picture.At(x, y);
            // The picture's alpha goes in as coverage and the colour's alpha stays 1; using it in
            // both would apply it twice.
            Blend(left + x, top + y, {p.r / 255.0f, p.g / 255.0f, p.b / 255.0f, 1.0f},
                  p.a / 255.0f);
        }
}

}  // namespace zoo::assetgen
