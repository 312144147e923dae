#pragma once

namespace zoo::frontend {

/// Registers the menu's screens and parts with `MainMenuSceneSetup`, before the menu scene
/// first loads: every screen of the navbar that has its own builder, the pager and the parts
/// laid over the screens.
void RegisterMenuScreens();

}  // namespace zoo::frontend
