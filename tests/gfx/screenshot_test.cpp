#include <gtest/gtest.h>

#include <filesystem>

#include "engine/clock.h"
#include "engine/engine.h"
#include "screenshot_compare.h"
#include "test_scene.h"

namespace zoo::gfx {
namespace {

TEST(ScreenshotTest, TheTestSceneMatchesItsReferenceHeadless) {
    engine::Engine engine{std::make_shared<engine::ManualClock>()};
    auto display = Display::CreateHeadless(testing::kTestSceneWidth, testing::kTestSceneHeight);
    ASSERT_TRUE(display);
    testing::BuildTestScene(*display);
    display->Attach(engine);
    // Drawn through the engine's draw phase; by the third frame every sprite is shown at a
    // steady size, so from then on it is resampled rather than stretched by nearest texel.
    engine.StepFrames(3, 0.05);
    EXPECT_TRUE(testing::MatchesReference(display->Screenshot(), "test_scene"));
}

TEST(ScreenshotCompareTest, AChangedRegionFailsAndLeavesTheActualAndADiff) {
    engine::Engine engine{std::make_shared<engine::ManualClock>()};
    auto display = Display::CreateHeadless(testing::kTestSceneWidth, testing::kTestSceneHeight);
    testing::BuildTestScene(*display);
    display->RenderFrame();
    display->RenderFrame();
    Image expected = display->Screenshot();
    EXPECT_TRUE(testing::CompareImages(display->Screenshot(), expected, "compare_selftest"));
    display->AddDrawer(DrawStage::Gui, 0, [](Renderer& r) {
        r.DrawRect({100, 300, 40, 40}, {1, 0, 1, 1});
    });
    display->RenderFrame();
    std::filesystem::path out(ZOO_SCREENSHOT_OUTPUT);
    std::filesystem::remove(out / "compare_selftest.diff.png");
    EXPECT_FALSE(testing::CompareImages(display->Screenshot(), expected, "compare_selftest"));
    auto diff = Image::Load(out / "compare_selftest.diff.png");
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->At(120, diff->height() - 320), (Rgba8{255, 0, 0, 255}));
    EXPECT_NE(diff->At(10, 10), (Rgba8{255, 0, 0, 255}));
}

}  // namespace
}  // namespace zoo::gfx
