#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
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
    /// SDL's choice keeps a renderer with a GPU behind it; where it has none (an OpenGL that
    /// rasterises on the CPU, as under Xvfb) the window gets SDL's software renderer, which this
    /// layer draws on directly, and its surface goes to the window system without OpenGL.
    static std::unique_ptr<Renderer> CreateForWindow(SDL_Window* window,
                                                     const char* driver = nullptr);
    /// Whether a renderer SDL made (its driver name, its software flag and, for OpenGL, the
    /// context's GL_RENDERER text) draws with a GPU.
    static bool IsHardware(std::string_view driverName, bool softwareFlag,
                           std::string_view glRenderer);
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
    /// Shows the frame (windows only; headless it does nothing). After a recorded frame on a
    /// window drawn in software, only the rectangles that changed go to the window system.
    void Present();

    /// A frame's drawing is collected from here on and drawn at `EndRecording`, compared with
    /// the frame recorded before: a frame the same as the last is not drawn at all, and on a
    /// software target (which keeps its pixels) only the rectangles around the draws that
    /// changed are drawn again. Clip rectangles and `clip()` work as in immediate drawing.
    void BeginRecording();
    /// Draws the recorded frame (everything with `everything`, or when the target's size or
    /// drawing outside a recording changed its pixels). False when nothing was drawn because
    /// nothing changed: there is then nothing to present either.
    bool EndRecording(bool everything = false);
    /// Whether the target still holds the last frame's pixels when nothing is drawn: software
    /// targets do; a GPU's back buffer does not.
    bool keepsPixels() const { return software_; }

    /// Draw calls of the frame since the last Clear.
    int drawCalls() const { return drawCalls_; }
    /// The SDL renderer, for back ends that draw with SDL themselves (the debug GUI).
    SDL_Renderer* sdl() const { return renderer_; }
    /// A back end drew through sdl(): keeps later drawing of this layer after it.
    void NoteSdlDrawing() {
        sdlPending_ = true;
        ++sdlDrawings_;
    }
    /// Counts `NoteSdlDrawing`, so a caller can tell whether a back end drew.
    std::uint64_t sdlDrawings() const { return sdlDrawings_; }

  private:
    Renderer(SDL_Renderer* renderer, SDL_Surface* surface, SDL_Window* window);
    ScreenSpace space() const { return {static_cast<float>(height())}; }
    void ApplyClip();
    /// Software targets are written directly (faster than SDL's blitter for scaled and blended
    /// quads); SDL's queued drawing is flushed first so that call order holds.
    /// How a textured quad is drawn in software: resampled once its size has settled (counting
    /// this use), or as a recorded frame decided when it was recorded.
    enum class Resample { Count, Nearest, Settled };
    bool DrawDirect(const Quad& quad, const Rect& clip, Resample resample);
    /// The software target to write into (SDL's queue flushed), or none.
    soft::Target DirectTarget();
    /// The quad's texture resampled to the size it is shown at (and that size), once settled.
    const Image* Resampled(const Quad& quad, Resample resample, int& fullW, int& fullH) const;
    /// Draws now, limited to `clip` (the clip rectangle in force when it was called).
    void DrawNow(const Quad& quad, const Rect& clip, Resample resample = Resample::Count);
    void ClearNow(Color color, const Rect& area);
    void SetSdlClip(const Rect& clip);
    /// A text run's quad, its texture kept while a recorded frame waits to be drawn.
    void DrawRun(const Quad& quad, std::shared_ptr<const Texture> texture);

    /// One recorded draw: the quad (or a clear of `quad.color`), the clip in force, the pixels
    /// it can touch, and what tells its texture's pixels apart.
    struct Command {
        Quad quad;
        Rect clip;
        Rect bounds;
        std::uint64_t textureUid = 0;
        std::uint64_t textureVersion = 0;
        std::shared_ptr<const Texture> keep;
        bool clear = false;
        bool resampled = false;
        bool SameAs(const Command& other) const;
    };
    void Record(const Quad& quad, std::shared_ptr<const Texture> keep);
    /// The rectangles (whole pixels, screen space) around every draw of this frame that the
    /// last frame did not make the same, and every draw of the last that this one does not.
    std::vector<Rect> ChangedAreas() const;

    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // headless target, owned
    SDL_Window* window_ = nullptr;
    bool software_ = false;
    bool sdlPending_ = false;
    std::uint64_t id_ = 0;
    std::unique_ptr<Texture> white_;
    std::vector<Rect> clips_;
    int drawCalls_ = 0;
    std::uint64_t sdlDrawings_ = 0;
    bool recording_ = false;
    /// Drawn outside a recording since the last one: the next recorded frame draws everything.
    bool drawnOutside_ = true;
    std::vector<Command> frame_;
    std::vector<Command> lastFrame_;
    int lastWidth_ = -1;
    int lastHeight_ = -1;
    /// What the last recorded frame drew for `Present`: the whole target when empty.
    std::vector<Rect> presentAreas_;
};

}  // namespace zoo::gfx
