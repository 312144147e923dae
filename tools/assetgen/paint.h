#pragma once

#include <functional>
#include <string_view>

#include "gfx/color.h"
#include "gfx/image.h"

namespace zoo::assetgen {

/// Anti-aliased shapes on an image, for placeholder art. Coordinates are pixels from the
/// image's top-left; every shape is sampled 4 x 4 times per pixel, so the output is the same on
/// every machine.
class Painter {
  public:
    explicit Painter(gfx::Image& image) : image_(image) {}

    /// Fills where inside(x, y) holds, blending `color` over what is there.
    void Fill(const std::function<bool(float, float)>& inside, gfx::Color color);
    void Circle(float cx, float cy, float r, gfx::Color color);
    void Ellipse(float cx, float cy, float rx, float ry, gfx::Color color);
    void RoundedRect(float x, float y, float w, float h, float radius, gfx::Color color);
    void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, gfx::Color color);
    /// Text centred on (cx, cy) in DejaVu Sans (bold) at a pixel size.
    void Text(std::string_view utf8, float cx, float cy, int pixelSize, gfx::Color color,
              bool bold = true);
    /// Blends a picture over the image with its top-left at (left, top).
    void Stamp(const gfx::Image& picture, int left, int top);

  private:
    void Blend(int x, int y, gfx::Color color, float coverage);
    gfx::Image& image_;
};

}  // namespace zoo::assetgen
