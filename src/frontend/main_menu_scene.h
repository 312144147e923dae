#pragma once

#include <array>
#include <functional>

#include "engine/scene.h"
#include "frontend/client_settings.h"
#include "sdui/widget_drawer.h"

namespace zoo::ui {
class Button;
class RectTransform;
class Text;
}  // namespace zoo::ui

namespace zoo::frontend {

class LoginScreen;
class MainMenuManager;

/// The menu's screens, side by side in this order, one navbar tab each.
enum class MenuScreen { Shop = 0, Emotes = 1, Home = 2, Leaderboard = 3, Almanac = 4 };
inline constexpr int kMenuScreenCount = 5;
/// "Shop", "Emotes", "Home", "Leaderboard", "Almanac".
const char* MenuScreenName(MenuScreen screen);

/// What the menu scene's builder has made, for the screens and parts added to it.
///
/// The menu root (`homeUI`'s object) holds the viewport with the row of screens ("group" of a
/// pager: screen i is anchored from (i, 0) to (i + 1, 1) of the row, and the row shows the home
/// screen) and the bottom navbar with one tab button per screen. Each tab is a button with a
/// "Label" text and an "Icon" horizontal layout group holding the "IconImage" image.
struct MainMenuSceneParts {
    engine::Scene* scene = nullptr;
    ClientSettings settings;
    sdui::ElementTemplates look;
    MainMenuManager* mainMenu = nullptr;
    LoginScreen* loginScreen = nullptr;
    ui::RectTransform* menuRoot = nullptr;
    ui::RectTransform* viewport = nullptr;
    ui::RectTransform* screensRow = nullptr;
    ui::RectTransform* navbar = nullptr;
    std::array<ui::RectTransform*, kMenuScreenCount> screens{};
    std::array<ui::Button*, kMenuScreenCount> tabs{};
    /// The canvas popups open on, above the loading overlay.
    ui::RectTransform* popupCanvas = nullptr;

    ui::RectTransform* Screen(MenuScreen screen) const { return screens[static_cast<int>(screen)]; }
};

/// Fills one screen of the menu; without one a screen shows a placeholder with its name. The
/// home screen's own content (name, trophies, play button) is always built first.
using MenuScreenBuilder = std::function<void(MainMenuSceneParts& parts, ui::RectTransform& screen)>;
/// Runs after every screen has been built, in the order added (a pager, feedback, overlays).
using MenuSceneExtension = std::function<void(MainMenuSceneParts& parts)>;

/// How other parts of the front end plug into the menu scene: set before the scene loads.
class MainMenuSceneSetup {
  public:
    static void SetScreenBuilder(MenuScreen screen, MenuScreenBuilder builder);
    static void AddExtension(MenuSceneExtension extension);
    /// Back to placeholders and no extensions.
    static void Reset();
};

/// Adds the client's objects of the menu scene to `scene`: the title (status line, start button
/// in the login buttons' container), the menu root with its screens and navbar, the login
/// screen, the loading overlay, the popup queue with the warning front, the event system and
/// the `MainMenuManager`, then the registered screens and extensions. The backend root (from the
/// shared part of the scene) takes the settings.
MainMenuSceneParts BuildMainMenuClient(engine::Scene& scene, const ClientSettings& settings);

}  // namespace zoo::frontend
