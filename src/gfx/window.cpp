/*
 * Opens the game's window through SDL and translates SDL's events into the `Input` queue. `Open`
 * starts the video subsystem, settles the size and hands out the one owner of the SDL window; the
 * destructor undoes both steps. In between, `PumpEvents` drains SDL's queue, turning positions
 * y-up and key codes into `Key` values. Repaint requests do not go through `Input`: they set a
 * flag that `TakeExposed` reads and clears.
 */
#include "gfx/window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "gfx/input.h"
#include "gfx/screen.h"
#include "gfx/screen_space.h"

namespace zoo::gfx {

namespace {

/// The reference size, scaled to keep 90 % of the usable display.
void FitToDisplay(int& width, int& height) {
    // Written before the query, so a display that cannot be measured leaves the plain reference
    // size as the result.
    width = Screen::referenceWidth;
    height = Screen::referenceHeight;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    // The 1 caps the scale, so a large display never enlarges the window. A 900 x 1800 reference
    // on a usable 1600 x 1000 would give 1, 1.6 and 0.5; the smallest wins and makes 450 x 900.
    float scale = std::min({1.0f, 0.9f * usable.w / width, 0.9f * usable.h / height});
    width = std::max(1, static_cast<int>(std::lround(width * scale)));
    height = std::max(1, static_cast<int>(std::lround(height * scale)));
}

// On false `key` stays unwritten, so a caller may read it only after true.
bool KeyFor(SDL_Keycode code, Key& key) {
    switch (code) {
        case SDLK_BACKSPACE:
            key = Key::Backspace;
            return true;
        case SDLK_DELETE:
            key = Key::Delete;
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            key = Key::Enter;
            return true;
        case SDLK_ESCAPE:
            key = Key::Escape;
            return true;
        case SDLK_TAB:
            key = Key::Tab;
            return true;
        case SDLK_LEFT:
            key = Key::Left;
            return true;
        case SDLK_RIGHT:
            key = Key::Right;
            return true;
        case SDLK_HOME:
            key = Key::Home;
            return true;
        case SDLK_END:
            key = Key::End;
            return true;
        default:
            return false;
    }
}

}  // namespace

std::unique_ptr<Window> Window::Open(const WindowSettings& settings) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        engine::Log::Error("[Window] No video: {}", SDL_GetError());
        return nullptr;
    }
    int width = settings.width, height = settings.height;
    // One missing dimension discards both: 800 x 0 is fitted to the display just like 0 x 0.
    if (width <= 0 || height <= 0) FitToDisplay(width, height);
    SDL_Window* window =
        SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!window) {
        engine::Log::Error("[Window] Cannot open a window: {}", SDL_GetError());
        // SDL counts subsystem starts, so the successful one above needs its own quit here, where
        // no `Window` exists to do it.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, 90, 160);
    return std::unique_ptr<Window>(new Window(window));
}

Window::~Window() {
    // The window depends on the video subsystem and has to go first.
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int Window::width() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return w;
}

int Window::height() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return h;
}

void Window::PumpEvents() {
    // Read once per call, so all positions in this batch are flipped against the same height.
    const ScreenSpace space{static_cast<float>(height())};
    auto at = [&](int x, int y) {
        return engine::Vec2{static_cast<float>(x), space.FlipY(static_cast<float>(y))};
    };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Touches arrive as mouse events too (SDL's default), which keeps a single pointer.
        switch (e.type) {
            case SDL_QUIT:
                Input::QueueQuit();
                break;
            case SDL_WINDOWEVENT:
                // Several such events collapse into one flag, which stays set until `TakeExposed`
                // clears it.
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    e.window.event == SDL_WINDOWEVENT_SHOWN ||
                    e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_RESTORED)
                    exposed_ = true;
                break;
            case SDL_MOUSEMOTION:
                Input::QueuePointerMove(at(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT)
                    Input::QueuePointerDown(at(e.button.x, e.button.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT)
                    Input::QueuePointerUp(at(e.button.x, e.button.y));
                break;
            case SDL_TEXTINPUT:
                // Typed characters come only from here; `KeyFor` ignores letters and digits, so
                // they are not entered twice.
                Input::QueueText(e.text.text);
                break;
            case SDL_MOUSEWHEEL: {
                // With a flipped wheel SDL reports negated amounts; the sign turns them back, so
                // -1 becomes 1.
                float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                Input::QueueScroll(
                    {sign * static_cast<float>(e.wheel.x), sign * static_cast<float>(e.wheel.y)});
                break;
            }
            case SDL_KEYDOWN: {
                Key key;
                if (KeyFor(e.key.keysym.sym, key)) Input::QueueKey(key);
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace zoo::gfx
