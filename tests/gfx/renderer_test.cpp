/*
 * Draws small frames into headless renderers and checks the pixels that come back, then checks PNG
 * files, the display's drawer order and the input queue. Shapes go in with y counted up from the
 * bottom, while ReadPixels gives an image whose row 0 is the top; PixelUp converts between the
 * two. The fixture tests draw straight into a cleared target. The recorded tests bracket a frame
 * with BeginRecording and EndRecording, whose result tells whether anything had to be drawn, and
 * compare the outcome with a second renderer that does not record.
 */
#include "gfx/renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "screenshot_compare.h"

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "gfx/display.h"
#include "gfx/input.h"
#include "gfx/sprite.h"

namespace zoo::gfx {
namespace {

using testing::PixelUp;

// Full and zero channels land on exactly 255 and 0, so these can be compared without a tolerance;
// blended colours need EXPECT_NEAR.
constexpr Rgba8 kBlack{0, 0, 0, 255};
constexpr Rgba8 kRed{255, 0, 0, 255};
constexpr Rgba8 kGreen{0, 255, 0, 255};
constexpr Rgba8 kBlue{0, 0, 255, 255};

// Gives each test its own 40 x 30 target, already black, so a pixel that no draw reached reads as
// kBlack.
class RendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        renderer = Renderer::CreateHeadless(40, 30);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use the
        // renderer without checking it again.
        ASSERT_TRUE(renderer);
        renderer->Clear(Color::black());
    }
    std::unique_ptr<Renderer> renderer;
};

TEST_F(RendererTest, ScreenSpaceStartsAtTheBottomLeft) {
    // A rect is x, y, width, height, and its far edges are exclusive: this one fills columns 0 to
    // 9 and rows 0 to 4, so (9, 4) is red while (10, 0) and (0, 5) stay black.
    renderer->DrawRect({0, 0, 10, 5}, {1, 0, 0, 1});
    Image image = renderer->ReadPixels();
    EXPECT_EQ(PixelUp(image, 0, 0), kRed);
    EXPECT_EQ(PixelUp(image, 9, 4), kRed);
    EXPECT_EQ(PixelUp(image, 10, 0), kBlack);
    EXPECT_EQ(PixelUp(image, 0, 5), kBlack);
    // The top row of the file is the top of the screen.
    EXPECT_EQ(image.At(0, 0), kBlack);
    // Image row 29 is screen row 30 - 1 - 29 = 0, the bottom.
    EXPECT_EQ(image.At(0, 29), kRed);
}

TEST_F(RendererTest, BlendsStraightAlphaOverWhatIsThere) {
    renderer->DrawRect({0, 0, 40, 30}, {0, 0, 1, 1});
    // Half of the new red and half of the blue below remain, 255 x 0.5 = 127.5 each; the tolerance
    // of 2 takes up rounding either way.
    renderer->DrawRect({0, 0, 40, 30}, {1, 0, 0, 0.5f});
    Rgba8 p = PixelUp(renderer->ReadPixels(), 5, 5);
    EXPECT_NEAR(p.r, 128, 2);
    EXPECT_NEAR(p.b, 127, 2);
    EXPECT_EQ(p.g, 0);
}

TEST_F(RendererTest, NestedClipsIntersectAndPopRestores) {
    renderer->PushClip({0, 0, 20, 30});
    // This clip alone would reach columns 10 to 39 and rows 10 to 19; the outer one ends at column
    // 19, which leaves 10 x 10 pixels from (10, 10).
    renderer->PushClip({10, 10, 30, 10});
    EXPECT_EQ(renderer->clip(), (Rect{10, 10, 10, 10}));
    renderer->DrawRect({0, 0, 40, 30}, {1, 0, 0, 1});
    renderer->PopClip();
    // One pop brings back the outer clip, not the whole target: the green strip is asked for over
    // all 40 columns but stops at column 19, so (25, 27) stays black.
    renderer->DrawRect({0, 25, 40, 5}, {0, 1, 0, 1});
    renderer->PopClip();
    // With both clips gone, the right-hand columns that the outer clip had shut out can be drawn
    // again.
    renderer->DrawRect({35, 0, 5, 5}, {0, 0, 1, 1});
    Image image = renderer->ReadPixels();
    EXPECT_EQ(PixelUp(image, 15, 15), kRed);
    EXPECT_EQ(PixelUp(image, 5, 15), kBlack);
    EXPECT_EQ(PixelUp(image, 25, 15), kBlack);
    EXPECT_EQ(PixelUp(image, 15, 27), kGreen);
    EXPECT_EQ(PixelUp(image, 25, 27), kBlack);
    EXPECT_EQ(PixelUp(image, 37, 2), kBlue);
}

