#include "frontend/menu_screens.h"

#include "frontend/main_menu_scene.h"

namespace zoo::frontend {

void RegisterMenuScreens() {
    // Each screen's builder goes here:
    //     MainMenuSceneSetup::SetScreenBuilder(MenuScreen::Shop, BuildShopScreen);
    // and parts that span screens (the navbar pager, feedback over the home screen):
    //     MainMenuSceneSetup::AddExtension(AddNavbarPager);
}

}  // namespace zoo::frontend
