/*
 * Presses and clicks at chosen points over three overlapping image boxes and compares what
 * UIClickLister logs with the boxes under the pointer.
 */
#include <gtest/gtest.h>

#include "engine/log.h"
#include "frontend/ui_click_lister.h"
#include "gfx/input.h"
#include "ui/image.h"
#include "ui/ui_fixture.h"

namespace zoo::frontend {
namespace {

using engine::LogCapture;
using engine::LogLevel;

class ClickListerTest : public ui::testing::UiTest {
  protected:
    ClickListerTest() {
        auto* canvas = MakeCanvas();
        MakeEventSystem();
        ImageBox("Back", canvas, {0, 0, 400, 400});
        auto* panel = Box("Panel", canvas, {100, 100, 200, 200});
        panel->gameObject().AddComponent<ui::Image>();
        // The badge is placed relative to the panel, so it starts at 100, 100 on the canvas and
        // the point 110, 110 lies inside all three boxes.
        ImageBox("Badge", panel, {0, 0, 50, 50});
        lister = engine::GameObject::Create("Lister")->AddComponent<UIClickLister>();
        Frame();
    }
    UIClickLister* lister = nullptr;
};

TEST_F(ClickListerTest, APressListsTheStackedHitsFrontMostFirst) {
    lister->active = true;
    LogCapture log;
    Press({110, 110});
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Clicked on: Badge, Panel, Back"));
    Release({110, 110});
    MoveTo({120, 120});
    EXPECT_EQ(log.lines().size(), 1u) << "only a press is listed";
}

TEST_F(ClickListerTest, NothingIsLoggedWhenInactiveOrOnEmptySpace) {
    LogCapture log;
    Click({110, 110});
    lister->active = true;
    // Lies outside the 400 by 400 back image, so the lister is active but has no hit to name.
    Click({900, 1500});
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace zoo::frontend