TEST_F(RendererTest, DisjointClipDrawsNothing) {
    renderer->PushClip({0, 0, 10, 10});
    // The two clips share no pixel. The intersection must come out empty rather than with a
    // negative size, and the rect below must be dropped before it costs a draw call.
    renderer->PushClip({20, 20, 10, 10});
    EXPECT_TRUE(renderer->clip().Empty());
    renderer->DrawRect({0, 0, 40, 30}, {1, 0, 0, 1});
    EXPECT_EQ(PixelUp(renderer->ReadPixels(), 5, 5), kBlack);
    EXPECT_EQ(renderer->drawCalls(), 0);
}

/// A 2 x 2 texture: red, green on the top row; blue, white below.
std::shared_ptr<Texture> Checker() {
    // Image rows count from the top, so (0, 0) is the top-left texel. Point filtering keeps the
    // four colours unmixed when stretched, which lets the tests compare exactly.
    Image image(2, 2);
    image.Set(0, 0, kRed);
    image.Set(1, 0, kGreen);
    image.Set(0, 1, kBlue);
    image.Set(1, 1, {255, 255, 255, 255});
    auto texture = std::make_shared<Texture>(std::move(image), FilterMode::Point);
    return texture;
}

TEST_F(RendererTest, TextureUvCountsFromTheImageTop) {
    auto texture = Checker();
    Quad q;
    q.rect = {0, 0, 10, 10};
    // The quad holds a plain pointer, so the shared pointer has to stay alive for as long as the
    // quad is drawn.
    q.texture = texture.get();
    q.uv = {0, 0, 0.5f, 0.5f};  // the top-left texel
    renderer->DrawQuad(q);
    // Stretched to 20 x 20 at column 10, each texel covers 10 x 10 pixels: (12, 17) lies in the
    // upper-left block and (27, 17) in the upper-right one.
    q.rect = {10, 0, 20, 20};
    q.uv = {0, 0, 1, 1};
    renderer->DrawQuad(q);
    Image image = renderer->ReadPixels();
    EXPECT_EQ(PixelUp(image, 5, 5), kRed);
    EXPECT_EQ(PixelUp(image, 12, 17), kRed);    // top-left of the whole texture
    EXPECT_EQ(PixelUp(image, 27, 17), kGreen);  // top-right
    EXPECT_EQ(PixelUp(image, 12, 2), kBlue);    // bottom-left
}

TEST_F(RendererTest, RotationTurnsCounterClockwiseOnScreen) {
    auto texture = Checker();
    Quad q;
    q.rect = {10, 5, 20, 20};
    q.texture = texture.get();
    // The angle is in degrees and the quad turns about its centre, (20, 15). A square turned a
    // quarter covers the same pixels, so the four probes stay inside it and only the colours move
    // round.
    q.rotation = 90.0f;
    renderer->DrawQuad(q);
    Image image = renderer->ReadPixels();
    // A quarter turn counter-clockwise moves the top-left texel (red) to the bottom-left.
    EXPECT_EQ(PixelUp(image, 12, 7), kRed);
    EXPECT_EQ(PixelUp(image, 12, 22), kGreen);
    EXPECT_EQ(PixelUp(image, 27, 7), kBlue);
    EXPECT_EQ(PixelUp(image, 27, 22), Rgba8({255, 255, 255, 255}));
}

