#pragma once

namespace zoo::ui {
class RectTransform;
}

namespace zoo::frontend {

struct MainMenuSceneParts;

/// The templates the menu's screens copy: the emotes ("Emotes/<id>", one per emote picture of
/// the asset manifest), the almanac's tiles and arrow, the leaderboard row, the flying trophy
/// and the tutorial's stages ("set_username", "story_1"). Registering again replaces them.
void RegisterMenuTemplates();

// Screen builders of the menu scene (each fills its screen of the navbar's row).
void BuildShopScreen(MainMenuSceneParts& parts, ui::RectTransform& screen);
void BuildEmotesScreen(MainMenuSceneParts& parts, ui::RectTransform& screen);
void BuildLeaderboardScreen(MainMenuSceneParts& parts, ui::RectTransform& screen);
void BuildAlmanacScreen(MainMenuSceneParts& parts, ui::RectTransform& screen);

/// The navbar pager over the row of screens and the tab buttons, the home screen focused.
void AddNavbarPager(MainMenuSceneParts& parts);
/// The trophy gain feedback over the home screen, and the tutorial with its own canvas.
void AddHomeOverlays(MainMenuSceneParts& parts);

}  // namespace zoo::frontend
