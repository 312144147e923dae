#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/clock.h"
#include "engine/engine.h"
#include "gfx/input.h"
#include "screenshot_compare.h"
#include "test_scene.h"

// The X11 libraries that SDL loads for a window (and unloads again) keep a few small
// allocations for the life of the process; leak checking cannot tell them from ours here, so it
// is off for this binary alone (the sanitizers' other checks stay on).
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace zoo::gfx {
namespace {

/// An Xvfb server of this test's own: it picks a free display number and reports it through a
/// pipe (-displayfd), so parallel runs never collide.
class Xvfb {
  public:
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x1000x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return false;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        // The server writes its number once it accepts connections.
        while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        display_ = ":" + number;
        return true;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

TEST(WindowTest, TheTestSceneInARealWindowUnderXvfbMatchesTheReference) {
    Xvfb server;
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
