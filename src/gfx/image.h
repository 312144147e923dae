#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "gfx/color.h"

struct SDL_Surface;

namespace zoo::gfx {

/// One 8-bit RGBA pixel.
struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend constexpr bool operator==(Rgba8 x, Rgba8 y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
    static Rgba8 From(Color c) {
        return {Color::ToByte(c.r), Color::ToByte(c.g), Color::ToByte(c.b), Color::ToByte(c.a)};
    }
};

/// Pixels in memory: RGBA, 8 bits a channel, rows from the top as in an image file. Used for
/// textures made at run time, loaded PNGs and screenshots.
class Image {
  public:
    Image() = default;
    Image(int width, int height, Rgba8 fill = {});

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }
    /// Row-major, `width() * 4` bytes a row.
    std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(pixels_.data()); }
    const std::uint8_t* data() const {
        return reinterpret_cast<const std::uint8_t*>(pixels_.data());
    }

    /// (x, y) from the top-left; callers keep inside the image.
    Rgba8 At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    void Set(int x, int y, Rgba8 p) { pixels_[static_cast<std::size_t>(y) * width_ + x] = p; }
    /// Fills the part of the rectangle (top-left x, y) that lies inside the image.
    void Fill(int x, int y, int w, int h, Rgba8 p);

    /// Any format SDL2_image reads (PNG above all). Missing or unreadable: error log, empty.
    static std::optional<Image> Load(const std::filesystem::path& path);
    /// A copy of an SDL surface of any format (the surface is left as it was). Failure: empty.
    static std::optional<Image> FromSurface(SDL_Surface* surface);
    /// Writes a PNG; creates missing parent folders. Failure: error log, false.
    bool SavePng(const std::filesystem::path& path) const;

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgba8> pixels_;
};

}  // namespace zoo::gfx
