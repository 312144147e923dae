#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/clock.h"
#include "engine/engine.h"
#include "gfx/input.h"
#include "screenshot_compare.h"
#include "test_scene.h"
#include "xvfb.h"

// The X11 libraries that SDL loads for a window (and unloads again) keep a few small
// allocations for the life of the process; leak checking cannot tell them from ours here, so it
// is off for this binary alone (the sanitizers' other checks stay on).
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace zoo::gfx {
namespace {

TEST(WindowTest, TheTestSceneInARealWindowUnderXvfbMatchesTheReference) {
    testing::Xvfb server;
    ASSERT_TRUE(server.Start()) << "Xvfb did not start (scripts/setup.sh installs it)";
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    engine::Engine engine{std::make_shared<engine::ManualClock>()};
    Input::Reset();
    {
        auto display = Display::Open({"Zoovanta window check", testing::kTestSceneWidth,
                                      testing::kTestSceneHeight, "software"});
        ASSERT_TRUE(display);
        EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        ASSERT_TRUE(display->window());
        EXPECT_EQ(display->width(), testing::kTestSceneWidth);
        EXPECT_EQ(display->height(), testing::kTestSceneHeight);
        testing::BuildTestScene(*display);
        display->Attach(engine);

        // A click 10 pixels below the window's top edge reaches the pointer 10 below its top.
        SDL_WarpMouseInWindow(display->window()->sdl(), 20, 10);
        SDL_Event click{};
        click.type = SDL_MOUSEBUTTONDOWN;
        click.button.windowID = SDL_GetWindowID(display->window()->sdl());
        click.button.button = SDL_BUTTON_LEFT;
        click.button.state = SDL_PRESSED;
        click.button.x = 20;
        click.button.y = 10;
        SDL_PushEvent(&click);
        engine.Step(0.05);  // pumps the event, draws and presents through the engine
        EXPECT_TRUE(Input::pointer().pressedThisFrame);
        EXPECT_EQ(Input::pointer().position,
                  (engine::Vec2{20, static_cast<float>(testing::kTestSceneHeight - 10)}));

        engine.Step(0.05);
        display->RenderFrame();  // the third frame, as the headless check takes it
        EXPECT_TRUE(testing::MatchesReference(display->Screenshot(), "test_scene"));
        display->renderer().Present();
    }
    Input::Reset();
    unsetenv("SDL_VIDEODRIVER");
    SDL_Quit();
}

}  // namespace
}  // namespace zoo::gfx
