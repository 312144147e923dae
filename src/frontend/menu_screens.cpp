/*
 * Registers the templates first, since the screens copy from them, then one builder for each of
 * four screens and two extensions that add the pager and the parts laid over the home screen.
 */
#include "frontend/menu_screens.h"

#include "frontend/main_menu_scene.h"
#include "frontend/menu_pages.h"

namespace zoo::frontend {

void RegisterMenuScreens() {
    RegisterMenuTemplates();
    MainMenuSceneSetup::SetScreenBuilder(MenuScreen::Shop, BuildShopScreen);
    MainMenuSceneSetup::SetScreenBuilder(MenuScreen::Emotes, BuildEmotesScreen);
    MainMenuSceneSetup::SetScreenBuilder(MenuScreen::Leaderboard, BuildLeaderboardScreen);
    MainMenuSceneSetup::SetScreenBuilder(MenuScreen::Almanac, BuildAlmanacScreen);
    MainMenuSceneSetup::AddExtension(AddNavbarPager);
    MainMenuSceneSetup::AddExtension(AddHomeOverlays);
}

}  // namespace zoo::frontend
