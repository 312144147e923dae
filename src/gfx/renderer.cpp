/*
 * Draws quads and laid-out text either through SDL or straight into the pixel memory of a software
 * target. Text and rectangles end in DrawQuad, which culls, tries DrawDirect and otherwise falls
 * back to SDL. Both paths share sdlPending_: SDL drawing sets it, and DirectTarget flushes SDL's
 * queue before pixels are written, so a new SDL draw call in this layer has to note itself too.
 * Clip rectangles are stacked in y-up screen space and converted to SDL's rows only when applied.
 */
#include "gfx/renderer.h"

#include <SDL.h>

#include <cmath>
#include <unordered_set>

#include "engine/log.h"
#include "gfx/font.h"
#include "gfx/soft_blit.h"

namespace zoo::gfx {

namespace {

// Ids of the renderers that exist now. The constructor adds one and the destructor removes it.
std::unordered_set<std::uint64_t>& LiveRenderers() {
    // Never destroyed: textures held by statics may ask during exit.
    static auto* live = new std::unordered_set<std::uint64_t>();
    return *live;
}

// Counts up from 1 and never hands out an id twice, so a texture that remembers a dead renderer's
// id cannot mistake a later renderer for it, as could happen with a reused address.
std::uint64_t NextRendererId() {
    static std::uint64_t next = 0;
    return ++next;
}

SDL_FRect ToSdl(const ScreenSpace& space, const Rect& r) {
    Rect f = space.Flip(r);
    return {f.x, f.y, f.width, f.height};
}

/// Whole pixels in SDL's rows, each edge rounded on its own so that adjacent rectangles share
/// their edges exactly.
soft::PixelRect ToPixels(const ScreenSpace& space, const Rect& r) {
    // With x 10.4 and width 10.4 the columns run from 10 to 21. Rounding the width on its own
    // would end at 20 and leave a gap before a neighbour that starts at 20.8.
    Rect f = space.Flip(r);
    return {static_cast<int>(std::lround(f.x)), static_cast<int>(std::lround(f.y)),
            static_cast<int>(std::lround(f.x + f.width)),
            static_cast<int>(std::lround(f.y + f.height))};
}

// Share of a line's spare width that goes to its left side.
float AnchorX(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperCenter:
        case TextAnchor::MiddleCenter:
        case TextAnchor::LowerCenter:
            return 0.5f;
        case TextAnchor::UpperRight:
        case TextAnchor::MiddleRight:
        case TextAnchor::LowerRight:
            return 1.0f;
        default:
            return 0.0f;
    }
}

// Share of the spare height that goes above the text, so the upper anchors give 0 although y runs
// up.
float AnchorY(TextAnchor a) {
    switch (a) {
        case TextAnchor::MiddleLeft:
        case TextAnchor::MiddleCenter:
        case TextAnchor::MiddleRight:
            return 0.5f;
        case TextAnchor::LowerLeft:
        case TextAnchor::LowerCenter:
        case TextAnchor::LowerRight:
            return 1.0f;
        default:
            return 0.0f;
    }
}

}  // namespace

Renderer::Renderer(SDL_Renderer* renderer, SDL_Surface* surface, SDL_Window* window)
    : renderer_(renderer),
      surface_(surface),
      window_(window),
      id_(NextRendererId()),
      white_(std::make_unique<Texture>(Image(1, 1, Rgba8{255, 255, 255, 255}))) {
    LiveRenderers().insert(id_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info;
    // A surface is enough to know the target is software; a window's renderer has to be asked, and
    // info is read only if that query succeeded.
    software_ = surface_ || (SDL_GetRendererInfo(renderer_, &info) == 0 &&
                             (info.flags & SDL_RENDERER_SOFTWARE) != 0);
}

Renderer::~Renderer() {
    // The order matters: the white texture goes while this id still counts as live and the SDL
    // renderer exists. The surface goes last because the SDL renderer draws into it. The window is
    // not destroyed here.
    white_.reset();
    LiveRenderers().erase(id_);
    SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

bool Renderer::IsLive(std::uint64_t id) {
    return LiveRenderers().count(id) != 0;
}

std::unique_ptr<Renderer> Renderer::CreateHeadless(int width, int height) {
    // A zero or negative size becomes one pixel.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
        0, std::max(1, width), std::max(1, height), 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        engine::Log::Error("[Renderer] Cannot make a {}x{} surface: {}", width, height,
                           SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        engine::Log::Error("[Renderer] Cannot make the software renderer: {}", SDL_GetError());
        // No Renderer owns the surface yet, so it has to be freed here.
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return std::unique_ptr<Renderer>(new Renderer(renderer, surface, nullptr));
}

std::unique_ptr<Renderer> Renderer::CreateForWindow(SDL_Window* window, const char* driver) {
    // -1 lets SDL choose the driver. It also stays -1 when no driver has the requested name, so an
    // unknown name falls back to SDL's choice instead of failing.
    int index = -1;
    if (driver) {
        for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
            SDL_RendererInfo info;
            if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcmp(info.name, driver) == 0)
                index = i;
        }
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, index, 0);
    if (!renderer) {
        engine::Log::Error("[Renderer] Cannot make a renderer for the window: {}", SDL_GetError());
        return nullptr;
    }
    return std::unique_ptr<Renderer>(new Renderer(renderer, nullptr, window));
}

bool Renderer::SetVSync(bool on) {
    return SDL_RenderSetVSync(renderer_, on ? 1 : 0) == 0;
}

// Asks SDL on each call, so a resize shows at once; 0 if the query fails.
int Renderer::width() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
}

