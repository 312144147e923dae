/*
 * Draws quads, text and clears through SDL, or straight into the pixels of a surface when SDL
 * renders on the CPU. Between BeginRecording and EndRecording, draws become commands instead of
 * pixels; EndRecording compares them with the last recorded frame and replays those that touch a
 * changed area. Outside a recording, draws happen at once and force the next recorded frame to be
 * drawn whole. Clips form a stack whose top limits both paths. Present then shows the whole frame
 * or just the areas EndRecording left for it.
 */
#include "gfx/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <unordered_set>

#include "engine/log.h"
#include "gfx/font.h"
#include "gfx/soft_blit.h"

namespace zoo::gfx {

namespace {

// Ids of the renderers that exist now. The constructor adds one and the destructor removes it, so
// IsLive can answer without touching a renderer that may be gone.
std::unordered_set<std::uint64_t>& LiveRenderers() {
    // Never destroyed: textures held by statics may ask during exit.
    static auto* live = new std::unordered_set<std::uint64_t>();
    return *live;
}

// Ids start at 1 and count up, so unlike an address an id is not taken over by a later renderer.
std::uint64_t NextRendererId() {
    static std::uint64_t next = 0;
    return ++next;
}

// Keeps fractions of a pixel, unlike ToPixels; just the y axis is turned over.
SDL_FRect ToSdl(const ScreenSpace& space, const Rect& r) {
    Rect f = space.Flip(r);
    return {f.x, f.y, f.width, f.height};
}

/// Whole pixels in SDL's rows, each edge rounded on its own so that adjacent rectangles share
/// their edges exactly.
soft::PixelRect ToPixels(const ScreenSpace& space, const Rect& r) {
    // Rounding the width by itself could leave gaps or overlaps: x 0.4 and width 10.2 give the
    // edges 0 and 11, and a neighbour that starts at 10.6 starts at pixel 11 too.
    Rect f = space.Flip(r);
    return {static_cast<int>(std::lround(f.x)), static_cast<int>(std::lround(f.y)),
            static_cast<int>(std::lround(f.x + f.width)),
            static_cast<int>(std::lround(f.y + f.height))};
}

// The share of the spare width that goes to the left of a line: 0 left, 0.5 centre, 1 right.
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

// The share of the spare height that goes above the text, so it counts from the top although
// screen y runs up: 0 upper, 0.5 middle, 1 lower.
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

// Takes ownership of `renderer` and `surface`, which the destructor frees; `window` stays the
// caller's. A surface is given for headless drawing, a window otherwise.
Renderer::Renderer(SDL_Renderer* renderer, SDL_Surface* surface, SDL_Window* window)
    : renderer_(renderer),
      surface_(surface),
      window_(window),
      id_(NextRendererId()),
      white_(std::make_unique<Texture>(Image(1, 1, Rgba8{255, 255, 255, 255}))) {
    LiveRenderers().insert(id_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info;
    // `info` is read only after the query succeeded. This flag opens the direct pixel path in
    // DirectTarget.
    software_ = surface_ || (SDL_GetRendererInfo(renderer_, &info) == 0 &&
                             (info.flags & SDL_RENDERER_SOFTWARE) != 0);
}

// The order matters: the white texture goes while this renderer still counts as live, and the SDL
// renderer goes before the surface it draws into.
Renderer::~Renderer() {
    white_.reset();
    LiveRenderers().erase(id_);
    SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

bool Renderer::IsLive(std::uint64_t id) {
    return LiveRenderers().count(id) != 0;
}

// Sizes below 1 are raised to 1. Until the Renderer is built nobody else owns the surface, so the
// failure path frees it here.
std::unique_ptr<Renderer> Renderer::CreateHeadless(int width, int height) {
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
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return std::unique_ptr<Renderer>(new Renderer(renderer, surface, nullptr));
}

bool Renderer::IsHardware(std::string_view driverName, bool softwareFlag,
                          std::string_view glRenderer) {
    if (softwareFlag || driverName == "software") return false;
    // A test for the start of the name, so "opengles2" goes on to the check below as well as
    // "opengl". Other drivers without the software flag count as hardware.
    if (driverName.rfind("opengl", 0) != 0) return true;  // Direct3D, Metal, Vulkan
    // Mesa's rasterisers on the CPU name themselves.
    std::string lower(glRenderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view cpu : {"llvmpipe", "softpipe", "software rasterizer", "swrast", "swr "})
        if (lower.find(cpu) != std::string::npos) return false;
    return true;
}

namespace {

// Gives -1 for an unknown name, which SDL_CreateRenderer takes as leave to pick a driver itself.
int DriverIndex(const char* driver) {
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcmp(info.name, driver) == 0) return i;
    }
    return -1;
}

/// What an OpenGL renderer's context says it draws with (its context is current once made).
std::string GlRendererName() {
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    // The function is looked up at run time. When it is missing or returns null, the empty name
    // matches no CPU rasteriser, and IsHardware then counts the OpenGL driver as a GPU.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
    return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

}  // namespace

std::unique_ptr<Renderer> Renderer::CreateForWindow(SDL_Window* window, const char* driver) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, driver ? DriverIndex(driver) : -1, 0);
    SDL_RendererInfo info;
    // A driver the caller named is kept as it is; the GPU check applies just to SDL's own choice.
    if (renderer && !driver && SDL_GetRendererInfo(renderer, &info) == 0) {
        const std::string gl =
            std::string_view(info.name).rfind("opengl", 0) == 0 ? GlRendererName() : "";
        if (!IsHardware(info.name, (info.flags & SDL_RENDERER_SOFTWARE) != 0, gl)) {
            // Without a GPU, drawing in this layer onto the window's own surface costs a fifth of
            // what a CPU rasteriser behind OpenGL does, and so does presenting that surface
            // straight to the window system instead of through OpenGL again.
            engine::Log::Info("[Renderer] No GPU behind '{}' ({}): drawing in software", info.name,
                              gl.empty() ? "software" : gl);
            // SDL allows one renderer per window, so the first must go before the software one is
            // made. The hint is set in between because SDL reads it when it creates the window's
            // surface.
            SDL_DestroyRenderer(renderer);
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            renderer = SDL_CreateRenderer(window, DriverIndex("software"), SDL_RENDERER_SOFTWARE);
        }
    }
    if (!renderer) {
        engine::Log::Error("[Renderer] Cannot make a renderer for the window: {}", SDL_GetError());
        return nullptr;
    }
    return std::unique_ptr<Renderer>(new Renderer(renderer, nullptr, window));
}

bool Renderer::SetVSync(bool on) {
    return SDL_RenderSetVSync(renderer_, on ? 1 : 0) == 0;
}

// Asked of SDL at each call, so a resized window is noticed at once; 0 if the query fails.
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

// Drops the clip stack first, so the clear covers the whole target. In a recording it is one more
// command, in order with the quads.
void Renderer::Clear(Color color) {
    BeginFrame();
    if (recording_) {
        Command clear;
        clear.clear = true;
        clear.quad.color = color;
        clear.clip = clear.bounds = clip();
        frame_.push_back(std::move(clear));
        return;
    }
    // The screen no longer matches the last recorded frame, so the next EndRecording must redraw
    // everything.
    drawnOutside_ = true;
    ClearNow(color, clip());
}

// The direct fill keeps to `area`, which lets EndRecording clear one changed part and leave the
// rest of the pixels standing.
void Renderer::ClearNow(Color color, const Rect& area) {
    Rgba8 c = Rgba8::From(color);
    if (auto target = DirectTarget()) {
        soft::Fill(target,
                   soft::PixelRect::Intersect({0, 0, target.width, target.height},
                                              ToPixels(space(), area)),
                   c, true);
        return;
    }
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
    NoteSdlDrawing();
}

soft::Target Renderer::DirectTarget() {
    if (!software_) return {};
    // The window surface is fetched for each use, since SDL replaces it when the window is
    // resized.
    auto target = soft::Target::Of(surface_ ? surface_ : SDL_GetWindowSurface(window_));
    // SDL batches its drawing. Earlier SDL draws are flushed before pixels are written directly,
    // or they would land on top of what comes after them.
    if (target && sdlPending_) {
        SDL_RenderFlush(renderer_);
        sdlPending_ = false;
    }
    return target;
}

// True means the quad is dealt with, even if nothing was visible. False sends the caller to the
// SDL path: the quad is turned or flipped, or there are no pixels to write to.
bool Renderer::DrawDirect(const Quad& q, const Rect& clip, Resample resample) {
    if (q.rotation != 0.0f || q.flipX || q.flipY) return false;
    auto target = DirectTarget();
    if (!target) return false;
    const ScreenSpace screen = space();
    soft::PixelRect dst = ToPixels(screen, q.rect);
    // `area` is the visible part, while `dst` stays unclipped: its corner is where the source
    // starts, so a quad cut off at the left shows its right part and doesn't shift.
    soft::PixelRect area = soft::PixelRect::Intersect(dst, ToPixels(screen, clip));
    if (area.Empty()) return true;
    Rgba8 tint = Rgba8::From(q.color);
    if (!q.texture) {
        soft::Fill(target, area, tint);
        return true;
    }
    const Texture& t = *q.texture;
    if (q.uv.width <= 0.0f || q.uv.height <= 0.0f || t.width() <= 0 || t.height() <= 0) return true;
    int fullW = 0, fullH = 0;
    if (const Image* sized = Resampled(q, resample, fullW, fullH)) {
        // The uv origin is scaled to the resized image: uv.x 0.5 in one 200 pixels wide starts at
        // column 100.
        soft::Blit(target, area, *sized, static_cast<int>(std::lround(q.uv.x * fullW)),
                   static_cast<int>(std::lround(q.uv.y * fullH)), dst.x0, dst.y0, tint);
    } else {
        soft::BlitScaled(target, area, t.pixels(), q.uv.x * t.width(), q.uv.y * t.height(),
                         q.uv.width * t.width(), q.uv.height * t.height(), dst, tint);
    }
    return true;
}

const Image* Renderer::Resampled(const Quad& q, Resample resample, int& fullW, int& fullH) const {
    if (q.texture == nullptr || q.uv.width <= 0.0f || q.uv.height <= 0.0f) return nullptr;
    // The whole texture at the size that makes its uv part cover the quad's pixels.
    const soft::PixelRect dst = ToPixels(space(), q.rect);
    // A quad 50 pixels wide that shows a uv width of 0.25 needs the whole texture 200 pixels wide.
    // The sizes are set before the Nearest check, but they are meaningful to the caller just when
    // an image is returned.
    fullW = static_cast<int>(std::lround((dst.x1 - dst.x0) / q.uv.width));
    fullH = static_cast<int>(std::lround((dst.y1 - dst.y0) / q.uv.height));
    if (fullW <= 0 || fullH <= 0 || resample == Resample::Nearest) return nullptr;
    // Record asks with Count, once for a submitted quad. The replay asks with Settled, because one
    // command can be drawn again for several changed areas.
    return resample == Resample::Count ? q.texture->ResampledFor(fullW, fullH)
                                       : q.texture->SettledFor(fullW, fullH);
}

void Renderer::DrawQuad(const Quad& quad) {
    // Nothing here holds on to the texture, so the caller must keep it alive until EndRecording
    // has replayed the quad.
    if (recording_) return Record(quad, nullptr);
    if (quad.color.a <= 0.0f || quad.rect.Empty()) return;
    const Rect current = clip();
    if (current.Empty()) return;
    // A turned quad isn't skipped by its rect, since its corners can reach into the clip from
    // outside.
    if (quad.rotation == 0.0f && Rect::Intersect(quad.rect, current).Empty()) return;
    ++drawCalls_;
    drawnOutside_ = true;
    DrawNow(quad, current);
}

void Renderer::DrawNow(const Quad& quad, const Rect& clip, Resample resample) {
    if (DrawDirect(quad, clip, resample)) return;
    SetSdlClip(clip);
    const ScreenSpace screen = space();
    Rgba8 c = Rgba8::From(quad.color);
    bool rotated = quad.rotation != 0.0f;
    NoteSdlDrawing();
    if (!quad.texture && !rotated) {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        SDL_FRect dst = ToSdl(screen, quad.rect);
        SDL_RenderFillRectF(renderer_, &dst);
        return;
    }
    // SDL's rectangle fill can't be turned, so a rotated quad without a texture is drawn as the
    // white pixel, tinted.
    const Texture* source = quad.texture ? quad.texture : white_.get();
    SDL_Texture* tex = source->Upload(renderer_, id_);
    if (!tex) return;
    // The tint stays on the SDL texture after the draw, so it is set again for each quad that
    // shares the texture.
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
    // SDL wants the centre relative to the top-left corner, with y down. In a rect 40 high with
    // pivot.y 0.25 the pivot lies 10 above the bottom, so the centre is at 30.
    SDL_FPoint center{pivot.x - dst.x, screen.FlipY(pivot.y) - dst.y};
    int flip = (quad.flipX ? SDL_FLIP_HORIZONTAL : 0) | (quad.flipY ? SDL_FLIP_VERTICAL : 0);
    // SDL turns clockwise on its y-down rows, which is counter-clockwise on screen.
    SDL_RenderCopyExF(renderer_, tex, &src, &dst, -quad.rotation, &center,
                      static_cast<SDL_RendererFlip>(flip));
}

void Renderer::DrawText(const TextLayout& layout, const Rect& box, TextAnchor anchor, Color tint) {
    if (tint.a <= 0.0f) return;
    Fonts& fonts = Fonts::Shared();
    // A layout 40 high in a box 100 high leaves 60 spare; the middle anchor puts the text's top 30
    // below the box's top.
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
            // Runs of different sizes share one baseline: with a line ascent of 30, a run whose
            // ascent is 20 starts 10 pixels lower.
            float runTop = lineTop - (line.ascent - run.ascent);
            Quad q;
            // The run is drawn at its texture's own size on whole pixels, so glyphs aren't
            // rescaled or smeared between pixels.
            q.rect = {std::round(left + run.x), std::round(runTop) - texture->height(),
                      static_cast<float>(texture->width()), static_cast<float>(texture->height())};
            q.color = run.color * tint;
            q.texture = texture.get();
            DrawRun(q, std::move(texture));
        }
    }
}

