// What the player sees of the menu, drawn headless and compared with committed pictures
// (tests/frontend/reference, rewritten with ZOOVANTA_UPDATE_SCREENSHOTS=1).
#include <cstdlib>
#include <filesystem>

#include "frontend/menu_screens.h"
#include "gfx/display.h"
#include "menu_fixture.h"
#include "screenshot_compare.h"
#include "ui/ui_renderer.h"

namespace zoo::frontend::testing {
namespace {

::testing::AssertionResult MatchesMenuReference(const gfx::Image& actual, const std::string& name) {
    // The "frontend_" prefix goes only into the last argument; the reference itself is looked up
    // by the bare name.
    return gfx::testing::MatchesReferenceIn(actual, ZOO_FRONTEND_REFERENCES, name,
                                            "frontend_" + name);
}

class MenuScreenshotTest : public MenuTest {
  protected:
    // The menu as it ships: every screen, the pager's tabs and the home screen's overlays.
    MenuScreenshotTest() {
        // Display and screens are set up in the constructor because each test calls LoadMenu
        // itself, after preparing its own session and flags.
        display = gfx::Display::CreateHeadless(540, 960);
        ui::UiRenderer::Attach(*display);
        RegisterMenuScreens();
    }
    // Renders a new frame on each call, so the picture shows the menu's state at that moment.
    gfx::Image Picture() {
        display->RenderFrame();
        return display->Screenshot();
    }
    std::unique_ptr<gfx::Display> display;
};

TEST_F(MenuScreenshotTest, TitleOffersClickToStart) {
    LoadMenu();
    // The start button becomes pressable only some time after loading, so the picture waits for
    // it.
    ASSERT_TRUE(Until([&] { return menu->clickToStartButton->interactable(); }));
    EXPECT_TRUE(MatchesMenuReference(Picture(), "title"));
}

// No session is stored here, so pressing start leads to the login popup instead of home.
TEST_F(MenuScreenshotTest, LoggedOutShowsTheStartPopupOverTheTitle) {
    MainMenuManager::hasShownBetaWarning = true;
    LoadMenu();
    ASSERT_TRUE(Until([&] { return menu->clickToStartButton->interactable(); }));
    menu->clickToStartButton->onClick.Invoke();
    ASSERT_TRUE(UntilPopup(LoginScreen::kStartPopupId));
    EXPECT_TRUE(MatchesMenuReference(Picture(), "logged_out"));
}

TEST_F(MenuScreenshotTest, HomeShowsTheProfileAndPlay) {
    auto session = StoreSession("ada@example.com", "secret123");
    SetProfile(session.userId,
               {{"username", "Ada"}, {"trophies", 1250}, {"tutorial_stage", "completed"}});
    MainMenuManager::hasShownBetaWarning = true;
    // Skips the press on start that the logged-out test needs; it has to be set before the menu
    // loads.
    Network::IsReturningFromGame = true;
    LoadMenu();
    ASSERT_TRUE(Until([&] { return HomeShown() && !OverlayShown(); }));
    Run(0.5);  // the overlay's fade
    EXPECT_TRUE(MatchesMenuReference(Picture(), "home"));
}

TEST_F(MenuScreenshotTest, MatchmakingShowsFindingAMatchWithCancel) {
    auto session = StoreSession("bea@example.com", "secret123");
    SetProfile(session.userId,
               {{"username", "Bea"}, {"trophies", 7}, {"tutorial_stage", "completed"}});
    MainMenuManager::hasShownBetaWarning = true;
    Network::IsReturningFromGame = true;
    // The join request gets no answer, which keeps the menu in its searching state while the
    // picture is taken. The fault must be in place before StartMatchMaking sends the request.
    standIn.AddFault({"POST", "/functions/v1/join-queue"}, Fault::Stalled());
    LoadMenu();
    ASSERT_TRUE(Until([&] { return HomeShown() && !OverlayShown(); }));
    menu->StartMatchMaking();
    // Half a second for the searching view to come up; the stalled request cannot end it in the
    // meantime.
    Run(0.5);
    EXPECT_TRUE(MatchesMenuReference(Picture(), "finding_a_match"));
}

}  // namespace
}  // namespace zoo::frontend::testing