TEST_F(RendererTest, FlipXMirrorsTheTexture) {
    auto texture = Checker();
    Quad q;
    q.rect = {0, 0, 20, 20};
    q.texture = texture.get();
    // The probe near the top-left corner would be red without the flip; mirrored, it shows the
    // top-right texel.
    q.flipX = true;
    renderer->DrawQuad(q);
    EXPECT_EQ(PixelUp(renderer->ReadPixels(), 2, 17), kGreen);
}

TEST_F(RendererTest, ChangedPixelsAreUploadedAgainAfterApply) {
    auto texture = Texture::Create(1, 1, {1, 0, 0, 1});
    Quad q{{0, 0, 40, 30}};
    q.texture = texture.get();
    // The texture has to be drawn once before it changes. Otherwise its first upload would already
    // carry the blue pixel and the test would pass without a second upload.
    renderer->DrawQuad(q);
    EXPECT_EQ(PixelUp(renderer->ReadPixels(), 1, 1), kRed);
    texture->mutablePixels().Set(0, 0, kBlue);
    texture->Apply();
    renderer->DrawQuad(q);
    EXPECT_EQ(PixelUp(renderer->ReadPixels(), 1, 1), kBlue);
}

/// Two frames recorded one after the other: what the second draws, and what the target must
/// show then (a frame drawn from nothing). Each frame starts with a black clear.
struct RecordedCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    // Both steps get the texture as well as the renderer, because a case may change its pixels
    // between the frames.
    std::function<void(Renderer&, Texture&)> first;
    std::function<void(Renderer&, Texture&)> second;
    // What EndRecording must return for the second frame: false when nothing differs from the
    // first.
    bool secondDraws;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct's raw bytes.
