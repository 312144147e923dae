#pragma once

#include "frontend/client_settings.h"

namespace zoo::engine {
class Engine;
}

namespace zoo::frontend {

/// Connects the client's layers to the lower ones that call up into them: the loading
/// overlay's cancel, the end sequence's pending victory and the connection prompt's return to
/// the title.
void RegisterClientHooks();

/// Registers the scenes of the client: the menu scene (the objects both roles share, then the
/// client's own with these settings and the registered screens), and the match's presentation
/// with the game scene's client view, its art, music and sound players.
void RegisterClientScenes(const ClientSettings& settings);

/// The client role of the program: a window (without a display, or with "ZOOVANTA_HEADLESS" set
/// to 1, a headless picture and the scripted player through one match), the menu scene, and
/// the frame loop until the window closes, the process is asked to stop or the scripted match
/// is over. "ZOOVANTA_AUTOPLAY" = 1 adds the scripted player to a window too, and
/// "ZOOVANTA_SCREENSHOTS" names the folder for its pictures. Gives the process's exit code.
int RunClient(engine::Engine& engine);

}  // namespace zoo::frontend
