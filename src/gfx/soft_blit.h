#pragma once

#include <cstdint>

#include "gfx/image.h"

struct SDL_Surface;

namespace zoo::gfx::soft {

/// Integer pixel rectangle in a surface's rows (y down): [x0, x1) x [y0, y1).
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    static PixelRect Intersect(const PixelRect& a, const PixelRect& b);
};

/// A 32-bit surface drawn into directly: where each channel's byte sits in a pixel.
struct Target {
    std::uint8_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    int r = 0, g = 1, b = 2, a = 3;
    bool hasAlpha = true;

    /// The surface as a target; pixels null for formats this blitter does not write (it
    /// writes 32-bit RGBA and BGRA byte orders).
    static Target Of(SDL_Surface* surface);
    explicit operator bool() const { return pixels != nullptr; }
};

/// Straight-alpha "over" of one colour into the area (copies when it is opaque); with
/// `replace` the area takes the colour as it is, alpha included (clearing).
void Fill(const Target& target, PixelRect area, Rgba8 color, bool replace = false);

/// Draws `source` tinted with its top-left pixel (sx, sy) at target pixel (dx, dy), limited to
/// `area` of the target. Source pixels that are opaque under an opaque tint are copied;
/// transparent ones are skipped.
void Blit(const Target& target, PixelRect area, const Image& source, int sx, int sy, int dx, int dy,
          Rgba8 tint);

/// Draws the part of `source` at (sx, sy, sw, sh) (texels) stretched over the target pixels
/// `dst`, by nearest texel, limited to `area`.
void BlitScaled(const Target& target, PixelRect area, const Image& source, float sx, float sy,
                float sw, float sh, PixelRect dst, Rgba8 tint);

/// The image resampled to w x h with a box-filtered bilinear filter that weights colours by
/// their alpha, so transparent borders do not darken the edges.
Image Resample(const Image& source, int w, int h);

}  // namespace zoo::gfx::soft
