/*
 * Draws a small UI scene on a headless display and checks single pixels of the screenshot for
 * group alpha, a partly filled bar, a mask and text. Frame has to run before RenderFrame, because
 * it lays the scene out first.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "gfx/display.h"
#include "ui/canvas_group.h"
#include "ui/rect_mask_2d.h"
#include "ui/text.h"
#include "ui/ui_renderer.h"
#include "ui_fixture.h"

namespace zoo::ui::testing {
namespace {

class DrawTest : public UiTest {
  protected:
    /// The pixel at x, y counted from the bottom-left, as the UI places things.
    gfx::Rgba8 At(const gfx::Image& shot, int x, int y) { return shot.At(x, shot.height() - 1 - y); }
    // Allows a difference of 2 in each channel, since blending and rounding may land on either
    // side: half of 255 can come out as 127 or 128.
    static bool Near(gfx::Rgba8 p, int r, int g, int b) {
        return std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - b) <= 2;
    }
};

TEST_F(DrawTest, DrawsThroughTheRendererWithAlphaFillAndClip) {
    auto display = gfx::Display::CreateHeadless(200, 200);
    UiRenderer::Attach(*display);
    auto* canvas = MakeCanvas();
    auto* scaler = canvas->GetComponent<CanvasScaler>();
    // One canvas unit becomes one pixel, so the boxes below can be read directly as pixel
    // positions on the 200 by 200 display.
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
    auto* faded = Box("Faded", canvas, {0, 0, 100, 100});
    faded->gameObject().AddComponent<CanvasGroup>()->alpha = 0.5f;
    ImageBox("Red", faded, {0, 0, 100, 100})->color = {1, 0, 0, 1};
    auto* bar = ImageBox("Bar", canvas, {0, 150, 200, 20});
    bar->color = {0, 1, 0, 1};
    bar->type = Image::Type::Filled;
    // A quarter of 200 is 50 pixels, so x = 10 is green and x = 100 is not.
    bar->SetFillAmount(0.25f);
    auto* mask = Box("Mask", canvas, {100, 0, 50, 50});
    mask->gameObject().AddComponent<RectMask2D>();
    // Reaches from x = 100 to 200, but the mask ends at 150; the probe at 170 lies inside the
    // picture and outside the mask.
    ImageBox("Blue", mask, {0, 0, 100, 100})->color = {0, 0, 1, 1};
    auto* label = Box("Label", canvas, {0, 100, 200, 40})->gameObject().AddComponent<Text>();
    label->SetFontSize(30);
    label->SetText("Zoo");
    Frame();
    display->RenderFrame();
    gfx::Image shot = display->Screenshot();

    EXPECT_TRUE(Near(At(shot, 50, 50), 128, 0, 0));  // half alpha over black
    EXPECT_TRUE(Near(At(shot, 10, 160), 0, 255, 0));
    EXPECT_TRUE(Near(At(shot, 100, 160), 0, 0, 0));  // past a quarter of the bar
    EXPECT_TRUE(Near(At(shot, 120, 20), 0, 0, 255));
    EXPECT_TRUE(Near(At(shot, 170, 20), 0, 0, 0));  // clipped by the mask
    int lit = 0;
    for (int y = 100; y < 140; ++y)
        for (int x = 0; x < 200; ++x) lit += At(shot, x, y).r > 128 ? 1 : 0;
    EXPECT_GT(lit, 50);  // the text drew, in the upper-left of its box
    EXPECT_EQ(At(shot, 190, 105).r, 0);
}

}  // namespace
}  // namespace zoo::ui::testing
