/*
 * Opens font faces by size, measures text and turns runs of text into white textures through
 * SDL_ttf. Metrics, MeasureWidth and RenderRun take their font from Get, which fills open_ on
 * first use. Failures are kept there as null, so a key that failed is not tried again until Clear.
 * RenderRun looks in its own cache of textures first.
 */
#include "gfx/font.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/resources.h"

namespace zoo::gfx {

int FontKey::ClampSize(float size) {
    // The negated comparison also catches NaN. So NaN and 0.4 give 1, 23.5 gives 24 and 9000 gives
    // 512.
    if (!(size >= 1.0f)) return 1;
    return static_cast<int>(std::lround(std::min(size, 512.0f)));
}

std::size_t Fonts::RunKeyHash::operator()(const RunKey& k) const {
    std::size_t h = std::hash<std::string>{}(k.text);
    // Packs size and style into one number without overlap: 32 pixels in bold is 32 * 4 + 2 = 130.
    std::size_t f = static_cast<std::size_t>(k.font.pixelSize) * 4u + (k.font.bold ? 2u : 0u) +
                    (k.font.italic ? 1u : 0u);
    return h ^ (f + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

Fonts& Fonts::Shared() {
    // Never destroyed: textures and fonts must not be freed after SDL has shut down at exit.
    static Fonts* fonts = new Fonts();
    return *fonts;
}

Fonts::Fonts() : folder_(engine::Resources::AssetsRoot() / "fonts") {}

void Fonts::SetFontFolder(std::filesystem::path folder) {
    // Open fonts and cached runs come from the old folder, so they are dropped before it changes.
    // The flags are reset so that a missing file is reported anew.
    Clear();
    folder_ = std::move(folder);
    reportedMissing_[0] = reportedMissing_[1] = false;
}

void Fonts::Clear() {
    runs_.Clear();
    for (auto& [key, font] : open_)
        if (font) TTF_CloseFont(font);
    open_.clear();
}

// open_ owns the returned font: callers must not close it or keep it past Clear or SetFontFolder.
TTF_Font* Fonts::Get(FontKey key) {
    key.pixelSize = std::clamp(key.pixelSize, 1, 512);
    if (auto it = open_.find(key); it != open_.end()) return it->second;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        engine::Log::Error("[Fonts] SDL_ttf cannot start: {}", TTF_GetError());
        return open_[key] = nullptr;
    }
    auto path = folder_ / (key.bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
    TTF_Font* font = TTF_OpenFont(path.string().c_str(), key.pixelSize);
    if (!font) {
        // One flag per face, not per size: a missing bold file asked for at ten sizes is logged
        // once.
        if (!reportedMissing_[key.bold ? 1 : 0])
            engine::Log::Error("[Fonts] Cannot open {}: {}", path.string(), TTF_GetError());
        reportedMissing_[key.bold ? 1 : 0] = true;
    } else {
        TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
        if (key.italic) TTF_SetFontStyle(font, TTF_STYLE_ITALIC);
    }
    return open_[key] = font;
}

FontMetrics Fonts::Metrics(FontKey key) {
    TTF_Font* font = Get(key);
    if (!font) return {};
    return {TTF_FontAscent(font), std::abs(TTF_FontDescent(font)), TTF_FontLineSkip(font)};
}

int Fonts::MeasureWidth(FontKey key, std::string_view utf8) {
    TTF_Font* font = Get(key);
    if (!font || utf8.empty()) return 0;
    // SDL_ttf reads up to a terminating zero, which a string_view does not promise.
    std::string text(utf8);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

std::shared_ptr<Texture> Fonts::RenderRun(FontKey key, std::string_view utf8) {
    if (utf8.empty()) return nullptr;
    RunKey runKey{key, std::string(utf8)};
    // A hit may hold a null texture: a run that failed to render is cached as well and not
    // retried. A missing font returns before the insert.
    if (auto* cached = runs_.Find(runKey)) return *cached;
    TTF_Font* font = Get(key);
    if (!font) return nullptr;
    SDL_Surface* rendered =
        TTF_RenderUTF8_Blended(font, runKey.text.c_str(), SDL_Color{255, 255, 255, 255});
    std::shared_ptr<Texture> texture;
    if (auto image = Image::FromSurface(rendered))
        texture = std::make_shared<Texture>(std::move(*image));
    if (rendered) SDL_FreeSurface(rendered);
    runs_.Insert(runKey, texture);
    return texture;
}

}  // namespace zoo::gfx
