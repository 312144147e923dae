/*
 * Checks the rectangles that layout groups, size fitters, anchors and canvas scaling produce. Each
 * test builds a small tree, runs a frame so that pending layout is done, and compares results with
 * numbers worked out by hand. World rectangles are in screen pixels with y growing upwards, so
 * tests that care about the distance from a top edge subtract yMax from the parent's height. Two
 * tables of cases cover row alignment and boxed canvases, and one test counts rebuilds to show
 * that an unchanged tree costs none.
 */
#include <gtest/gtest.h>

#include "ui/content_size_fitter.h"
#include "ui/flow_layout_group.h"
#include "ui/layout_element.h"
#include "ui/layout_group.h"
#include "ui/layout_rebuilder.h"
#include "ui/text.h"
#include "ui_fixture.h"

namespace zoo::ui::testing {
namespace {

// x and y are the lower left corner. The checks are non-fatal, so one run reports every side that
// is off.
void ExpectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

// Sets just the preferred size, which a group uses when it controls its children. The rectangle's
// own size is left alone; callers whose group does not control children must set it too.
RectTransform* Sized(const std::string& name, RectTransform* parent, float w, float h) {
    auto* rt = CreateUiObject(name, parent);
    auto* e = rt->gameObject().AddComponent<LayoutElement>();
    e->SetPreferredWidth(w);
    e->SetPreferredHeight(h);
    return rt;
}

class LayoutTest : public UiTest {};

// A panel that fits its column: a wrapping text, a row that shares its spare width, and a
// wrapping grid, each sized from its content, laid out in one pass.
TEST_F(LayoutTest, NestedGroupsAndFittersLayOutInOnePass) {
    auto* canvas = MakeCanvas();
    auto* panel = CreateUiObject("Panel", canvas);
    panel->SetAnchors({0.5f, 1}, {0.5f, 1});
    // The pivot sits on the top edge, so the panel hangs from the canvas's top and grows downwards
    // as its content gets taller.
    panel->SetPivot({0.5f, 1});
    // The height of 0 is a placeholder that the fitter replaces. The width of 400 stays and leaves
    // 380 inside the padding.
    panel->SetSizeDelta({400, 0});
    auto* column = panel->gameObject().AddComponent<VerticalLayoutGroup>();
    column->SetPadding({10, 10, 10, 10});
    column->SetSpacing(5);
    column->SetChildControlWidth(true);
    column->SetChildControlHeight(true);
    column->SetChildForceExpandHeight(false);
    panel->gameObject().AddComponent<ContentSizeFitter>()->SetVerticalFit(
        ContentSizeFitter::FitMode::PreferredSize);

    auto* title = CreateUiObject("Title", panel)->gameObject().AddComponent<Text>();
    title->SetFontSize(40);  // 20 units a character
    // 19 characters up to "dddd" take exactly 380 units and still fit; all 24 would need 480. The
    // title's height therefore depends on its width, which has to be settled first.
    title->SetText("aaaa bbbb cccc dddd eeee");

    auto* row = CreateUiObject("Row", panel);
    auto* h = row->gameObject().AddComponent<HorizontalLayoutGroup>();
    h->SetSpacing(10);
    h->SetChildControlWidth(true);
    h->SetChildControlHeight(true);
    // Lets Left keep its own height of 30 in a row that is 50 high because of Right.
    h->SetChildForceExpandHeight(false);
    auto* left = Sized("Left", row, 100, 30);
    auto* right = Sized("Right", row, 200, 50);

    auto* grid = CreateUiObject("Grid", panel);
    auto* flow = grid->gameObject().AddComponent<FlowLayoutGroup>();
    flow->SetSpacing({15, 15});
    flow->SetPadding({10, 10, 10, 10});
    flow->SetChildAlignment(TextAnchor::UpperCenter);
    std::vector<RectTransform*> tiles;
    for (int i = 0; i < 5; ++i) tiles.push_back(Sized("Tile" + std::to_string(i), grid, 100, 40));

    Frame();

    // 380 wide inside the padding: the title wraps after "dddd" onto two 40-unit lines.
    ExpectRect(panel->WorldRect(), 340, 1645, 400, 275);
    ExpectRect(title->rectTransform().WorldRect(), 350, 1830, 380, 80);
    // The row takes its preferred height; 70 spare units go half to each child.
    ExpectRect(row->WorldRect(), 350, 1775, 380, 50);
    // Spare width is 380 - 100 - 200 - 10 = 70, so the children become 135 and 235 wide, and Right
    // starts at 350 + 135 + 10 = 495.
    ExpectRect(left->WorldRect(), 350, 1795, 135, 30);
    ExpectRect(right->WorldRect(), 495, 1775, 235, 50);
    // Three tiles fit the grid's 360 inner units, two wrap; each line is centred.
    ExpectRect(grid->WorldRect(), 350, 1655, 380, 115);
    // Three tiles with gaps take 330 of the 360, so the line is shifted by 15: 350 + 10 + 15 =
    // 375.
    ExpectRect(tiles[0]->WorldRect(), 375, 1720, 100, 40);
    ExpectRect(tiles[2]->WorldRect(), 605, 1720, 100, 40);
    // Two tiles with a gap take 215, which leaves 145; half of that is 72.5, so the line starts at
    // 360 + 72.5.
    ExpectRect(tiles[3]->WorldRect(), 432.5f, 1665, 100, 40);
    ExpectRect(tiles[4]->WorldRect(), 547.5f, 1665, 100, 40);
}

struct RowCase {
    const char* name;
    TextAnchor alignment;
    // Applies to both width and height, whereas expandWidth below concerns the width alone.
    bool control;
    bool expandWidth;
    // Expected left edge, distance from the row's top and width of both children.
    float x1, top1, w1, x2, top2, w2;
};

class HorizontalLayoutCases : public LayoutTest, public ::testing::WithParamInterface<RowCase> {};

// The row is 300 x 100 and the children need 50 + 10 + 70 = 130, which leaves 170. Packed and
// centred they start at 170 / 2 = 85, packed to the right at 170. Expanded, each cell gains 85:
// 135 and 155, the second starting at 145. A child that keeps its 50 is then centred at (135 - 50)
// / 2 = 42.5.
TEST_P(HorizontalLayoutCases, PlacesChildren) {
    const RowCase& c = GetParam();
    auto* canvas = MakeCanvas();
    auto* row = Box("Row", canvas, {0, 0, 300, 100});
    auto* group = row->gameObject().AddComponent<HorizontalLayoutGroup>();
    group->SetSpacing(10);
    group->SetChildAlignment(c.alignment);
    group->SetChildControlWidth(c.control);
    group->SetChildControlHeight(c.control);
    group->SetChildForceExpandWidth(c.expandWidth);
    group->SetChildForceExpandHeight(false);
    auto* a = Sized("A", row, 50, 20);
    // Same numbers as the preferred size, so a case gets equal starting sizes whether or not the
    // group controls them.
    a->SetSizeDelta({50, 20});
    auto* b = Sized("B", row, 70, 40);
    b->SetSizeDelta({70, 40});
    Frame();
    Rect ra = a->WorldRect(), rb = b->WorldRect();
    EXPECT_FLOAT_EQ(ra.x, c.x1);
    // The row's bottom is at 0 and its top at 100, so this is the gap above the child: 80 for a
    // 20-high child at the bottom.
    EXPECT_FLOAT_EQ(100 - ra.yMax(), c.top1);
    EXPECT_FLOAT_EQ(ra.width, c.w1);
    EXPECT_FLOAT_EQ(rb.x, c.x2);
    EXPECT_FLOAT_EQ(100 - rb.yMax(), c.top2);
    EXPECT_FLOAT_EQ(rb.width, c.w2);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, HorizontalLayoutCases,
    ::testing::Values(
        RowCase{"PackedUpperLeft", TextAnchor::UpperLeft, false, false, 0, 0, 50, 60, 0, 70},
        RowCase{"PackedMiddleCenter", TextAnchor::MiddleCenter, false, false, 85, 40, 50, 145, 30,
                70},
        // Expanded cells of 135 and 155; uncontrolled children keep their size in them.
        RowCase{"ExpandedCellsUpperLeft", TextAnchor::UpperLeft, false, true, 0, 0, 50, 145, 0, 70},
        RowCase{"ExpandedCellsMiddleCenter", TextAnchor::MiddleCenter, false, true, 42.5f, 40, 50,
                187.5f, 30, 70},
        RowCase{"ControlledExpandedLowerRight", TextAnchor::LowerRight, true, true, 0, 80, 135, 145,
                60, 155},
        RowCase{"ControlledPackedLowerRight", TextAnchor::LowerRight, true, false, 170, 80, 50, 230,
                60, 70}),
    [](const ::testing::TestParamInfo<RowCase>& c) { return std::string(c.param.name); });

TEST_F(LayoutTest, UnchangedTreeIsNotLaidOutAgain) {
    auto* canvas = MakeCanvas();
    auto* column = Box("Column", canvas, {0, 0, 200, 500});
    auto* group = column->gameObject().AddComponent<VerticalLayoutGroup>();
    // Makes First's height follow its text, which is what moves Second in the checks below.
    group->SetChildControlHeight(true);
    group->SetChildForceExpandHeight(false);
    auto* first = CreateUiObject("First", column)->gameObject().AddComponent<Text>();
    first->SetFontSize(20);
    first->SetText("one");
    auto* second = Sized("Second", column, 200, 30);
    Frame();
    // The count is kept as a baseline, and later checks are relative to it, so the rebuilds of the
    // initial build don't matter.
    auto settled = LayoutRebuilder::rebuildCount();
    EXPECT_EQ(LayoutRebuilder::pendingCount(), 0u);

    for (int i = 0; i < 3; ++i) Frame();
    first->SetText("one");  // same text
    Frame();
    EXPECT_EQ(LayoutRebuilder::rebuildCount(), settled);
    // One line at font size 20 is 20 high, so Second starts 20 below the top; with two lines it
    // starts at 40.
    EXPECT_FLOAT_EQ(500 - second->WorldRect().yMax(), 20);

    first->SetText("one\ntwo");
    Frame();
    EXPECT_EQ(LayoutRebuilder::rebuildCount(), settled + 1);
    EXPECT_FLOAT_EQ(500 - second->WorldRect().yMax(), 40);

    // Reordering and deactivating children are changes too.
    second->transform().SetAsFirstSibling();
    Frame();
    EXPECT_FLOAT_EQ(500 - second->WorldRect().yMax(), 0);
    // Second, 30 high, is now above First.
    EXPECT_FLOAT_EQ(500 - first->rectTransform().WorldRect().yMax(), 30);
    second->gameObject().SetActive(false);
    Frame();
    EXPECT_FLOAT_EQ(500 - first->rectTransform().WorldRect().yMax(), 0);
    // Three changes, each followed by a frame, gave exactly one rebuild apiece: the text, the
    // order and the deactivation.
    EXPECT_EQ(LayoutRebuilder::rebuildCount(), settled + 3);
}

TEST_F(LayoutTest, CanvasScalesToTheScreenAndAnchorsFollowTheParent) {
    // Half of the 1080 x 1920 reference in both directions, hence the scale factor of 0.5.
    gfx::Screen::SetSize(540, 960);
    auto* canvas = MakeCanvas();
    auto* fill = CreateUiObject("Fill", canvas);
    fill->SetAnchors({0, 0}, {1, 1});
    fill->SetOffsetMin({10, 10});
    fill->SetOffsetMax({-10, -10});
    auto* corner = CreateUiObject("Corner", fill);
    corner->SetAnchors({1, 1}, {1, 1});
    corner->SetPivot({1, 1});
    corner->SetSizeDelta({100, 50});
    corner->SetAnchoredPosition({-20, -30});
    Frame();

    EXPECT_FLOAT_EQ(canvas->GetComponent<Canvas>()->scaleFactor(), 0.5f);
    // rect() is in the canvas's own units around its centre, so it stays at the reference size
    // whatever the window.
    ExpectRect(canvas->rect(), -540, -960, 1080, 1920);
    // The 10-unit margins become 5 pixels: 540 - 2 x 5 = 530 wide and 960 - 2 x 5 = 950 high.
    ExpectRect(fill->WorldRect(), 5, 5, 530, 950);
    // In canvas units Fill's top right is (1070, 1910); the offset puts Corner's at (1050, 1880)
    // and its lower left at (950, 1830), halved on screen.
    ExpectRect(corner->WorldRect(), 475, 915, 50, 25);

    // The window grows: the canvas keeps its reference size, pixels double.
    gfx::Screen::SetSize(1080, 1920);
    Frame();
    ExpectRect(fill->WorldRect(), 10, 10, 1060, 1900);
    ExpectRect(corner->WorldRect(), 950, 1830, 100, 50);
    EXPECT_EQ(corner->anchoredPosition(), Vec2(-20, -30));

    // Reparenting keeps the world position; the anchored position follows.
    auto* other = Box("Other", canvas, {0, 0, 200, 200});
    corner->transform().SetParent(&other->transform());
    ExpectRect(corner->WorldRect(), 950, 1830, 100, 50);
    // Corner's pivot is at (1050, 1880) and its anchor is now Other's top right at (200, 200), so
    // the stored offset is the difference, (850, 1680).
    EXPECT_EQ(corner->anchoredPosition(), Vec2(1050 - 200, 1880 - 200));
}

struct BoxCase {
    const char* name;
    int screenWidth, screenHeight;
    // Where the boxed canvas lands on the screen, in pixels.
    float x, y, width, height;
};

class BoxedCanvasCases : public LayoutTest, public ::testing::WithParamInterface<BoxCase> {};

// A layout made for the portrait reference keeps its shape in any window: a wide one gets bars
// at the sides, a tall one above and below, and the corners of the layout stay its corners.
TEST_P(BoxedCanvasCases, KeepsTheReferenceWholeAndCentred) {
    const BoxCase& c = GetParam();
    gfx::Screen::SetSize(c.screenWidth, c.screenHeight);
    auto* canvas = MakeCanvas();
    canvas->GetComponent<CanvasScaler>()->boxToReference = true;
    auto* fill = CreateUiObject("Fill", canvas);
    fill->SetAnchors({0, 0}, {1, 1});
    fill->SetOffsetMin({0, 0});
    fill->SetOffsetMax({0, 0});
    auto* corner = CreateUiObject("TopRight", fill);
    corner->SetAnchors({1, 1}, {1, 1});
    corner->SetPivot({1, 1});
    // A tenth of the reference in each direction, so on screen it must cover the top right tenth
    // of the boxed area.
    corner->SetSizeDelta({108, 192});
    Frame();

    ExpectRect(canvas->rect(), -540, -960, 1080, 1920);
    ExpectRect(fill->WorldRect(), c.x, c.y, c.width, c.height);
    ExpectRect(corner->WorldRect(), c.x + c.width * 0.9f, c.y + c.height * 0.9f, c.width * 0.1f,
               c.height * 0.1f);
}

// The smaller of the two ratios sets the scale. Landscape: 540 / 1920 = 0.28125 gives a width of
// 303.75 and side bars of (960 - 303.75) / 2 = 328.125. Square: 800 / 1920 gives a width of 450
// and bars of 175. The tall window is held by its width, 540 / 1080 = 0.5, leaving 120 above and
// below.
INSTANTIATE_TEST_SUITE_P(
    Layout, BoxedCanvasCases,
    ::testing::Values(BoxCase{"SameShape", 540, 960, 0, 0, 540, 960},
                      BoxCase{"Landscape", 960, 540, 328.125f, 0, 303.75f, 540},
                      BoxCase{"TallerThanTheReference", 540, 1200, 0, 120, 540, 960},
                      BoxCase{"Square", 800, 800, 175, 0, 450, 800}),
    [](const ::testing::TestParamInfo<BoxCase>& c) { return std::string(c.param.name); });

TEST_F(LayoutTest, ABoxedCanvasFollowsTheWindowsResizes) {
    gfx::Screen::SetSize(540, 960);
    auto* canvas = MakeCanvas();
    canvas->GetComponent<CanvasScaler>()->boxToReference = true;
    auto* fill = CreateUiObject("Fill", canvas);
    fill->SetAnchors({0, 0}, {1, 1});
    // With anchors on opposite corners the size is relative to the parent, so zero means exactly
    // as large as the canvas.
    fill->SetSizeDelta({0, 0});
    Frame();
    ExpectRect(fill->WorldRect(), 0, 0, 540, 960);
    gfx::Screen::SetSize(1920, 1080);
    Frame();
    EXPECT_FLOAT_EQ(canvas->GetComponent<Canvas>()->scaleFactor(), 0.5625f);
    // 1080 x 0.5625 = 607.5 wide, and (1920 - 607.5) / 2 = 656.25 on either side.
    ExpectRect(fill->WorldRect(), 656.25f, 0, 607.5f, 1080);
}

}  // namespace
}  // namespace zoo::ui::testing
