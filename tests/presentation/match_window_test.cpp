// A local test match against a bot in a real window on an Xvfb server of this test's own:
// the pointer is driven through the window's own event queue, and pictures are taken at fixed
// times of the stepped clock and compared with the committed references.

#include <SDL.h>

#include "bots/bot_controller.h"
#include "gfx/display.h"
#include "gfx/screenshot_compare.h"
#include "gfx/window.h"
#include "gfx/xvfb.h"
#include "match_screens.h"
#include "presentation/emote_manager.h"
#include "ui/button.h"
#include "ui/image.h"
#include "ui/ui_renderer.h"

// The X11 libraries SDL loads for a window keep a few allocations for the life of the process.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace zoo::presentation::testing {
namespace {

class MatchWindowTest : public MatchViewTest {
  public:
    void SetUp() override {
        ASSERT_TRUE(xvfb.Start("640x1040x24"))
            << "Xvfb did not start (scripts/setup.sh installs it)";
        setenv("DISPLAY", xvfb.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        MatchViewTest::SetUp();
        hosting.seatBot = [](match::PlayerAPI& api, const std::string& uuid) {
            bots::BotController::Seat(api, uuid);
        };
        opponentId = "bot_sheepCapybara";
        display = gfx::Display::Open({"Zoovanta match check", kShotWidth, kShotHeight, "software"});
        ASSERT_TRUE(display);
        ASSERT_TRUE(display->window());
        ui::UiRenderer::Attach(*display);
        display->Attach(*engine);
        windowInput = true;
    }
    void TearDown() override {
        MatchViewTest::TearDown();
        display.reset();
        unsetenv("SDL_VIDEODRIVER");
        SDL_Quit();
    }

    /// A pointer event through the window's queue, at a screen point (pixels, y up).
    void Pointer(Uint32 type, Vec2 at) {
        SDL_Window* window = display->window()->sdl();
        const int x = static_cast<int>(at.x), y = kShotHeight - static_cast<int>(at.y);
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(window);
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.windowID = SDL_GetWindowID(window);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_WarpMouseInWindow(window, x, y);
        SDL_PushEvent(&e);
        Frame();
    }
    void DragInWindow(Vec2 from, Vec2 to) {
        Pointer(SDL_MOUSEBUTTONDOWN, from);
        for (int i = 1; i <= 4; ++i)
            Pointer(SDL_MOUSEMOTION, from + (to - from) * (static_cast<float>(i) / 4));
        Pointer(SDL_MOUSEBUTTONUP, to);
    }
    void ClickInWindow(Vec2 at) {
        Pointer(SDL_MOUSEBUTTONDOWN, at);
        Pointer(SDL_MOUSEBUTTONUP, at);
    }
    /// The first slot that shows an animal, or -1.
    int FirstFilledSlot() const {
        for (int i = 0; i < match::PlayerAPI::kSlotCount; ++i)
            if (grid()->ItemAt(i) != nullptr) return i;
        return -1;
    }
    Vec2 CentreOf(const engine::Component& c) const {
        const gfx::Rect r = c.GetComponent<ui::RectTransform>()->WorldRect();
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    ::testing::AssertionResult Shot(const std::string& name) {
        Frame();
        display->RenderFrame();
        return gfx::testing::MatchesReferenceIn(display->Screenshot(), ZOO_PRESENTATION_REFERENCES,
                                                name, name);
    }

    gfx::testing::Xvfb xvfb;
    std::unique_ptr<gfx::Display> display;
};

TEST_F(MatchWindowTest, AMatchAgainstABotPlayedWithThePointer) {
    Connect(0);
    Seconds(3.2);
    EXPECT_TRUE(Shot("window_countdown"));

    // Free animals arrive from the match start on; the player deploys, merges or moves, and
    // sends an emote, all with the pointer.
    Seconds(6.0);
    const int first = FirstFilledSlot();
    ASSERT_GE(first, 0);
    const int32_t deployed = grid()->ItemAt(first)->animalId;
    DragInWindow(SlotCentre(first), CellCentre({2, 1}));
    Seconds(0.5);
    bool onBoard = false;
    for (auto& unit : ServerField()->GetAnimals(0)) onBoard |= unit && unit->animalId == deployed;
    EXPECT_TRUE(onBoard);
    const int next = FirstFilledSlot();
    if (next >= 0) DragInWindow(SlotCentre(next), SlotCentre((next + 5) % 8));
    auto* emotes = EmoteManager::Instance.get();
    engine::Transform* toggle = emotes->emotes_list->parent()->Find("EmoteToggle");
    ASSERT_NE(toggle, nullptr);
    ClickInWindow(CentreOf(*toggle->gameObject().GetComponent<ui::RectTransform>()));
    Frames(2);
    ASSERT_TRUE(emotes->emotesTabActive);
    ClickInWindow(CentreOf(
        *emotes->emotes_list->GetChild(0)->GetChild(0)->GetComponent<ui::RectTransform>()));
    Seconds(1.0);
    EXPECT_TRUE(emotes->ally_emote->activeSelf());
    EXPECT_TRUE(Shot("window_full_board"));

    // The bot runs out of lives: the rules declare the result and the end sequence plays.
    ServerState(opponentId)->lives = 0;
    Seconds(4.5);
    EXPECT_TRUE(Shot("window_result"));
}

TEST_F(MatchWindowTest, TheBoardOfATeamOneClientIsTurned) {
    Connect(1);
    Seconds(9.0);
    const int first = FirstFilledSlot();
    ASSERT_GE(first, 0);
    DragInWindow(SlotCentre(first), CellCentre({2, 8}));
    Seconds(1.0);
    EXPECT_TRUE(Shot("window_full_board_team1"));
}

}  // namespace
}  // namespace zoo::presentation::testing
