#include "gfx/display.h"

#include <SDL.h>

#include <algorithm>

#include "engine/log.h"
#include "gfx/camera.h"
#include "gfx/input.h"
#include "gfx/screen.h"

namespace zoo::gfx {

namespace {
// Holds non-owning pointers in creation order; the constructor adds each display and the
// destructor takes it out.
std::vector<Display*>& Displays() {
    static std::vector<Display*> displays;
    return displays;
}
}  // namespace

Display::Display(std::unique_ptr<Window> window, std::unique_ptr<Renderer> renderer, bool ownsVideo)
    : window_(std::move(window)), renderer_(std::move(renderer)), ownsVideo_(ownsVideo) {
    Displays().push_back(this);
    Screen::SetSize(renderer_->width(), renderer_->height());
    AddDrawer(DrawStage::World, 0, [](Renderer& r) { Camera::RenderAll(r); });
}

Display::~Display() {
    // The hooks capture this, so they go first. The renderer is then released before the window it
    // was made for, and the video subsystem closes last.
    Detach();
    std::erase(Displays(), this);
    renderer_.reset();
    window_.reset();
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Display* Display::Current() {
    return Displays().empty() ? nullptr : Displays().back();
}

std::unique_ptr<Display> Display::CreateHeadless(int width, int height) {
    bool ownsVideo = false;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        // The dummy driver needs no display; the hint is dropped again so that a window made
        // later in the same process gets a real driver.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        // True only if this call started the subsystem, so that one start is matched by one quit,
        // here on failure or in the destructor. A failed start is just a warning, and the renderer
        // is still tried.
        ownsVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (!ownsVideo) engine::Log::Warning("[Display] No dummy video: {}", SDL_GetError());
    }
    auto renderer = Renderer::CreateHeadless(width, height);
    if (!renderer) {
        if (ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return std::unique_ptr<Display>(new Display(nullptr, std::move(renderer), ownsVideo));
}

std::unique_ptr<Display> Display::Open(const WindowSettings& settings) {
    auto window = Window::Open(settings);
    if (!window) return nullptr;
    auto renderer = Renderer::CreateForWindow(
        window->sdl(), settings.renderDriver.empty() ? nullptr : settings.renderDriver.c_str());
    if (!renderer) return nullptr;
    return std::unique_ptr<Display>(new Display(std::move(window), std::move(renderer), false));
}

Display::DrawerId Display::AddDrawer(DrawStage stage, int order, Drawer drawer) {
    DrawerId id = nextId_++;
    Entry entry{id, stage, order, std::move(drawer)};
    // upper_bound lands behind entries of equal stage and order, which keeps ties in the order
    // they were added. With Ui/0 and Ui/5 present, a new Ui/0 goes between them.
    auto at = std::upper_bound(drawers_.begin(), drawers_.end(), entry,
                               [](const Entry& a, const Entry& b) {
                                   if (a.stage != b.stage) return a.stage < b.stage;
                                   return a.order < b.order;
                               });
    drawers_.insert(at, std::move(entry));
    return id;
}

void Display::RemoveDrawer(DrawerId id) {
    std::erase_if(drawers_, [id](const Entry& e) { return e.id == id; });
}

void Display::Attach(engine::Engine& engine) {
    Detach();
    engine_ = &engine;
    pumpHook_ = engine.AddPreUpdateHook([this] {
        if (window_) window_->PumpEvents();
        Input::NewFrame();
        Screen::SetSize(renderer_->width(), renderer_->height());
    });
    drawHook_ = engine.AddDrawHook([this] {
        if (RenderFrame()) renderer_->Present();
    });
}

void Display::Detach() {
    // An engine that is already gone took its hooks with it.
    if (engine_ && engine::Engine::Current() == engine_) {
        engine_->RemoveHook(pumpHook_);
        engine_->RemoveHook(drawHook_);
    }
    engine_ = nullptr;
}

bool Display::RenderFrame() {
    Screen::SetSize(renderer_->width(), renderer_->height());
    const bool exposed = window_ && window_->TakeExposed();
    renderer_->BeginRecording();
    // A camera that clears the background paints every pixel first; no need to do it twice.
    auto cameras = Camera::allCameras();
    if (!cameras.empty() && cameras.front()->clearBackground &&
        cameras.front()->backgroundColor.a >= 1.0f)
        renderer_->BeginFrame();
    else
        renderer_->Clear(clearColor);
    // Copied ids: a drawer may add or remove drawers.
    std::vector<std::pair<DrawerId, DrawStage>> ids;
    ids.reserve(drawers_.size());
    for (auto& e : drawers_) ids.emplace_back(e.id, e.stage);
    bool drawn = false;
    bool recorded = false;
    std::uint64_t sdlBefore = 0;
    auto endRecording = [&] {
        if (recorded) return;
        recorded = true;
        drawn = renderer_->EndRecording(exposed || redrawAll_ || guiDrewLastFrame_);
        redrawAll_ = false;
        sdlBefore = renderer_->sdlDrawings();
    };
    for (auto [id, stage] : ids) {
        // The debug GUI draws through SDL itself, over what the world and the UI drew.
        if (stage == DrawStage::Gui) endRecording();
        auto it = std::find_if(drawers_.begin(), drawers_.end(),
                               [id = id](const Entry& e) { return e.id == id; });
        if (it == drawers_.end()) continue;
        Drawer drawer = it->drawer;
        try {
            drawer(*renderer_);
        } catch (const std::exception& ex) {
            engine::Log::Error("[Display] {}", ex.what());
        }
        // Each drawer starts unclipped, whatever the one before left behind.
        renderer_->ResetClip();
    }
    endRecording();
    const bool guiDrew = renderer_->sdlDrawings() != sdlBefore;
    guiDrewLastFrame_ = guiDrew;
    if (guiDrew && !drawn && !renderer_->keepsPixels()) {
        // Over a back buffer that holds no frame: shown with the next, drawn whole.
        redrawAll_ = true;
        return false;
    }
    return drawn || guiDrew;
}

}  // namespace zoo::gfx