void PrintTo(const RecordedCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordedFrameTest : public ::testing::TestWithParam<RecordedCase> {};

/// The test's texture: 4 x 4 of one colour.
std::shared_ptr<Texture> Plain(Rgba8 colour) {
    return std::make_shared<Texture>(Image(4, 4, colour), FilterMode::Point);
}

// Drops the result of EndRecording, so a test that checks it has to write out the recording steps
// itself.
void Frame(Renderer& renderer, Texture& texture,
           const std::function<void(Renderer&, Texture&)>& draw, bool recorded) {
    if (recorded) renderer.BeginRecording();
    renderer.Clear(Color::black());
    draw(renderer, texture);
    if (recorded) renderer.EndRecording();
}

TEST_P(RecordedFrameTest, TheSecondFrameShowsWhatItDrewFromNothing) {
    const RecordedCase& c = GetParam();
    // Each renderer has its own texture. With a shared one, a case that changes pixels would
    // already have done so before the fresh renderer drew its first frame.
    auto recordedTexture = Plain(kGreen);
    auto freshTexture = Plain(kGreen);
    auto recorded = Renderer::CreateHeadless(40, 30);
    auto fresh = Renderer::CreateHeadless(40, 30);
    Frame(*recorded, *recordedTexture, c.first, true);
    recorded->BeginRecording();
    recorded->Clear(Color::black());
    c.second(*recorded, *recordedTexture);
    EXPECT_EQ(recorded->EndRecording(), c.secondDraws);
    // The same two frames drawn as they come, the texture going through the same changes.
    Frame(*fresh, *freshTexture, c.first, false);
    Frame(*fresh, *freshTexture, c.second, false);
    // The comparison is exact: redrawing part of a frame must give the same pixels as drawing all
    // of it, blended and rotated edges included.
    const Image shown = recorded->ReadPixels();
    const Image expected = fresh->ReadPixels();
    ASSERT_EQ(shown.width(), expected.width());
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ASSERT_EQ(shown.At(x, y), expected.At(x, y)) << "pixel " << x << ", " << y;
}

// The usual first frame: red on columns 2 to 11 and blue on columns 20 to 27, with no overlap. The
// unused texture parameter is there to fit RecordedCase.
void TwoRects(Renderer& r, Texture&) {
    r.DrawRect({2, 2, 10, 10}, {1, 0, 0, 1});
    r.DrawRect({20, 5, 8, 8}, {0, 0, 1, 1});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordedFrameTest,
    ::testing::Values(RecordedCase{"TheSameFrameDrawsNothing", TwoRects, TwoRects, false},
                      RecordedCase{"AMovedRectLeavesNothingBehind", TwoRects,
                                   [](Renderer& r, Texture&) {
                                       r.DrawRect({2, 2, 10, 10}, {1, 0, 0, 1});
                                       // Blue moves by (4, 4), so the old and new places overlap
                                       // on columns 24 to 27 and rows 9 to 12. The rest of the old
                                       // place must turn black again.
                                       r.DrawRect({24, 9, 8, 8}, {0, 0, 1, 1});
                                   },
                                   true},
                      RecordedCase{"ARectThatWentLeavesNothingBehind", TwoRects,
                                   [](Renderer& r, Texture&) {
                                       // No shape of this frame touches the red rect's old place;
                                       // the clear alone has to bring it back to black.
                                       r.DrawRect({20, 5, 8, 8}, {0, 0, 1, 1});
                                   },
                                   true},
                      RecordedCase{"ANewRectUnderAnOldOneStaysUnderIt", TwoRects,
                                   [](Renderer& r, Texture& tex) {
                                       r.DrawRect({2, 2, 10, 10}, {1, 0, 0, 1});
                                       // The green quad covers columns 16 to 25 and so reaches
                                       // under the blue rect from column 20. Blue itself has not
                                       // changed, yet it must still end up on top.
                                       r.DrawQuad({{16, 1, 10, 10}, Color::white(), &tex});
                                       r.DrawRect({20, 5, 8, 8}, {0, 0, 1, 1});
                                   },
                                   true},
                      RecordedCase{"ANewColourIsDrawn", TwoRects,
                                   [](Renderer& r, Texture&) {
                                       // The shape is the same and just the alpha differs. Blended
                                       // over the old red it would stay full red, 0.5 + 0.5; it
                                       // must be blended over the black clear to give about half.
                                       r.DrawRect({2, 2, 10, 10}, {1, 0, 0, 0.5f});
                                       r.DrawRect({20, 5, 8, 8}, {0, 0, 1, 1});
                                   },
                                   true},
                      RecordedCase{"ATexturesChangedPixelsAreDrawn",
                                   [](Renderer& r, Texture& tex) {
                                       r.DrawQuad({{5, 5, 8, 8}, Color::white(), &tex});
                                   },
                                   [](Renderer& r, Texture& tex) {
                                       // The quad drawn below is the same as in the first frame,
                                       // so only the texture's new content tells the two frames
                                       // apart.
                                       tex.mutablePixels().Set(1, 1, kRed);
                                       tex.Apply();
                                       r.DrawQuad({{5, 5, 8, 8}, Color::white(), &tex});
                                   },
                                   true},
                      RecordedCase{"ANarrowerClipUncoversWhatItHid",
                                   [](Renderer& r, Texture&) {
                                       r.PushClip({0, 0, 30, 30});
                                       r.DrawRect({10, 10, 20, 10}, {1, 0, 0, 1});
                                       r.PopClip();
                                   },
                                   [](Renderer& r, Texture&) {
                                       // The rect's own numbers do not change. It showed on
                                       // columns 10 to 29 and now ends at 14, so columns 15 to 29
                                       // must go black.
                                       r.PushClip({0, 0, 15, 30});
                                       r.DrawRect({10, 10, 20, 10}, {1, 0, 0, 1});
                                       r.PopClip();
                                   },
                                   true},
                      RecordedCase{"ATurnedQuadLeavesNothingOfItsOldCorners",
                                   [](Renderer& r, Texture& tex) {
                                       Quad q{{12, 8, 14, 14}, Color::white(), &tex};
                                       q.rotation = 30.0f;
                                       r.DrawQuad(q);
                                   },
                                   [](Renderer& r, Texture& tex) {
                                       Quad q{{12, 8, 14, 14}, Color::white(), &tex};
                                       // A square turned by 30 or by 60 degrees has the same
                                       // bounding box, reaching 7 x (cos 30 + sin 30) = 9.56 from
                                       // its centre, yet its corners lie elsewhere. Bounds alone
                                       // would not show the change.
                                       q.rotation = 60.0f;
                                       r.DrawQuad(q);
                                   },
                                   true}),
    [](const ::testing::TestParamInfo<RecordedCase>& p) { return std::string(p.param.name); });

TEST(RecordedFrame, DrawingOutsideARecordingMakesTheNextOneDrawItAll) {
    auto renderer = Renderer::CreateHeadless(40, 30);
    auto texture = Plain(kGreen);
    Frame(*renderer, *texture, TwoRects, true);
    // Lands where TwoRects draws nothing. The next recording repeats the last one exactly, so
    // comparing the two would find no change and leave this green on the target.
    renderer->DrawRect({30, 20, 5, 5}, {0, 1, 0, 1});  // as a test or a tool might
    renderer->BeginRecording();
    renderer->Clear(Color::black());
    TwoRects(*renderer, *texture);
    EXPECT_TRUE(renderer->EndRecording());
    EXPECT_EQ(PixelUp(renderer->ReadPixels(), 32, 22), kBlack);
    // Nothing was drawn outside since the last recording, so the same frame counts as unchanged
    // again: the stray rect cost one full redraw, not more.
    renderer->BeginRecording();
    renderer->Clear(Color::black());
    TwoRects(*renderer, *texture);
    EXPECT_FALSE(renderer->EndRecording());
    // Asked to, it draws everything whatever changed.
    renderer->BeginRecording();
    renderer->Clear(Color::black());
    TwoRects(*renderer, *texture);
    EXPECT_TRUE(renderer->EndRecording(true));
}

TEST(RendererTextTest, DrawsTextInsideItsBoxAtTheAnchor) {
    auto renderer = Renderer::CreateHeadless(200, 100);
    renderer->Clear(Color::black());
    TextStyle style;
    style.fontSize = 24;
    style.color = {0, 1, 0, 1};
    auto layout = LayoutText("Hi", style);
    Rect box{0, 0, 200, 100};
    renderer->DrawText(*layout, box, TextAnchor::LowerRight);
    Image image = renderer->ReadPixels();
    // Both start outside what the loop can find, so a maxY still at -1 means that no pixel was
    // bright enough.
    int minX = 200, maxY = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (PixelUp(image, x, y).g > 128) {
                minX = std::min(minX, x);
                maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxY, 0) << "no text drawn";
    // The leftmost bright column may lie at most about the layout's width from the right edge,
    // with 2 pixels of slack, and the highest bright row must fit the layout's height counted from
    // the bottom.
    EXPECT_GT(minX, 200 - layout->width - 2);
    EXPECT_LT(maxY, static_cast<int>(layout->height) + 1);
}

TEST(RendererTextTest, TintAlphaFadesText) {
    auto renderer = Renderer::CreateHeadless(100, 50);
    renderer->Clear(Color::black());
    TextStyle style;
    style.fontSize = 40;
    // A full block has pixels that are wholly covered, so the brightest one shows the tint's alpha
    // by itself, 255 x 0.5, or about 128. A thin letter might have nothing but softened edges.
    auto layout = LayoutText("█", style);
    renderer->DrawText(*layout, {0, 0, 100, 50}, TextAnchor::MiddleCenter, {1, 1, 1, 0.5f});
    Image image = renderer->ReadPixels();
    int brightest = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) brightest = std::max<int>(brightest, image.At(x, y).r);
    EXPECT_NEAR(brightest, 128, 3);
}

