#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/vec.h"
#include "gfx/color.h"
#include "gfx/image.h"
#include "gfx/rect.h"
#include "gfx/screen_space.h"
#include "gfx/soft_blit.h"
#include "gfx/text_layout.h"
#include "gfx/texture.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Window;

namespace zoo::gfx {

/// One textured or plain quad. Everything is in screen space: pixels, y up from the target's
/// bottom-left corner.
struct Quad {
    Rect rect;
    /// Multiplies the texture (or is the colour of a plain quad); alpha 0 draws nothing.
    Color color = Color::white();
    /// nullptr: a plain quad of `color`.
    const Texture* texture = nullptr;
    /// The part of the texture, 0..1 from its top-left.
    Rect uv{0, 0, 1, 1};
    /// Degrees counter-clockwise about the pivot.
    float rotation = 0.0f;
    /// Pivot of the rotation, 0..1 of the rect from its bottom-left.
    engine::Vec2 pivot{0.5f, 0.5f};
    bool flipX = false;
    bool flipY = false;
};

/// The immediate drawing interface: clear, quads, text, clip rectangles, read-back. It draws
/// either into a window or, headless, with SDL's software renderer into a memory surface (no
/// display needed; screenshots read the same pixels). Draw calls go to the target in call order
/// (later draws cover earlier ones), with straight alpha blending. On software targets
/// axis-aligned quads are drawn by this layer itself: textures shown at a steady size are
/// resampled once and then copied, opaque pixels copied, transparent ones skipped.
///
/// Screen space is y up; the conversion to SDL's rows happens only here (ScreenSpace).
/// Main thread only.
class Renderer {
  public:
    /// A software renderer drawing into a width x height RGBA surface.
    static std::unique_ptr<Renderer> CreateHeadless(int width, int height);
    /// A renderer for the window (SDL's choice of driver, or the named one such as
    /// "software"). nullptr with an error log when SDL refuses.
    static std::unique_ptr<Renderer> CreateForWindow(SDL_Window* window,
                                                     const char* driver = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Whether a renderer with this id still exists (textures ask before freeing their copy).
    static bool IsLive(std::uint64_t id);

    /// Waits for the display's refresh at each present (on) or presents at once (off, as made).
    /// False when the driver cannot change it; a headless target never waits.
    bool SetVSync(bool on);

    /// Target size in pixels; a window's follows its resizes.
    int width() const;
    int height() const;

    /// Starts a frame: drops clip rectangles and fills the target.
    void Clear(Color color);
    /// Starts a frame that something else will cover completely (drops clips, keeps pixels).
    void BeginFrame();
    void DrawQuad(const Quad& quad);
    void DrawRect(const Rect& rect, Color color) { DrawQuad({rect, color}); }
    /// Draws a laid-out text in a box: the anchor places the block (vertically) and each line
    /// (horizontally) inside the box; text that does not fit runs over the box edges unless a
    /// clip rectangle stops it. `tint` multiplies every run's colour.
    void DrawText(const TextLayout& layout, const Rect& box, TextAnchor anchor,
                  Color tint = Color::white());

    /// Restricts drawing to the rectangle (intersected with the current one) until PopClip.
    void PushClip(const Rect& rect);
    void PopClip();
    /// Drops every pushed clip rectangle.
    void ResetClip();
    /// The current clip rectangle (the whole target when none is pushed).
    Rect clip() const;

    /// Copies the target's pixels (rows from the top, as in a PNG).
    Image ReadPixels() const;
    /// Shows the frame (windows only; headless it does nothing).
    void Present();

    /// Draw calls that reached SDL since the last Clear.
    int drawCalls() const { return drawCalls_; }
    /// The SDL renderer, for back ends that draw with SDL themselves (the debug GUI).
    SDL_Renderer* sdl() const { return renderer_; }
    /// A back end drew through sdl(): keeps later drawing of this layer after it.
    void NoteSdlDrawing() { sdlPending_ = true; }

  private:
    Renderer(SDL_Renderer* renderer, SDL_Surface* surface, SDL_Window* window);
    ScreenSpace space() const { return {static_cast<float>(height())}; }
    void ApplyClip();
    /// Software targets are written directly (faster than SDL's blitter for scaled and blended
    /// quads); SDL's queued drawing is flushed first so that call order holds.
    bool DrawDirect(const Quad& quad);
    /// The software target to write into (SDL's queue flushed), or none.
    soft::Target DirectTarget();

    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // headless target, owned
    SDL_Window* window_ = nullptr;
    bool software_ = false;
    bool sdlPending_ = false;
    std::uint64_t id_ = 0;
    std::unique_ptr<Texture> white_;
    std::vector<Rect> clips_;
    int drawCalls_ = 0;
};

}  // namespace zoo::gfx
