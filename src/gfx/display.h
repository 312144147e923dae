#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "gfx/color.h"
#include "gfx/renderer.h"
#include "gfx/screen.h"
#include "gfx/window.h"

namespace zoo::gfx {

/// The parts of a frame's picture, drawn in this order.
enum class DrawStage {
    World = 0,  // cameras: world sprites and texts by sorting order
    Ui = 1,     // the UI canvases
    Gui = 2,    // the immediate-mode debug GUI
};

/// The client's picture: a window (or a headless target) with its renderer, and the frame's
/// draw pass. Attached to an engine it pumps the window's events into `Input` before each
/// frame's updates and draws and presents the frame in the engine's draw phase.
///
/// A layer hooks its drawing in with `AddDrawer(stage, order, fn)`; within a stage, drawers run
/// by ascending order, ties in the order they were added. The display itself clears the target
/// with `clearColor`, then its own world drawer (order 0) draws every enabled camera's view.
class Display {
  public:
    using Drawer = std::function<void(Renderer&)>;
    using DrawerId = int;

    /// A software-rendered target of that size, no window (SDL's dummy video driver).
    static std::unique_ptr<Display> CreateHeadless(int width = Screen::referenceWidth,
                                                   int height = Screen::referenceHeight);
    /// A window; nullptr (with an error log) when none can be opened.
    static std::unique_ptr<Display> Open(const WindowSettings& settings = {});
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    /// The display made last that still exists.
    static Display* Current();

    Renderer& renderer() const { return *renderer_; }
    /// nullptr when headless.
    Window* window() const { return window_.get(); }
    int width() const { return renderer_->width(); }
    int height() const { return renderer_->height(); }

    DrawerId AddDrawer(DrawStage stage, int order, Drawer drawer);
    void RemoveDrawer(DrawerId id);

    /// Installs the event pump (pre-update) and RenderFrame + Present (draw phase).
    void Attach(engine::Engine& engine);
    void Detach();

    /// Draws one frame into the target without presenting it: the world and the UI are
    /// recorded and drawn where they differ from the last frame (nothing at all when they do
    /// not), the debug GUI over them. False when the target holds what it held: nothing to
    /// present.
    bool RenderFrame();
    /// The next frame is drawn whole, whatever changed (the window system lost its pixels).
    void RedrawAll() { redrawAll_ = true; }
    /// Takes what the last frame drew.
    Image Screenshot() const { return renderer_->ReadPixels(); }

    Color clearColor = Color::black();

  private:
    Display(std::unique_ptr<Window> window, std::unique_ptr<Renderer> renderer, bool ownsVideo);

    struct Entry {
        DrawerId id;
        DrawStage stage;
        int order;
        Drawer drawer;
    };
    std::unique_ptr<Window> window_;
    std::unique_ptr<Renderer> renderer_;
    bool ownsVideo_ = false;
    std::vector<Entry> drawers_;
    DrawerId nextId_ = 1;
    engine::Engine* engine_ = nullptr;
    engine::HookId pumpHook_ = 0;
    engine::HookId drawHook_ = 0;
    /// The debug GUI drew over the last frame: this one is drawn whole again under it.
    bool guiDrewLastFrame_ = false;
    /// The last frame could not be shown as a whole: the next draws everything.
    bool redrawAll_ = false;
};

}  // namespace zoo::gfx