TEST(ImageTest, PngRoundTripKeepsPixels) {
    Image image(3, 2, {10, 20, 30, 255});
    // A half-transparent pixel shows that colours are kept unmultiplied: scaled by its alpha, the
    // 200 would come back near 100.
    image.Set(2, 1, {200, 100, 50, 128});
    // The process id keeps runs at the same time out of each other's folder. Nothing here creates
    // that folder, so SavePng has to.
    auto path = std::filesystem::path(::testing::TempDir()) /
                ("gfx_roundtrip-" + std::to_string(::getpid())) / "image.png";
    ASSERT_TRUE(image.SavePng(path));
    auto loaded = Image::Load(path);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->width(), 3);
    ASSERT_EQ(loaded->height(), 2);
    EXPECT_EQ(loaded->At(0, 0), Rgba8({10, 20, 30, 255}));
    EXPECT_EQ(loaded->At(2, 1), Rgba8({200, 100, 50, 128}));
    std::filesystem::remove_all(path.parent_path());
}

TEST(ImageTest, MissingFileIsEmpty) {
    // A missing file is reported by an empty result, and by a null pointer for a texture, not by
    // an exception.
    EXPECT_FALSE(Image::Load("/nonexistent/zoovanta.png"));
    EXPECT_EQ(Texture::Load("/nonexistent/zoovanta.png"), nullptr);
}