int Renderer::height() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
}

void Renderer::ResetClip() {
    clips_.clear();
    ApplyClip();
}

void Renderer::BeginFrame() {
    ResetClip();
    drawCalls_ = 0;
}

void Renderer::Clear(Color color) {
    BeginFrame();
    Rgba8 c = Rgba8::From(color);
    if (auto target = DirectTarget()) {
        soft::Fill(target, {0, 0, target.width, target.height}, c, true);
        return;
    }
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
    NoteSdlDrawing();
}

// Fetches the window surface anew each time, because SDL invalidates it when the window is
// resized. The flush makes SDL's queued calls land before the pixels the caller is about to write;
// otherwise older drawing would cover newer.
soft::Target Renderer::DirectTarget() {
    if (!software_) return {};
    auto target = soft::Target::Of(surface_ ? surface_ : SDL_GetWindowSurface(window_));
    if (target && sdlPending_) {
        SDL_RenderFlush(renderer_);
        sdlPending_ = false;
    }
    return target;
}

// True means the quad is dealt with, even if nothing of it was visible; false sends DrawQuad on to
// SDL. Rotated and flipped quads always take the SDL way.
bool Renderer::DrawDirect(const Quad& q) {
    if (q.rotation != 0.0f || q.flipX || q.flipY) return false;
    auto target = DirectTarget();
    if (!target) return false;
    const ScreenSpace screen = space();
    soft::PixelRect dst = ToPixels(screen, q.rect);
    // Direct writes bypass SDL's clip rectangle, so the clip has to be applied here.
    soft::PixelRect area = soft::PixelRect::Intersect(dst, ToPixels(screen, clip()));
    if (area.Empty()) return true;
    Rgba8 tint = Rgba8::From(q.color);
    if (!q.texture) {
        soft::Fill(target, area, tint);
        return true;
    }
    const Texture& t = *q.texture;
    if (q.uv.width <= 0.0f || q.uv.height <= 0.0f || t.width() <= 0 || t.height() <= 0) return true;
    // The whole texture at the size that makes its uv part cover dst.
    int fullW = static_cast<int>(std::lround((dst.x1 - dst.x0) / q.uv.width));
    // For a dst 100 pixels wide showing a uv width of 0.25, the full texture is 400 wide, and a
    // uv.x of 0.5 starts at column 200 of it.
    int fullH = static_cast<int>(std::lround((dst.y1 - dst.y0) / q.uv.height));
    if (const Image* sized = fullW > 0 && fullH > 0 ? t.ResampledFor(fullW, fullH) : nullptr) {
        soft::Blit(target, area, *sized, static_cast<int>(std::lround(q.uv.x * fullW)),
                   static_cast<int>(std::lround(q.uv.y * fullH)), dst.x0, dst.y0, tint);
    } else {
        soft::BlitScaled(target, area, t.pixels(), q.uv.x * t.width(), q.uv.y * t.height(),
                         q.uv.width * t.width(), q.uv.height * t.height(), dst, tint);
    }
    return true;
}

