/*
 * Keeps an image in memory and derives two caches from it: one SDL texture, for one renderer at a
 * time, and resized copies for software drawing. Both are matched against a version counter, so
 * code that writes the pixels must call Apply before the next draw, or the old copies stay in use.
 * The caches change inside const methods without locking.
 */
#include "gfx/texture.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "engine/log.h"
#include "gfx/renderer.h"
#include "gfx/soft_blit.h"

namespace zoo::gfx {

namespace {
// Numbers start at 1, so no texture matches the default textureUid of 0 in a recorded command.
std::uint64_t NextTextureUid() {
    static std::uint64_t next = 0;
    return ++next;
}
}  // namespace

Texture::Texture(Image pixels, FilterMode filter)
    : pixels_(std::move(pixels)), filter_(filter), uid_(NextTextureUid()) {}

Texture::~Texture() {
    Release();
}

std::shared_ptr<Texture> Texture::Create(int width, int height, Color fill) {
    return std::make_shared<Texture>(Image(width, height, Rgba8::From(fill)));
}

std::shared_ptr<Texture> Texture::Load(const std::filesystem::path& path) {
    auto image = Image::Load(path);
    if (!image) return nullptr;
    return std::make_shared<Texture>(std::move(*image));
}

void Texture::SetFilter(FilterMode filter) {
    if (filter_ == filter) return;
    filter_ = filter;
    // The new version makes the next Upload set the scale mode; it also retires the resized
    // copies.
    Apply();
}

// Use the returned pointer before the next call, which may reorder or drop entries.
const Image* Texture::ResampledFor(int w, int h) const {
    if (w == width() && h == height()) return &pixels_;
    constexpr int kSettledUses = 3;
    constexpr std::size_t kKept = 16;
    auto it = std::find_if(scaled_.begin(), scaled_.end(), [&](const Scaled& s) {
        return s.w == w && s.h == h && s.version == version_;
    });
    if (it == scaled_.end()) {
        // The least recently used size goes first; entries of older versions no longer match and
        // drift here too.
        if (scaled_.size() >= kKept) scaled_.pop_back();
        scaled_.insert(scaled_.begin(), Scaled{w, h, version_, 0, Image()});
        it = scaled_.begin();
    } else {
        std::rotate(scaled_.begin(), it, it + 1);
        it = scaled_.begin();
    }
    // A new entry starts at 0 uses, so calls one and two give nullptr and the third resamples.
    if (++it->uses >= kSettledUses && it->image.empty()) it->image = soft::Resample(pixels_, w, h);
    return it->image.empty() ? nullptr : &it->image;
}

const Image* Texture::SettledFor(int w, int h) const {
    if (w == width() && h == height()) return &pixels_;
    for (const Scaled& s : scaled_)
        if (s.w == w && s.h == h && s.version == version_ && !s.image.empty()) return &s.image;
    return nullptr;
}

void Texture::Release() const {
    // A destroyed renderer has already freed every texture it made.
    if (uploaded_ && Renderer::IsLive(uploadedRenderer_)) SDL_DestroyTexture(uploaded_);
    uploaded_ = nullptr;
    uploadedRenderer_ = 0;
}

SDL_Texture* Texture::Upload(SDL_Renderer* renderer, std::uint64_t rendererId) const {
    if (pixels_.empty()) return nullptr;
    if (uploaded_ && uploadedRenderer_ == rendererId && uploadedVersion_ == version_)
        return uploaded_;
    // An upload for this renderer is reused when only the pixels changed; another size or renderer
    // needs a new texture.
    bool sameSize = false;
    if (uploaded_ && uploadedRenderer_ == rendererId) {
        int w = 0, h = 0;
        SDL_QueryTexture(uploaded_, nullptr, nullptr, &w, &h);
        sameSize = w == width() && h == height();
    }
    if (!sameSize) {
        Release();
        uploaded_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                      width(), height());
        if (!uploaded_) {
            engine::Log::Error("[Texture] Cannot create a {}x{} texture: {}", width(), height(),
                               SDL_GetError());
            return nullptr;
        }
        SDL_SetTextureBlendMode(uploaded_, SDL_BLENDMODE_BLEND);
        uploadedRenderer_ = rendererId;
    }
    SDL_SetTextureScaleMode(
        uploaded_, filter_ == FilterMode::Point ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_UpdateTexture(uploaded_, nullptr, pixels_.data(), width() * 4);
    uploadedVersion_ = version_;
    return uploaded_;
}

}  // namespace zoo::gfx