TEST(DisplayTest, DrawersRunByStageThenOrderEachUnclipped) {
    auto display = Display::CreateHeadless(20, 20);
    ASSERT_TRUE(display);
    std::vector<std::string> calls;
    // The drawers are added in another order than they must run. The stage decides first and the
    // number counts only within a stage, so World 9 runs before Ui 1.
    display->AddDrawer(DrawStage::Gui, 0, [&](Renderer&) { calls.push_back("gui"); });
    display->AddDrawer(DrawStage::Ui, 5, [&](Renderer& r) {
        calls.push_back("ui5");
        // Runs after ui1, so this clip cannot cut the red fill that the screenshot is checked for.
        r.PushClip({0, 0, 1, 1});
    });
    // Shares its stage and number with ui1 below, so removal has to go by the returned handle and
    // leave the other one in place.
    auto removed =
        display->AddDrawer(DrawStage::Ui, 1, [&](Renderer&) { calls.push_back("removed"); });
    display->AddDrawer(DrawStage::Ui, 1, [&](Renderer& r) {
        calls.push_back("ui1");
        r.DrawRect({0, 0, 20, 20}, {1, 0, 0, 1});
    });
    display->AddDrawer(DrawStage::World, 9, [&](Renderer& r) {
        calls.push_back("world");
        EXPECT_EQ(r.clip(), (Rect{0, 0, 20, 20}));
    });
    display->RemoveDrawer(removed);
    display->RenderFrame();
    EXPECT_EQ(calls, (std::vector<std::string>{"world", "ui1", "ui5", "gui"}));
    EXPECT_EQ(display->Screenshot().At(10, 10), kRed);
}

TEST(InputTest, APressShowsForOneFrameAndAQuickClickIsNotHeld) {
    // Input is static and outlives a test, so it is reset here and again at the end.
    Input::Reset();
    Input::QueuePointerDown({5, 6});
    EXPECT_FALSE(Input::pointer().held);  // nothing changes before the frame starts
    Input::NewFrame();
    EXPECT_TRUE(Input::pointer().pressedThisFrame);
    EXPECT_TRUE(Input::pointer().held);
    EXPECT_EQ(Input::pointer().position, (engine::Vec2{5, 6}));
    // A frame with no new events clears the press flag but keeps the button held until a release
    // arrives.
    Input::NewFrame();
    EXPECT_FALSE(Input::pointer().pressedThisFrame);
    EXPECT_TRUE(Input::pointer().held);
    // Three events fall into one frame. Both flags are set, while held and position follow the
    // last event, the release at (9, 9); a quick click is therefore seen but not left held.
    Input::QueuePointerUp({7, 8});
    Input::QueuePointerDown({7, 8});
    Input::QueuePointerUp({9, 9});
    Input::NewFrame();
    EXPECT_TRUE(Input::pointer().releasedThisFrame);
    EXPECT_TRUE(Input::pointer().pressedThisFrame);
    EXPECT_FALSE(Input::pointer().held);
    EXPECT_EQ(Input::pointer().position, (engine::Vec2{9, 9}));
    Input::QueueText("é");
    Input::QueueKey(Key::Backspace);
    Input::NewFrame();
    EXPECT_EQ(Input::textInput(), "é");
    EXPECT_EQ(Input::keysDown(), std::vector<Key>{Key::Backspace});
    // Text and keys last for one frame, so a reader that skips a frame misses them.
    Input::NewFrame();
    EXPECT_TRUE(Input::textInput().empty());
    EXPECT_TRUE(Input::keysDown().empty());
    Input::Reset();
}

}  // namespace
}  // namespace zoo::gfx
