#include "ui/ui_system.h"

#include <memory>

#include "engine/engine.h"
#include "ui/canvas.h"

namespace zoo::ui::detail {

namespace {
std::unique_ptr<UiState> g_state;
engine::Engine* g_engine = nullptr;
std::vector<engine::HookId> g_hooks;

void Unbind() {
    if (g_engine)
        for (auto id : g_hooks) g_engine->RemoveHook(id);
    g_hooks.clear();
    g_state.reset();
    g_engine = nullptr;
}
}  // namespace

UiState& State() {
    auto* engine = engine::Engine::Current();
    if (!engine || engine->shuttingDown()) {
        static UiState detached;
        detached = UiState{};
        return detached;
    }
    if (g_state && g_engine == engine) return *g_state;
    Unbind();
    g_state = std::make_unique<UiState>();
    g_engine = engine;
    g_hooks.push_back(engine->AddPostLateUpdateHook([] { Canvas::ForceUpdateCanvases(); }));
    // Dropped before the scenes are torn down: their OnDisable calls find no state to mark,
    // and a later engine at the same address starts over.
    g_hooks.push_back(engine->AddShutdownHook([] {
        g_hooks.clear();
        g_state.reset();
        g_engine = nullptr;
    }));
    return *g_state;
}

}  // namespace zoo::ui::detail
