#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "gfx/display.h"

namespace zoo::gfx {

/// The immediate-mode debug GUI (Dear ImGui, drawn by its SDL renderer back end) in the
/// display's last stage, after the world and the UI. Each frame it feeds ImGui this frame's
/// `Input` (pointer, typing, editing keys) and runs the panels, which make their ImGui calls
/// (`ImGui::Begin`, `ImGui::Button`, ...). Works headless like the rest of the drawing. One at
/// a time; main thread only.
class DebugGui {
  public:
    using Panel = std::function<void()>;
    using PanelId = int;

    /// nullptr (with an error log) when ImGui cannot start on the display's renderer. The GUI
    /// must go before its display does.
    static std::unique_ptr<DebugGui> Attach(Display& display);
    ~DebugGui();
    DebugGui(const DebugGui&) = delete;
    DebugGui& operator=(const DebugGui&) = delete;

    PanelId AddPanel(Panel panel);
    void RemovePanel(PanelId id);
    /// The pointer is over a debug window (or dragging in one) as of the last frame.
    bool wantsPointer() const;

  private:
    explicit DebugGui(Display& display);
    void Frame(Renderer& renderer);

    Display& display_;
    Display::DrawerId drawer_ = 0;
    std::vector<std::pair<PanelId, Panel>> panels_;
    PanelId nextId_ = 1;
    double lastTime_ = -1.0;
};

}  // namespace zoo::gfx
