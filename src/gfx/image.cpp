/*
 * Converts between image files, SDL surfaces and the tightly packed RGBA pixels of an Image. Load
 * decodes a file and hands the surface to FromSurface, which copies it row by row. SavePng goes
 * the other way and wraps the pixels in a surface without copying them. Each function frees the
 * surfaces it creates.
 */
#include "gfx/image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>

#include "engine/log.h"

namespace zoo::gfx {

// Negative sizes become 0. pixels_ is sized from the clamped members, so it must stay declared
// after width_ and height_.
Image::Image(int width, int height, Rgba8 fill)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * height_, fill) {}

void Image::Fill(int x, int y, int w, int h, Rgba8 p) {
    int x0 = std::max(0, x), y0 = std::max(0, y);
    // The right and bottom edges are exclusive. In an image 10 wide, x = -2 and w = 5 give x0 = 0
    // and x1 = 3, which fills columns 0 to 2.
    int x1 = std::min(width_, x + w), y1 = std::min(height_, y + h);
    for (int row = y0; row < y1; ++row)
        std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(row) * width_ + x0,
                    std::max(0, x1 - x0), p);
}

std::optional<Image> Image::Load(const std::filesystem::path& path) {
    SDL_Surface* loaded = IMG_Load(path.string().c_str());
    if (!loaded) {
        engine::Log::Error("[Image] Cannot load {}: {}", path.string(), IMG_GetError());
        return std::nullopt;
    }
    auto image = FromSurface(loaded);
    SDL_FreeSurface(loaded);
    if (!image) engine::Log::Error("[Image] Cannot convert {}: {}", path.string(), SDL_GetError());
    return image;
}

std::optional<Image> Image::FromSurface(SDL_Surface* surface) {
    if (!surface) return std::nullopt;
    // RGBA32 means the bytes lie in the order r, g, b, a on any machine, which matches Rgba8.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) return std::nullopt;
    Image image(rgba->w, rgba->h);
    SDL_LockSurface(rgba);
    // A surface row may end in padding, so the source advances by pitch while the image advances
    // by exactly w * 4 bytes.
    for (int row = 0; row < rgba->h; ++row)
        std::memcpy(image.data() + static_cast<std::size_t>(row) * rgba->w * 4,
                    static_cast<const std::uint8_t*>(rgba->pixels) +
                        static_cast<std::size_t>(row) * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return image;
}

bool Image::SavePng(const std::filesystem::path& path) const {
    if (empty()) {
        engine::Log::Error("[Image] Cannot save an empty image to {}", path.string());
        return false;
    }
    // The error code keeps create_directories from throwing. It is not checked, since a folder
    // that could not be made shows up as a failed save.
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    // SDL only reads the pixels; the cast drops const for its signature.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(data()), width_, height_, 32, width_ * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        engine::Log::Error("[Image] Cannot wrap pixels for {}: {}", path.string(), SDL_GetError());
        return false;
    }
    bool ok = IMG_SavePNG(surface, path.string().c_str()) == 0;
    if (!ok) engine::Log::Error("[Image] Cannot save {}: {}", path.string(), IMG_GetError());
    // Frees just the wrapper; the pixels still belong to the Image.
    SDL_FreeSurface(surface);
    return ok;
}

}  // namespace zoo::gfx