void Renderer::DrawQuad(const Quad& quad) {
    if (quad.color.a <= 0.0f || quad.rect.Empty()) return;
    const Rect current = clip();
    bool rotated = quad.rotation != 0.0f;
    // A rotated quad can reach outside its rect, so only unrotated ones are culled by overlap. The
    // next check stops rotated ones when the clip is empty.
    if (!rotated && Rect::Intersect(quad.rect, current).Empty()) return;
    if (current.Empty()) return;
    ++drawCalls_;
    if (DrawDirect(quad)) return;
    const ScreenSpace screen = space();
    Rgba8 c = Rgba8::From(quad.color);
    NoteSdlDrawing();
    if (!quad.texture && !rotated) {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        SDL_FRect dst = ToSdl(screen, quad.rect);
        SDL_RenderFillRectF(renderer_, &dst);
        return;
    }
    // SDL's rectangle fill cannot rotate, so a rotated plain quad is drawn as the tinted white
    // pixel.
    const Texture* source = quad.texture ? quad.texture : white_.get();
    SDL_Texture* tex = source->Upload(renderer_, id_);
    if (!tex) return;
    // The modulation stays on the SDL texture between draws, so it is set each time.
    SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(tex, c.a);
    SDL_Rect src{static_cast<int>(std::lround(quad.uv.x * source->width())),
                 static_cast<int>(std::lround(quad.uv.y * source->height())),
                 static_cast<int>(std::lround(quad.uv.width * source->width())),
                 static_cast<int>(std::lround(quad.uv.height * source->height()))};
    if (src.w <= 0 || src.h <= 0) return;
    SDL_FRect dst = ToSdl(screen, quad.rect);
    if (!rotated && !quad.flipX && !quad.flipY) {
        SDL_RenderCopyF(renderer_, tex, &src, &dst);
        return;
    }
    engine::Vec2 pivot{quad.rect.x + quad.pivot.x * quad.rect.width,
                       quad.rect.y + quad.pivot.y * quad.rect.height};
    // SDL wants the pivot relative to the top-left of dst. On a target 1000 high, a rect at y 100
    // with height 50 and a centred pivot has its pivot at 125; flipped that is 875, less dst.y 850
    // gives 25.
    SDL_FPoint center{pivot.x - dst.x, screen.FlipY(pivot.y) - dst.y};
    int flip = (quad.flipX ? SDL_FLIP_HORIZONTAL : 0) | (quad.flipY ? SDL_FLIP_VERTICAL : 0);
    // SDL turns clockwise on its y-down rows, which is counter-clockwise on screen.
    SDL_RenderCopyExF(renderer_, tex, &src, &dst, -quad.rotation, &center,
                      static_cast<SDL_RendererFlip>(flip));
}

void Renderer::DrawText(const TextLayout& layout, const Rect& box, TextAnchor anchor, Color tint) {
    if (tint.a <= 0.0f) return;
    Fonts& fonts = Fonts::Shared();
    // A box from y 100 to 300 with a text 50 high and a middle anchor gives 300 - 150 * 0.5 = 225.
    // For a text taller than the box the spare height is negative and the block runs over the
    // edges.
    float top = box.yMax() - (box.height - layout.height) * AnchorY(anchor);
    float alignX = AnchorX(anchor);
    const Rect current = clip();
    for (const auto& line : layout.lines) {
        float lineTop = top - line.offset;
        if (lineTop - line.height > current.yMax() || lineTop < current.y) {
            if (lineTop < current.y) break;  // every later line is lower still
            continue;
        }
        float left = box.x + (box.width - line.width) * alignX;
        for (const auto& run : line.runs) {
            auto texture = fonts.RenderRun(run.font, run.text);
            if (!texture) continue;
            // Lowers runs with a smaller ascent so that all runs of a line share its baseline:
            // ascent 20 in a line of 30 starts 10 pixels lower.
            float runTop = lineTop - (line.ascent - run.ascent);
            Quad q;
            // Whole-pixel corners and the texture's own size let the run be copied without
            // scaling.
            q.rect = {std::round(left + run.x), std::round(runTop) - texture->height(),
                      static_cast<float>(texture->width()), static_cast<float>(texture->height())};
            q.color = run.color * tint;
            q.texture = texture.get();
            DrawQuad(q);
        }
    }
}

void Renderer::PushClip(const Rect& rect) {
    // Intersecting with the current clip means a nested one can only shrink the area. Rectangles
    // that do not meet leave an empty clip, under which nothing is drawn.
    clips_.push_back(Rect::Intersect(clip(), rect));
    ApplyClip();
}

void Renderer::PopClip() {
    // A pop without a push is harmless.
    if (!clips_.empty()) clips_.pop_back();
    ApplyClip();
}

Rect Renderer::clip() const {
    Rect whole{0, 0, static_cast<float>(width()), static_cast<float>(height())};
    return clips_.empty() ? whole : clips_.back();
}

void Renderer::ApplyClip() {
    if (clips_.empty()) {
        // nullptr switches SDL's clipping off.
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    soft::PixelRect p = ToPixels(space(), clips_.back());
    SDL_Rect r{p.x0, p.y0, std::max(0, p.x1 - p.x0), std::max(0, p.y1 - p.y0)};
    SDL_RenderSetClipRect(renderer_, &r);
}

Image Renderer::ReadPixels() const {
    // Four bytes a pixel, which the pitch below relies on. After a failed read the image is still
    // returned, with an error in the log.
    Image image(width(), height());
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, image.data(),
                             image.width() * 4) != 0)
        engine::Log::Error("[Renderer] Cannot read pixels: {}", SDL_GetError());
    return image;
}

void Renderer::Present() {
    if (!surface_) SDL_RenderPresent(renderer_);
}

}  // namespace zoo::gfx
