/*
 * Renders real widgets on a headless 540x960 display and judges the pixels. One test compares a
 * popup over a shop page with a stored picture; the other checks, for several size tags, that text
 * stays inside its own box. Both set up in the same order: engine, display, UI renderer, look and
 * canvas come first, then the markup is rendered, frames are stepped, and a frame is drawn before
 * the screenshot is taken.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/resources.h"
#include "gfx/display.h"
#include "gfx/sprite.h"
#include "gfx/texture.h"
#include "screenshot_compare.h"
#include "sdui/popup_queue_manager.h"
#include "sdui/sdui_look.h"
#include "sdui/sdui_renderer.h"
#include "ui/canvas.h"
#include "ui/canvas_scaler.h"
#include "ui/image.h"
#include "ui/rect_transform.h"
#include "ui/text.h"
#include "ui/ui_object.h"
#include "ui/ui_renderer.h"

namespace zoo::sdui {
namespace {

/// The picture against tests/sdui/reference/<name>.png (rewritten with
/// ZOOVANTA_UPDATE_SCREENSHOTS=1).
::testing::AssertionResult MatchesSduiReference(const gfx::Image& actual, const std::string& name) {
    return gfx::testing::MatchesReferenceIn(actual, ZOO_SDUI_REFERENCES, name, "sdui_" + name);
}

TEST(SduiScreenshot, PopupWithAFormOverAPageWithAGrid) {
    engine::Engine engine(std::make_shared<engine::ManualClock>());
    auto display = gfx::Display::CreateHeadless(540, 960);
    ui::UiRenderer::Attach(*display);

    // One flat colour for each grid item, so the loop below must not run past these eight entries.
    const gfx::Color colours[] = {{0.9f, 0.3f, 0.3f}, {0.3f, 0.7f, 0.4f}, {0.3f, 0.5f, 0.9f},
                                  {0.9f, 0.7f, 0.2f}, {0.6f, 0.4f, 0.8f}, {0.2f, 0.7f, 0.7f},
                                  {0.9f, 0.5f, 0.7f}, {0.5f, 0.5f, 0.5f}};
    std::string grid = "<Grid>";
    for (int i = 0; i < 8; ++i) {
        std::string id = "item" + std::to_string(i);
        // Registered before rendering, under the path that belongs to the image id: the markup's
        // "item0" needs "UI/Icons/item0".
        engine::Resources::Register<gfx::Sprite>(
            "UI/Icons/" + id, gfx::Sprite::Create(gfx::Texture::Create(8, 8, colours[i])));
        grid += "<Image id='" + id + "' quantity='x" + std::to_string(i + 1) + "'/>";
    }
    grid += "</Grid>";

    ElementTemplates templates = RegisterSduiLook();
    auto* canvas = ui::CreateUiObject("Canvas");
    canvas->gameObject().AddComponent<ui::CanvasScaler>();
    canvas->gameObject().AddComponent<ui::Canvas>();
    auto* page = ui::CreateUiObject("Page", canvas);
    // Spans the canvas width along its top edge. With the pivot at the top as well, whatever
    // height the page gets extends downwards.
    page->SetAnchors({0, 1}, {1, 1});
    page->SetPivot({0.5f, 1.0f});
    page->SetSizeDelta({0, 0});
    page->gameObject().AddComponent<ui::Image>()->color = gfx::Color(0.80f, 0.88f, 0.95f);
    auto* renderer = page->gameObject().AddComponent<SDUIRenderer>();
    renderer->drawer = std::make_shared<WidgetMarkupDrawer>(templates);
    renderer->Render("<b>Shop</b>" + grid, page->transform());

    auto* queue = engine::GameObject::Create("PopupQueue")->AddComponent<PopupQueueManager>();
    queue->popupPrefab = kPopupTemplate;
    queue->canvasTransform = &canvas->transform();
    PopupConfig form;
    form.id = "signup";
    form.content =
        "<b>Create account</b>\n<Input id='email' placeholder='E-mail'/>"
        "<Input id='password' placeholder='Password'/><Row>"
        "<Button action='{\"type\":\"close\"}'>Cancel</Button>"
        "<Button action='{\"type\":\"submit\"}'>Sign up</Button></Row>";
    queue->QueuePopup(std::move(form));

    for (int i = 0; i < 12; ++i) engine.Step(0.05);  // past the 0.5 s opening
    display->RenderFrame();
    EXPECT_TRUE(MatchesSduiReference(display->Screenshot(), "popup_form_grid"));
}

// One markup sample; the name becomes part of the test name.
struct MixedSizeCase {
    const char* name;
    const char* markup;
};

// Makes GoogleTest print the case name when a sample fails.
void PrintTo(const MixedSizeCase& c, std::ostream* os) {
    *os << c.name;
}

class SduiInlineTextTest : public ::testing::TestWithParam<MixedSizeCase> {};

// At half the reference size (the canvas scale 0.5) a size tag must shrink with the text around
// it, and the text's box must be as tall as the lines it holds: a page's first line otherwise
// pokes out above its box, under whatever sits above the page.
TEST_P(SduiInlineTextTest, IsDrawnInsideItsOwnBox) {
    engine::Engine engine(std::make_shared<engine::ManualClock>());
    auto display = gfx::Display::CreateHeadless(540, 960);
    ui::UiRenderer::Attach(*display);
    ElementTemplates templates = RegisterSduiLook();
    auto* canvas = ui::CreateUiObject("Canvas");
    canvas->gameObject().AddComponent<ui::CanvasScaler>();
    canvas->gameObject().AddComponent<ui::Canvas>();
    // A plain sheet behind the page, so a pixel of any other colour must belong to the text. It is
    // created before the page so that the text lies on top of it.
    const gfx::Color paper(0.97f, 0.95f, 0.90f);
    auto* backdrop = ui::CreateUiObject("Paper", canvas);
    backdrop->SetAnchors({0, 0}, {1, 1});
    backdrop->SetOffsetMin({0, 0});
    backdrop->SetOffsetMax({0, 0});
    backdrop->gameObject().AddComponent<ui::Image>()->color = paper;
    auto* page = ui::CreateUiObject("Page", canvas);
    page->SetAnchors({0, 1}, {1, 1});
    page->SetPivot({0.5f, 1.0f});
    page->SetSizeDelta({0, 0});
    // Leaves room above the page. At canvas scale 0.5 this is 150 pixels, so text rising out of
    // its box lands on the paper and is counted instead of being cut off by the screen edge.
    page->SetAnchoredPosition({0, -300});
    auto* renderer = page->gameObject().AddComponent<SDUIRenderer>();
    renderer->drawer = std::make_shared<WidgetMarkupDrawer>(templates);
    renderer->Render(GetParam().markup, page->transform());
    engine.Step(0.05);
    display->RenderFrame();
    gfx::Image shot = display->Screenshot();

    // The whole sample must end up in a single text object, since the check below measures against
    // just one box.
    auto texts = page->gameObject().GetComponentsInChildren<ui::Text>();
    ASSERT_EQ(texts.size(), 1u);
    gfx::Rect box = texts[0]->rectTransform().WorldRect();
    const gfx::Rgba8 background = gfx::Rgba8::From(paper);
    int ink = 0, outside = 0;
    gfx::Rect inkBounds;
    // Pixel x covers the range from x to x + 1. With a left box edge at 10.5, pixel 9 ends at 10
    // and lies outside, while pixel 10 ends at 11 and still overlaps. Rows are compared with the
    // box directly, so PixelUp has to count y in the same direction as WorldRect.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            gfx::Rgba8 p = gfx::testing::PixelUp(shot, x, y);
            // Adds up the differences of the three channels. Being 7 off in each gives 21 and
            // passes as paper; 8 off in each gives 24 and counts as ink.
            if (std::abs(p.r - background.r) + std::abs(p.g - background.g) +
                    std::abs(p.b - background.b) <
                24)
                continue;
            ++ink;
            // A pixel belongs to the box when it overlaps it; antialiasing may touch the edge.
            if (x + 1 < box.xMin() || x > box.xMax() || y + 1 < box.yMin() || y > box.yMax())
                ++outside;
        }
    // Without this a blank picture would pass, because no ink also means no ink outside the box.
    EXPECT_GT(ink, 100) << "the text is drawn";
    EXPECT_EQ(outside, 0) << "of " << ink << " ink pixels; box " << box.x << "," << box.y << " "
                          << box.width << "x" << box.height;
}

// The size tags are written with &lt; and &gt;, so the XML parser takes them as text and they
// reach the text object as tags, whereas <b> is a real markup element. OneSize has no size tag and
// serves as the baseline. AbsoluteSizeAbove puts the larger line first, where it could rise out of
// the top of the box.
INSTANTIATE_TEST_SUITE_P(
    MixedSizes, SduiInlineTextTest,
    ::testing::Values(MixedSizeCase{"OneSize", "You have 120 gems.\nNothing to buy yet."},
                      MixedSizeCase{"AbsoluteSizeBelow",
                                    "You have 120 gems.\n&lt;size=48&gt;<b>Gems</b>&lt;/size&gt;"},
                      MixedSizeCase{"AbsoluteSizeAbove",
                                    "&lt;size=96&gt;Big&lt;/size&gt;\nsmall print"},
                      MixedSizeCase{"RelativeSize", "&lt;size=+40&gt;Up&lt;/size&gt; and down"},
                      MixedSizeCase{"PercentSize", "&lt;size=200%&gt;Twice&lt;/size&gt;\nonce"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zoo::sdui