// The run cache may evict a texture before the replay, so a recorded command shares ownership of
// it. For a draw made at once, the caller's pointer lasts long enough.
void Renderer::DrawRun(const Quad& quad, std::shared_ptr<const Texture> texture) {
    if (recording_) return Record(quad, std::move(texture));
    DrawQuad(quad);
}

void Renderer::Record(const Quad& quad, std::shared_ptr<const Texture> keep) {
    if (quad.color.a <= 0.0f || quad.rect.Empty()) return;
    const Rect current = clip();
    if (current.Empty()) return;
    // The pixels it can touch: its rect turned about the pivot, out to whole pixels and one
    // more for the rounding of its edges, within the clip.
    Rect reach = quad.rect;
    if (quad.rotation != 0.0f) {
        const float radians = quad.rotation * 3.14159265f / 180.0f;
        const float c = std::cos(radians), s = std::sin(radians);
        const engine::Vec2 pivot{quad.rect.x + quad.pivot.x * quad.rect.width,
                                 quad.rect.y + quad.pivot.y * quad.rect.height};
        float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (engine::Vec2 corner :
             {engine::Vec2{quad.rect.x, quad.rect.y}, engine::Vec2{quad.rect.xMax(), quad.rect.y},
              engine::Vec2{quad.rect.x, quad.rect.yMax()},
              engine::Vec2{quad.rect.xMax(), quad.rect.yMax()}}) {
            const engine::Vec2 d = corner - pivot;
            // A counter-clockwise turn with y up, the same direction in which DrawNow turns the
            // quad. A 10 by 10 square turned 45 degrees about its centre reaches about 14.1 pixels
            // across.
            const float x = pivot.x + d.x * c - d.y * s, y = pivot.y + d.x * s + d.y * c;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        reach = {x0, y0, x1 - x0, y1 - y0};
    }
    // Edges at 2.3 and 7.6 become 1 and 9.
    const float x0 = std::floor(reach.x) - 1.0f, y0 = std::floor(reach.y) - 1.0f;
    reach = {x0, y0, std::ceil(reach.xMax()) + 1.0f - x0, std::ceil(reach.yMax()) + 1.0f - y0};
    Command command;
    command.bounds = Rect::Intersect(reach, current);
    if (command.bounds.Empty()) return;
    ++drawCalls_;
    command.quad = quad;
    command.clip = current;
    if (quad.texture != nullptr) {
        // Compared in place of the pointer: an address can be reused by another texture, and the
        // version shows that the pixels of the same one changed.
        command.textureUid = quad.texture->uid();
        command.textureVersion = quad.texture->version();
        // A texture shown at a steady size is resampled once it has settled: the quad is then
        // drawn again, sharper, though nothing else about it changed.
        int w = 0, h = 0;
        if (software_ && quad.rotation == 0.0f && !quad.flipX && !quad.flipY)
            command.resampled = Resampled(quad, Resample::Count, w, h) != nullptr;
    }
    command.keep = std::move(keep);
    frame_.push_back(std::move(command));
}

// `bounds` follows from the fields compared here, so it needs no test of its own. The texture
// pointer must not be followed, as a texture of the last frame may already be destroyed.
bool Renderer::Command::SameAs(const Command& other) const {
    const Quad& a = quad;
    const Quad& b = other.quad;
    return clear == other.clear && clip == other.clip && a.rect == b.rect && a.color == b.color &&
           textureUid == other.textureUid && textureVersion == other.textureVersion &&
           a.uv == b.uv && a.rotation == b.rotation && a.pivot == b.pivot && a.flipX == b.flipX &&
           a.flipY == b.flipY && resampled == other.resampled;
}

void Renderer::BeginRecording() {
    // Set before ResetClip, so that ApplyClip leaves SDL's clip alone. The last frame is kept for
    // the comparison.
    recording_ = true;
    frame_.clear();
    ResetClip();
}

std::vector<Rect> Renderer::ChangedAreas() const {
    // The two frames aligned in order: a draw missing from one side (an object that came or
    // went) is found a few places on, so the draws after it still count as the same.
    constexpr size_t kLookAhead = 16;
    std::vector<Rect> areas;
    size_t i = 0, j = 0;
    const size_t before = lastFrame_.size(), now = frame_.size();
    while (i < before || j < now) {
        if (i < before && j < now && lastFrame_[i].SameAs(frame_[j])) {
            ++i, ++j;
            continue;
        }
        // With A B C before and A X B C now, B meets X and is found one place on, so just X's
        // bounds are added and B and C match again. If both searches succeed, the shorter skip
        // wins.
        size_t added = 0, removed = 0;
        for (size_t k = 1; k <= kLookAhead && i < before && j + k < now && added == 0; ++k)
            if (lastFrame_[i].SameAs(frame_[j + k])) added = k;
        for (size_t k = 1; k <= kLookAhead && j < now && i + k < before && removed == 0; ++k)
            if (lastFrame_[i + k].SameAs(frame_[j])) removed = k;
        if (added != 0 && (removed == 0 || added <= removed)) {
            for (size_t k = 0; k < added; ++k) areas.push_back(frame_[j + k].bounds);
            j += added;
        } else if (removed != 0) {
            for (size_t k = 0; k < removed; ++k) areas.push_back(lastFrame_[i + k].bounds);
            i += removed;
        } else {
            // No match on either side means the draw itself changed. Both bounds are added, since
            // a sprite that moved must be erased at its old place and drawn at its new one.
            if (i < before) areas.push_back(lastFrame_[i++].bounds);
            if (j < now) areas.push_back(frame_[j++].bounds);
        }
    }
    // Overlapping areas become one, so that no pixel is drawn twice.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t a = 0; a < areas.size() && !merged; ++a) {
            for (size_t b = a + 1; b < areas.size(); ++b) {
                if (Rect::Intersect(areas[a], areas[b]).Empty()) continue;
                const float x0 = std::min(areas[a].x, areas[b].x);
                const float y0 = std::min(areas[a].y, areas[b].y);
                const float x1 = std::max(areas[a].xMax(), areas[b].xMax());
                const float y1 = std::max(areas[a].yMax(), areas[b].yMax());
                areas[a] = {x0, y0, x1 - x0, y1 - y0};
                areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(b));
                merged = true;
                break;
            }
        }
    }
    return areas;
}

