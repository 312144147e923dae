#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "gfx/image.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace zoo::gfx {

enum class FilterMode { Point, Bilinear };

/// An image that can be drawn. The pixels stay in memory, so a texture can be made (and
/// changed) before any renderer exists and in tests without one; each renderer uploads it on
/// first use and again after `Apply()`.
class Texture {
  public:
    explicit Texture(Image pixels, FilterMode filter = FilterMode::Bilinear);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    /// A texture of one colour.
    static std::shared_ptr<Texture> Create(int width, int height, Color fill = Color::white());
    /// Loads a PNG (or another format SDL2_image reads). Failure: error log, nullptr.
    static std::shared_ptr<Texture> Load(const std::filesystem::path& path);

    int width() const { return pixels_.width(); }
    int height() const { return pixels_.height(); }
    FilterMode filter() const { return filter_; }
    void SetFilter(FilterMode filter);

    const Image& pixels() const { return pixels_; }
    /// Write access to the pixels; call Apply() afterwards so renderers upload them again.
    Image& mutablePixels() { return pixels_; }
    void Apply() { ++version_; }
    /// Tells this texture's pixels apart from any other's: its own number, never reused, and
    /// the count of its changes.
    std::uint64_t uid() const { return uid_; }
    std::uint64_t version() const { return version_; }

    /// The pixels at w x h, for drawing in software without scaling: the pixels themselves at
    /// their own size; a resampled copy once that size has been asked for a few times (the
    /// last sizes are kept until the pixels change); nullptr before that, when the caller
    /// scales by nearest texel (sizes that change every frame are never resampled).
    const Image* ResampledFor(int w, int h) const;
    /// The resampled copy at w x h if there is one, without counting a use.
    const Image* SettledFor(int w, int h) const;

    /// Renderer-internal: this texture on that renderer, uploaded when missing or stale.
    SDL_Texture* Upload(SDL_Renderer* renderer, std::uint64_t rendererId) const;

  private:
    void Release() const;

    Image pixels_;
    FilterMode filter_;
    std::uint64_t uid_;
    std::uint64_t version_ = 1;
    // The uploaded copy is a cache of the pixels, so drawing a const texture may refresh it.
    mutable SDL_Texture* uploaded_ = nullptr;
    mutable std::uint64_t uploadedRenderer_ = 0;
    mutable std::uint64_t uploadedVersion_ = 0;
    struct Scaled {
        int w, h;
        std::uint64_t version;
        int uses;
        Image image;  // empty until the size has settled
    };
    mutable std::vector<Scaled> scaled_;  // most recent first
};

}  // namespace zoo::gfx
