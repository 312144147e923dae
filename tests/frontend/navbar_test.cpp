/*
 * Drives a tab bar and its row of screens with simulated frames and pointer events, then reads the
 * outcome from the row's position, the focused tab and the canvas of each screen. Every test calls
 * Build first, which creates the objects and runs one frame so that the manager is set up. Queued
 * pointer events take effect only in the next Step. One UI unit equals one pixel and a page is as
 * wide as the screen, so page i rests at x = -i * width; most expected positions follow from that.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "frontend/nav_button.h"
#include "frontend/navbar_manager.h"
#include "gfx/input.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/texture.h"
#include "ui/canvas.h"
#include "ui/graphic_raycaster.h"
#include "ui/image.h"
#include "ui/layout_group.h"
#include "ui/scroll_rect.h"
#include "ui/text.h"
#include "ui/ui_fixture.h"
#include "ui/ui_object.h"

namespace zoo::frontend {
namespace {

using engine::Vec2;
using ui::RectTransform;

// Stretches the rectangle over its whole parent. Because it is tied to the parent's corners with
// no offsets, it also follows when the screen is resized.
void Fill(RectTransform* rect) {
    rect->SetAnchors({0, 0}, {1, 1});
    rect->SetOffsetMin({0, 0});
    rect->SetOffsetMax({0, 0});
}

/// A menu of `tabs` screens one viewport wide (W UI units = W screen pixels) with a tab bar,
/// the first tab focused.
class NavbarTest : public ui::testing::UiTest {
  protected:
    // Builds canvas, viewport, row, tabs and finally the manager. The screens are only parented to
    // the row here; their places side by side and their canvases are there once the manager has
    // run.
    void Build(int tabs, int width) {
        gfx::Screen::SetSize(width, 1600);
        auto* canvas = ui::CreateUiObject("Canvas");
        canvas->gameObject().AddComponent<ui::Canvas>()->SetScaleFactor(1.0f);
        canvas->gameObject().AddComponent<ui::GraphicRaycaster>();
        MakeEventSystem();
        menu = ui::CreateUiObject("Menu", canvas);
        Fill(menu);
        auto* viewport = ui::CreateUiObject("Viewport", menu);
        Fill(viewport);
        row = ui::CreateUiObject("Row", viewport);
        auto* bar = ui::CreateUiObject("Navbar", menu);
        for (int i = 0; i < tabs; ++i) {
            auto* screen = ui::CreateUiObject("Screen" + std::to_string(i), row);
            screen->gameObject().AddComponent<ui::Image>();
            screens.push_back(screen);
            buttons.push_back(MakeButton(i, bar, screen));
        }
        navbar = menu->gameObject().AddComponent<NavbarManager>();
        // The references are set before the first Step, so they are in place when the manager's
        // first frame runs.
        navbar->group = row;
        navbar->bottomNavbarContainer = &bar->gameObject();
        navbar->focused = buttons[0];
        Step();
    }

    // The button gets its label, icon group and screen but not its icon image or a selected
    // picture. The button finds the image itself, and a test that needs a selected picture sets
    // one.
    NavButton* MakeButton(int i, RectTransform* bar, RectTransform* screen) {
        auto* object = ui::CreateUiObject("Tab" + std::to_string(i), bar);
        auto* label = ui::CreateUiObject("Label", object)->gameObject().AddComponent<ui::Text>();
        label->SetText("Tab");
        auto* iconGroup = ui::CreateUiObject("IconGroup", object);
        auto* layout = iconGroup->gameObject().AddComponent<ui::HorizontalLayoutGroup>();
        ui::CreateUiObject("Icon", iconGroup)
            ->gameObject()
            .AddComponent<ui::Image>()
            ->SetSprite(original);
        auto* button = object->gameObject().AddComponent<NavButton>();
        button->text = label;
        button->icon = layout;
        button->screen = &screen->gameObject();
        return button;
    }

    // The input frame opens before the engine steps, so the engine sees the events queued since
    // the last call.
    void Step(double dt = 0.02) {
        gfx::Input::NewFrame();
        engine.Step(dt);
    }
    void Run(double seconds, double dt = 0.02) {
        // Adding up dt leaves a small rounding error. The slack keeps that error from causing one
        // frame too many: 2.0 seconds at 0.02 are 100 steps.
        for (double t = 0; t < seconds - 1e-9; t += dt) Step(dt);
    }
    float X() const { return row->anchoredPosition().x; }
    // Needs a finished Build, because the canvas is looked up on the screen and used without a
    // null check.
    bool CanvasOn(int i) const {
        return screens[i]->gameObject().GetComponent<ui::Canvas>()->enabled();
    }
    int Focused() const { return navbar->GetFocusedIndex(); }

    /// Presses at `from`, moves by `travel` over `seconds` and releases there.
    void Swipe(Vec2 from, Vec2 travel, double seconds) {
        // The press gets a frame of its own, so the moves that follow start from a known point.
        gfx::Input::QueuePointerDown(from);
        Step();
        // Rounds to the nearest whole frame, with at least one: 0.3 seconds give 15 frames, so a
        // travel of -120 moves 8 pixels per frame. The speed of the swipe comes from this spread.
        int frames = std::max(1, static_cast<int>(seconds / 0.02 + 0.5));
        for (int f = 1; f <= frames; ++f) {
            // Each position is worked out from the start point, so no error adds up and the last
            // move lands where the pointer is released.
            gfx::Input::QueuePointerMove(from + travel * (static_cast<float>(f) / frames));
            Step();
        }
        gfx::Input::QueuePointerUp(from + travel);
        Step();
    }

    std::shared_ptr<gfx::Sprite> original = gfx::Sprite::Create(gfx::Texture::Create(4, 4));
    RectTransform* menu = nullptr;
    RectTransform* row = nullptr;
    std::vector<RectTransform*> screens;
    std::vector<NavButton*> buttons;
    NavbarManager* navbar = nullptr;
};

TEST_F(NavbarTest, FourTabsLaySideBySideAndTheThirdTabsPageIsTwoPagesLeft) {
    Build(4, 1000);
    ASSERT_EQ(navbar->buttons.size(), 4u);
    EXPECT_EQ(screens[2]->anchorMin(), (Vec2{2, 0}));
    EXPECT_EQ(screens[2]->anchorMax(), (Vec2{3, 1}));
    EXPECT_EQ(X(), 0.0f);
    EXPECT_TRUE(CanvasOn(0));
    EXPECT_FALSE(CanvasOn(1));

    navbar->Focus(&buttons[2]->gameObject());
    Step();
    EXPECT_TRUE(CanvasOn(1) && CanvasOn(2) && CanvasOn(3)) << "the slide draws the neighbours";
    // Page 0 is switched off at once although the slide starts there: the drawn pages are the
    // target and its neighbours, not those the row passes.
    EXPECT_FALSE(CanvasOn(0));
    Run(2.0);
    // An exact comparison works because the slide ends by snapping onto the page instead of only
    // approaching it.
    EXPECT_EQ(X(), -2000.0f);
    EXPECT_EQ(Focused(), 2);
    EXPECT_FALSE(navbar->moveCoroutine.IsRunning());
    EXPECT_TRUE(CanvasOn(2));
    EXPECT_FALSE(CanvasOn(1) || CanvasOn(3)) << "at rest only the shown screen draws";
}

// One pointer move and the state it should leave; rowMovedBy counts from the middle page's rest
// position.
struct GestureCase {
    const char* name;
    Vec2 travel;
    bool tracking, dragging;
    float rowMovedBy;
};
// GoogleTest finds this overload by the argument's type and prints the case name in messages
// instead of the raw bytes of the struct.
void PrintTo(const GestureCase& c, std::ostream* os) {
    *os << c.name;
}

class NavbarGestureTest : public NavbarTest, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(NavbarGestureTest, AShortOrSteepMoveNeverDragsTheRow) {
    const GestureCase& c = GetParam();
    Build(3, 1000);
    // The middle page has a neighbour on both sides, so the damping at the ends of the row does
    // not affect the result.
    navbar->Focus(&buttons[1]->gameObject());
    Run(2.0);
    const Vec2 from{500, 800};
    gfx::Input::QueuePointerDown(from);
    Step();
    gfx::Input::QueuePointerMove(from + c.travel);
    Step();
    EXPECT_EQ(navbar->trackSwipe, c.tracking);
    EXPECT_EQ(navbar->isDragging, c.dragging);
    EXPECT_EQ(X(), -1000.0f + c.rowMovedBy);
}

// Nine units are too short to decide, so tracking goes on without a drag. 12 across and 10 up is a
// ratio of 1.2, below one and a half, and ends the tracking. 12 by 2 and 30 by 5 are ratios of 6
// and start a drag. The row then moves by the whole travel, 12 or -30, not just by the part beyond
// the starting distance.
INSTANTIATE_TEST_SUITE_P(
    Gestures, NavbarGestureTest,
    ::testing::Values(GestureCase{"NinePixels", {9, 0}, true, false, 0},
                      GestureCase{"SteeperThanOneAndAHalf", {12, -10}, false, false, 0},
                      GestureCase{"Horizontal", {12, -2}, true, true, 12},
                      GestureCase{"HorizontalLeft", {-30, 5}, true, true, -30}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(NavbarTest, TheRowFollowsAThirdOfTheDragPastEitherEnd) {
    Build(3, 1000);
    gfx::Input::QueuePointerDown({500, 800});
    Step();
    gfx::Input::QueuePointerMove({700, 800});
    Step();
    // The share is 0.3: a drag of 200 past the end moves the row by 60.
    EXPECT_FLOAT_EQ(X(), 60.0f);
    // Releasing and letting the row settle ends this drag before the other end is tried.
    gfx::Input::QueuePointerUp({700, 800});
    Step();
    Run(2.0);

    navbar->Focus(&buttons[2]->gameObject());
    Run(2.0);
    gfx::Input::QueuePointerDown({500, 800});
    Step();
    gfx::Input::QueuePointerMove({300, 800});
    Step();
    EXPECT_FLOAT_EQ(X(), -2000.0f - 60.0f);
}

// A swipe of dx pixels lasting the given seconds, from the start tab to the tab that should have
// focus after it.
struct ReleaseCase {
    const char* name;
    int width;
    int startTab;
    float dx;
    double seconds;
    int endTab;
};
void PrintTo(const ReleaseCase& c, std::ostream* os) {
    *os << c.name;
}

class NavbarReleaseTest : public NavbarTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(NavbarReleaseTest, ASwipePagesByItsLengthAndSpeed) {
    const ReleaseCase& c = GetParam();
    Build(3, c.width);
    navbar->Focus(&buttons[c.startTab]->gameObject());
    Run(2.0);
    Swipe({c.width / 2.0f, 800}, {c.dx, 0}, c.seconds);
    // Focus is already decided on the frame of the release; the row slides there afterwards.
    EXPECT_EQ(Focused(), c.endTab);
    EXPECT_FALSE(navbar->isDragging);
    EXPECT_FALSE(navbar->trackSwipe);
    Run(2.0);
    EXPECT_EQ(X(), -static_cast<float>(c.endTab * c.width)) << "the row settles on its page";
}

// On 1000 pixels a slow 120 stays and a slow 160 pages, so the share of the width that pages lies
// between 12 and 16 percent. 120 in 0.3 seconds is 400 per second and pages by speed. On 500
// pixels, 90 in 0.2 seconds is 18 percent at 450 per second, yet it stays, while 100 pages: a
// minimum length applies besides share and speed. Swipes past either end do not wrap around.
INSTANTIATE_TEST_SUITE_P(
    Swipes, NavbarReleaseTest,
    ::testing::Values(ReleaseCase{"Slow120SnapsBack", 1000, 1, -120, 1.0, 1},
                      ReleaseCase{"Quick120Pages", 1000, 1, -120, 0.3, 2},
                      ReleaseCase{"Slow160Pages", 1000, 1, -160, 1.0, 2},
                      ReleaseCase{"RightGoesBack", 1000, 1, 160, 1.0, 0},
                      ReleaseCase{"Quick90OnANarrowScreenStays", 500, 1, -90, 0.2, 1},
                      ReleaseCase{"Quick100OnANarrowScreenPages", 500, 1, -100, 0.2, 2},
                      ReleaseCase{"BeforeTheFirstSnapsBack", 1000, 0, 300, 0.2, 0},
                      ReleaseCase{"PastTheLastSnapsBack", 1000, 2, -300, 0.2, 2}),
    [](const auto& p) { return std::string(p.param.name); });

// The same swipe runs over both kinds of list. 400 pixels in 0.2 seconds is enough to page, as the
// vertical list shows, so only the horizontal list can be what holds the page still.
TEST_F(NavbarTest, APressOnAHorizontalListNeverPages) {
    Build(3, 1000);
    for (bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "horizontal list" : "vertical list");
        navbar->Focus(&buttons[0]->gameObject());
        Run(2.0);
        auto* list = ui::CreateUiObject("List", screens[0]);
        list->SetSizeDelta({800, 200});
        list->gameObject().AddComponent<ui::Image>();
        auto* scroll = list->gameObject().AddComponent<ui::ScrollRect>();
        scroll->horizontal = horizontal;
        scroll->vertical = !horizontal;
        auto* item = ui::CreateUiObject("Item", list);
        item->SetSizeDelta({100, 100});
        item->gameObject().AddComponent<ui::Image>();
        // The press lands on a child of the list, so the scroll rectangle has to be found through
        // the parents of what was hit.
        Vec2 onItem = item->WorldRect().center();

        Swipe(onItem, {-400, 0}, 0.2);
        EXPECT_EQ(Focused(), horizontal ? 0 : 1);
        // The list must be gone before the next round, which puts its own list in the same place
        // on the same screen.
        engine::Destroy(&list->gameObject());
        Step();
    }
}

// No frame runs between the calls: the focused index changes at once, ahead of the slide. The step
// from 0 back to 2 is what a swipe refuses to do.
TEST_F(NavbarTest, NextAndPreviousWrapAround) {
    Build(3, 1000);
    navbar->NavigatePrevious();
    EXPECT_EQ(Focused(), 2);
    navbar->NavigateNext();
    EXPECT_EQ(Focused(), 0);
    navbar->NavigateNext();
    EXPECT_EQ(Focused(), 1);
}

TEST_F(NavbarTest, ResizingKeepsTheFocusedPageInView) {
    Build(4, 1000);
    navbar->Focus(&buttons[2]->gameObject());
    Run(2.0);
    gfx::Screen::SetSize(700, 1200);
    Step();
    // One frame is enough, without a slide: page 2 at the new width of 700 rests at -1400.
    EXPECT_EQ(X(), -1400.0f);
    EXPECT_EQ(screens[2]->WorldRect().x, 0.0f) << "the focused screen fills the viewport";
    EXPECT_EQ(screens[2]->WorldRect().width, 700.0f);
}

// The row's distance from its page when the slide starts, and whether the first step should end
// it.
struct SnapCase {
    const char* name;
    float offset;
    bool snapsAtOnce;
};
void PrintTo(const SnapCase& c, std::ostream* os) {
    *os << c.name;
}

class NavbarSnapTest : public NavbarTest, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(NavbarSnapTest, TheSlideSnapsOnceWithinTwoUnits) {
    const SnapCase& c = GetParam();
    Build(3, 1000);
    navbar->Focus(&buttons[1]->gameObject());
    Run(2.0);
    row->SetAnchoredPosition({-1000.0f + c.offset, 0});
    // The slide is started by hand after the row was moved off its settled place. Its first part
    // runs inside this call, so the checks below need no frame.
    navbar->moveCoroutine = navbar->StartCoroutine(navbar->MoveToGroup());
    if (c.snapsAtOnce) {
        EXPECT_EQ(X(), -1000.0f);
        EXPECT_FALSE(navbar->moveCoroutine.IsRunning());
    } else {
        EXPECT_NE(X(), -1000.0f);
        EXPECT_LT(std::abs(X() + 1000.0f), std::abs(c.offset)) << "a smoothing step toward it";
        EXPECT_TRUE(navbar->moveCoroutine.IsRunning());
    }
}

// Exactly two units still count as close enough, and the sign of the offset does not matter.
INSTANTIATE_TEST_SUITE_P(Snap, NavbarSnapTest,
                         ::testing::Values(SnapCase{"OneAndAHalfUnits", 1.5f, true},
                                           SnapCase{"TwoUnits", -2.0f, true},
                                           SnapCase{"TwoAndAHalfUnits", 2.5f, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(NavbarTest, TabAnimationsLiftTheIconByRoundedStepsAndSwapThePictures) {
    Build(2, 1000);
    auto selected = gfx::Sprite::Create(gfx::Texture::Create(4, 4));
    buttons[1]->selectedSprite = selected;
    // The lift is the bottom padding of the icon's layout group, which pushes the icon up.
    auto lift = [](NavButton* b) { return b->icon->padding().bottom; };
    std::vector<float> rising, falling;
    Run(0.5, 0.025);  // the first step of the focus reads the frame time too
    navbar->Focus(&buttons[1]->gameObject());
    auto* iconImage = buttons[1]->iconImage.get();
    ASSERT_NE(iconImage, nullptr) << "found under the icon group";
    EXPECT_EQ(buttons[1]->originalSprite, original);
    // Read before any frame, so 0 and 30 are the starting values. The four steps of 0.025 that
    // follow bring t to 1, which makes the animation 0.1 seconds long.
    rising.push_back(lift(buttons[1]));
    falling.push_back(lift(buttons[0]));
    for (int i = 0; i < 4; ++i) {
        Step(0.025);
        rising.push_back(lift(buttons[1]));
        falling.push_back(lift(buttons[0]));
    }
    // t = 0, 0.25, 0.5, 0.75, then 1: 7.5 rounds to 8 and 22.5 to 22 (halves to even).
    EXPECT_EQ(rising, (std::vector<float>{0, 8, 15, 22, 30}));
    EXPECT_EQ(falling, (std::vector<float>{30, 22, 15, 8, 0}));
    EXPECT_EQ(iconImage->sprite(), selected);
    EXPECT_EQ(buttons[0]->iconImage->sprite(), original) << "no unselected picture: the original";
    EXPECT_FLOAT_EQ(buttons[1]->text->color.a, 1.0f);
    EXPECT_TRUE(buttons[1]->text->gameObject().activeSelf());
    EXPECT_FALSE(buttons[0]->text->gameObject().activeSelf());
}

}  // namespace
}  // namespace zoo::frontend
