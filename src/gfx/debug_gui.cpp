#include "gfx/debug_gui.h"

#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>

#include <algorithm>

#include "engine/log.h"
#include "engine/time.h"
#include "gfx/input.h"
#include "gfx/screen_space.h"

namespace zoo::gfx {

namespace {

/// ImGui's key table holds indices into io.KeysDown; ours are the Key values.
void MapKeys(ImGuiIO& io) {
    // Frame sets KeysDown by the same Key values, so a new Key needs a line here before ImGui
    // treats it as an editing key.
    io.KeyMap[ImGuiKey_Backspace] = static_cast<int>(Key::Backspace);
    io.KeyMap[ImGuiKey_Delete] = static_cast<int>(Key::Delete);
    io.KeyMap[ImGuiKey_Enter] = static_cast<int>(Key::Enter);
    io.KeyMap[ImGuiKey_Escape] = static_cast<int>(Key::Escape);
    io.KeyMap[ImGuiKey_Tab] = static_cast<int>(Key::Tab);
    io.KeyMap[ImGuiKey_LeftArrow] = static_cast<int>(Key::Left);
    io.KeyMap[ImGuiKey_RightArrow] = static_cast<int>(Key::Right);
    io.KeyMap[ImGuiKey_Home] = static_cast<int>(Key::Home);
    io.KeyMap[ImGuiKey_End] = static_cast<int>(Key::End);
}

}  // namespace

std::unique_ptr<DebugGui> DebugGui::Attach(Display& display) {
    // ImGui's current context is global, so one made by other code also makes Attach refuse.
    if (ImGui::GetCurrentContext()) {
        engine::Log::Error("[DebugGui] Only one debug GUI can run at a time");
        return nullptr;
    }
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no layout file next to the program
    MapKeys(io);
    if (!ImGui_ImplSDLRenderer_Init(display.renderer().sdl())) {
        engine::Log::Error("[DebugGui] The SDL renderer back end does not start");
        ImGui::DestroyContext();
        return nullptr;
    }
    // The drawer keeps a raw pointer to the GUI. It stays valid when the unique_ptr moves to the
    // caller, and the destructor removes the drawer before the object goes.
    auto gui = std::unique_ptr<DebugGui>(new DebugGui(display));
    gui->drawer_ =
        display.AddDrawer(DrawStage::Gui, 0, [g = gui.get()](Renderer& r) { g->Frame(r); });
    return gui;
}

DebugGui::DebugGui(Display& display) : display_(display) {}

DebugGui::~DebugGui() {
    // Undoes Attach in reverse: first no frame can call this object any more, then the back end
    // shuts down while its context still exists.
    display_.RemoveDrawer(drawer_);
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui::DestroyContext();
}

DebugGui::PanelId DebugGui::AddPanel(Panel panel) {
    // Ids count up and are not reused, so removing a panel twice has no effect on a later one.
    panels_.emplace_back(nextId_, std::move(panel));
    return nextId_++;
}

void DebugGui::RemovePanel(PanelId id) {
    std::erase_if(panels_, [id](const auto& p) { return p.first == id; });
}

bool DebugGui::wantsPointer() const {
    return ImGui::GetIO().WantCaptureMouse;
}

void DebugGui::Frame(Renderer& renderer) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {static_cast<float>(renderer.width()), static_cast<float>(renderer.height())};
    double now = engine::Time::unscaledTime();
    io.DeltaTime =
        lastTime_ < 0.0 || now <= lastTime_ ? 1.0f / 60.0f : static_cast<float>(now - lastTime_);
    lastTime_ = now;

    // ImGui counts pixel rows from the top.
    const PointerState& pointer = Input::pointer();
    const ScreenSpace space{static_cast<float>(renderer.height())};
    io.MousePos = {pointer.position.x, space.FlipY(pointer.position.y)};
    // A press and release inside one frame still reaches ImGui as a click over two frames.
    io.MouseDown[0] = pointer.held || pointer.pressedThisFrame;
    std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
    for (Key key : Input::keysDown()) io.KeysDown[static_cast<int>(key)] = true;
    if (!Input::textInput().empty()) io.AddInputCharactersUTF8(Input::textInput().c_str());

    ImGui_ImplSDLRenderer_NewFrame();
    ImGui::NewFrame();
    auto panels = panels_;  // a panel may add or remove panels
    for (auto& [id, panel] : panels) {
        try {
            panel();
        } catch (const std::exception& e) {
            engine::Log::Error("[DebugGui] {}", e.what());
            // Close whatever the failed panel left open, so the frame still ends cleanly.
            ImGui::ErrorCheckEndFrameRecover(nullptr);
        }
    }
    ImGui::Render();
    // No window open: nothing drawn, so a frame that did not change stays as it is.
    ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr || data->TotalVtxCount == 0) return;
    ImGui_ImplSDLRenderer_RenderDrawData(data);
    renderer.NoteSdlDrawing();
}

}  // namespace zoo::gfx
