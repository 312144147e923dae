#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace zoo::gfx {

struct WindowSettings {
    std::string title = "Zoovanta";
    /// 0 x 0: the portrait reference resolution scaled down to fit the display.
    int width = 0;
    int height = 0;
    /// SDL render driver by name ("software", "opengl", ...); empty: SDL's choice.
    std::string renderDriver;
};

/// A resizable portrait window. Its events reach `Input` (pointer, text, editing keys, close)
/// through `PumpEvents`, which the display calls once a frame.
class Window {
  public:
    /// nullptr with an error log when there is no display or SDL refuses.
    static std::unique_ptr<Window> Open(const WindowSettings& settings);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdl() const { return window_; }
    /// Size in pixels.
    int width() const;
    int height() const;

    /// Moves the pending SDL events into the input queue (pointer y turned up).
    void PumpEvents();
    /// Whether the window system asked for its pixels again (shown, exposed, resized) since
    /// the last call.
    bool TakeExposed() {
        const bool was = exposed_;
        exposed_ = false;
        return was;
    }

  private:
    explicit Window(SDL_Window* window) : window_(window) {}
    SDL_Window* window_ = nullptr;
    bool exposed_ = true;
};

}  // namespace zoo::gfx
