// The menu's screens in a real window under Xvfb, and a swipe from home to the leaderboard made
// with the window's own mouse events.
#include <SDL.h>

#include "gfx/input.h"
#include "menu_pages_fixture.h"
#include "ui/ui_renderer.h"
#include "xvfb.h"

// The X11 libraries that SDL loads for a window keep a few small allocations for the life of
// the process; leak checking cannot tell them from ours here (the other checks stay on).
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace zoo::frontend::testing {
namespace {

constexpr int kWidth = 540, kHeight = 960;

class MenuWindowTest : public MenuPagesTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start()) << "Xvfb did not start (scripts/setup.sh installs it)";
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        display = gfx::Display::Open({"Zoovanta menu", kWidth, kHeight, "software"});
        ASSERT_TRUE(display && display->window());
        ui::UiRenderer::Attach(*display);
        display->Attach(*engine);
    }
    void TearDown() override {
        // The window goes first and SDL with it; the engine follows in the fixture.
        display.reset();
        gfx::Input::Reset();
        unsetenv("SDL_VIDEODRIVER");
        SDL_Quit();
    }

    /// A mouse event as the window system delivers it (window pixels, y down).
    void Mouse(Uint32 type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        Uint32 window = SDL_GetWindowID(display->window()->sdl());
        if (type == SDL_MOUSEMOTION) {
            event.motion.windowID = window;
            event.motion.x = x;
            event.motion.y = y;
            event.motion.state = SDL_BUTTON_LMASK;
        } else {
            event.button.windowID = window;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.x = x;
            event.button.y = y;
        }
        SDL_PushEvent(&event);
        Frame();
    }

    gfx::testing::Xvfb server;
    std::unique_ptr<gfx::Display> display;
};

TEST_F(MenuWindowTest, EachScreenOfTheMenuInARealWindow) {
    ShowHome();
    for (MenuScreen screen : {MenuScreen::Home, MenuScreen::Shop, MenuScreen::Emotes,
                              MenuScreen::Leaderboard, MenuScreen::Almanac}) {
        Show(screen);
        EXPECT_TRUE(MatchesMenuPicture(*display, std::string("window_") + MenuScreenName(screen)))
            << MenuScreenName(screen);
    }
}

TEST_F(MenuWindowTest, ASwipeFromHomeToTheLeaderboard) {
    ShowHome();
    Show(MenuScreen::Home);
    // From the right half of the arena leftward, slowly enough that only the length pages.
    Mouse(SDL_MOUSEBUTTONDOWN, 420, 480);
    for (int x = 400; x >= 120; x -= 20) Mouse(SDL_MOUSEMOTION, x, 484);
    EXPECT_TRUE(Navbar()->isDragging);
    EXPECT_LT(Navbar()->group->anchoredPosition().x, -2.0f * 1080.0f) << "the row follows";
    Mouse(SDL_MOUSEBUTTONUP, 120, 484);
    ASSERT_TRUE(Until([&] { return !Navbar()->moveCoroutine.IsRunning(); }));
    Run(0.6);
    EXPECT_EQ(Shown(), static_cast<int>(MenuScreen::Leaderboard));
    EXPECT_TRUE(MatchesMenuPicture(*display, "window_Leaderboard")) << "it lands on the page";
}

}  // namespace
}  // namespace zoo::frontend::testing
