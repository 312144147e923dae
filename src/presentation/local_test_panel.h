#pragma once

#include <memory>

#include "gfx/debug_gui.h"
#include "gfx/display.h"

namespace zoo::hosting {
class ZoovantaNetworkManager;
}

namespace zoo::presentation {

/// The local test panel: while the process's network manager is in local test mode and neither
/// its server nor its client runs, the debug GUI draws it at (10, 10), 300 x 300 pixels, on
/// every GUI pass. It edits the manager's local player id, bot switch and bot type, and its
/// two buttons start the one local room's server ("Dedicated Server Only") or connect to the
/// local machine ("Connect as Client").
class LocalTestPanel {
  public:
    static constexpr const char* kWindow = "##LocalTestPanel";
    static constexpr const char* kHeading = "LOCAL TEST MODE (OFFLINE SANDBOX)";
    static constexpr const char* kServerButton = "Dedicated Server Only";
    static constexpr const char* kClientButton = "Connect as Client";

    /// Starts the debug GUI on `display` with the panel in it; nullptr when the GUI cannot
    /// start (logged). The panel must go before its display does.
    static std::unique_ptr<LocalTestPanel> Attach(gfx::Display& display);
    ~LocalTestPanel();
    LocalTestPanel(const LocalTestPanel&) = delete;
    LocalTestPanel& operator=(const LocalTestPanel&) = delete;

    gfx::DebugGui& gui() { return *gui_; }

    /// One GUI pass of the panel for `manager` (inside a debug GUI frame).
    static void Draw(hosting::ZoovantaNetworkManager& manager);

  private:
    explicit LocalTestPanel(std::unique_ptr<gfx::DebugGui> gui);
    std::unique_ptr<gfx::DebugGui> gui_;
    gfx::DebugGui::PanelId panel_ = 0;
};

}  // namespace zoo::presentation