// Returns false when the frame equals the last one and no pixel was touched, so there is nothing
// new to present.
bool Renderer::EndRecording(bool everything) {
    recording_ = false;
    const int w = width(), h = height();
    everything = everything || drawnOutside_ || w != lastWidth_ || h != lastHeight_;
    lastWidth_ = w;
    lastHeight_ = h;
    drawnOutside_ = false;
    std::vector<Rect> areas;
    if (!everything) {
        areas = ChangedAreas();
        if (areas.empty()) {
            lastFrame_.swap(frame_);
            frame_.clear();
            presentAreas_.clear();
            return false;
        }
        // A GPU draws the whole frame about as fast as a part of it, and its back buffer holds
        // nothing of the last frame; many small changes are drawn as one.
        float changed = 0.0f;
        for (const Rect& area : areas) changed += area.width * area.height;
        // On a 100 by 100 target, more than 6000 changed pixels lead to a full redraw.
        if (!software_ || areas.size() > 48 || changed > 0.6f * static_cast<float>(w * h))
            everything = true;
    }
    if (everything) areas.assign(1, Rect{0, 0, static_cast<float>(w), static_cast<float>(h)});
    // Unchanged commands that touch the area are replayed too, in their recorded order, because
    // what lies under and over a changed quad must be painted again. Limiting each to the area
    // protects the pixels around it.
    for (const Rect& area : areas) {
        for (const Command& command : frame_) {
            if (Rect::Intersect(command.bounds, area).Empty()) continue;
            const Rect limit = Rect::Intersect(command.clip, area);
            if (command.clear) {
                ClearNow(command.quad.color, limit);
            } else {
                DrawNow(command.quad, limit,
                        command.resampled ? Resample::Settled : Resample::Nearest);
            }
        }
    }
    // An empty list tells Present to show the whole frame.
    presentAreas_ = everything ? std::vector<Rect>{} : std::move(areas);
    lastFrame_.swap(frame_);
    frame_.clear();
    // The replay may have left SDL's clip at the last command's limit.
    ResetClip();
    return true;
}

// Intersecting with the current clip means a nested clip can shrink the visible part but not widen
// it.
void Renderer::PushClip(const Rect& rect) {
    clips_.push_back(Rect::Intersect(clip(), rect));
    ApplyClip();
}

void Renderer::PopClip() {
    // A pop without a matching push does nothing, and the clip stays the whole target.
    if (!clips_.empty()) clips_.pop_back();
    ApplyClip();
}

Rect Renderer::clip() const {
    Rect whole{0, 0, static_cast<float>(width()), static_cast<float>(height())};
    return clips_.empty() ? whole : clips_.back();
}

void Renderer::ApplyClip() {
    // A recorded frame sets each draw's clip when it is drawn.
    if (recording_) return;
    SetSdlClip(clip());
}

void Renderer::SetSdlClip(const Rect& clip) {
    const Rect whole{0, 0, static_cast<float>(width()), static_cast<float>(height())};
    if (clip == whole) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    soft::PixelRect p = ToPixels(space(), clip);
    SDL_Rect r{p.x0, p.y0, std::max(0, p.x1 - p.x0), std::max(0, p.y1 - p.y0)};
    SDL_RenderSetClipRect(renderer_, &r);
}

Image Renderer::ReadPixels() const {
    // The image starts out transparent black and is returned at full size even if the read fails.
    // RGBA32 names the byte order in memory, which is the one Image uses.
    Image image(width(), height());
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, image.data(),
                             image.width() * 4) != 0)
        engine::Log::Error("[Renderer] Cannot read pixels: {}", SDL_GetError());
    return image;
}

void Renderer::Present() {
    if (surface_) return;
    // Partial updates copy straight from the window surface, so they are possible just when no SDL
    // drawing is waiting; otherwise SDL must finish and present the frame itself.
    if (presentAreas_.empty() || sdlPending_ || window_ == nullptr) {
        SDL_RenderPresent(renderer_);
        presentAreas_.clear();
        return;
    }
    std::vector<SDL_Rect> rects;
    for (const Rect& area : presentAreas_) {
        soft::PixelRect p = ToPixels(space(), area);
        rects.push_back({p.x0, p.y0, std::max(0, p.x1 - p.x0), std::max(0, p.y1 - p.y0)});
    }
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    presentAreas_.clear();
}

}  // namespace zoo::gfx
