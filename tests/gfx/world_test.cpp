/*
 * Checks the world's drawing, cameras and animated components, mostly by reading exact pixels
 * back. The fixture's headless display is 100 x 200 with a camera showing 10 units of height, so
 * one unit is 20 pixels and world (0, 0) is pixel (50, 100). Tests place objects, advance time
 * with engine.StepFrames where motion matters, and call Frame for a picture; these are separate
 * steps because the display is not attached to the engine. The conversion tests set a larger
 * Screen size and draw nothing, and the skeleton tests need no display.
 */
#include <gtest/gtest.h>

#include "screenshot_compare.h"

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/particle_burst.h"
#include "gfx/screen.h"
#include "gfx/skeleton_animation.h"
#include "gfx/sprite_renderer.h"
#include "gfx/world_text.h"

namespace zoo::gfx {
namespace {

using testing::PixelUp;

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

constexpr Rgba8 kRed{255, 0, 0, 255};
constexpr Rgba8 kBlue{0, 0, 255, 255};
constexpr Rgba8 kBack{0, 0, 0, 255};

class WorldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        display = Display::CreateHeadless(100, 200);
        ASSERT_TRUE(display);
        auto* go = GameObject::Create("Main Camera");
        go->transform().SetPosition({0, 0, -10});
        camera = go->AddComponent<Camera>();
        camera->backgroundColor = Color::black();
    }
    // The screen size is shared by the whole process, so a test that changed it must not pass it
    // on to the next one.
    void TearDown() override { Screen::SetSize(Screen::referenceWidth, Screen::referenceHeight); }

    /// A one-unit square sprite (20 x 20 pixels at 20 pixels per unit) of one colour.
    SpriteRenderer* Square(Color color, Vec3 at, int order, Vec2 pivot = {0.5f, 0.5f}) {
        auto* go = GameObject::Create("sprite");
        go->transform().SetPosition(at);
        auto* r = go->AddComponent<SpriteRenderer>();
        r->sprite = Sprite::Create(Texture::Create(20, 20, color), pivot, 20.0f);
        r->sortingOrder = order;
        return r;
    }
    Image Frame() {
        display->RenderFrame();
        return display->Screenshot();
    }

    // Built before SetUp runs, since game objects need its scene, and declared before the display
    // so that it is destroyed after it.
    engine::Engine engine{std::make_shared<engine::ManualClock>()};
    std::unique_ptr<Display> display;
    Camera* camera = nullptr;
};

TEST_F(WorldTest, WorldAndScreenPointsConvertBothWays) {
    Screen::SetSize(1080, 1920);
    camera->transform().SetPosition({0, -1.51f, -10});
    // 1920 pixels over 10 units is 192 per unit, so the point one right and two up from the camera
    // lands at 540 + 192 = 732 and 960 + 384 = 1344. The z of a screen point is its distance from
    // the camera, 0 - (-10) = 10, and the way back needs it.
    EXPECT_FLOAT_EQ(camera->pixelsPerUnit(), 192.0f);
    Vec3 centre = camera->WorldToScreenPoint({0, -1.51f, 0});
    EXPECT_NEAR(centre.x, 540.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 960.0f, 1e-3f);
    EXPECT_FLOAT_EQ(centre.z, 10.0f);
    Vec3 corner = camera->WorldToScreenPoint({1, 0.49f, 0});
    EXPECT_NEAR(corner.x, 732.0f, 1e-3f);
    EXPECT_NEAR(corner.y, 1344.0f, 1e-2f);
    Vec3 back = camera->ScreenToWorldPoint({corner.x, corner.y, 10});
    EXPECT_NEAR(back.x, 1.0f, 1e-4f);
    EXPECT_NEAR(back.y, 0.49f, 1e-4f);
    EXPECT_NEAR(back.z, 0.0f, 1e-4f);
    camera->orthographicSize = 4.2f;  // zooming in spreads the same points further
    EXPECT_GT(camera->WorldToScreenPoint({1, 0.49f, 0}).x, corner.x);
}

TEST_F(WorldTest, APointerRayMeetsTheBoardPlaneUnderThePointer) {
    Screen::SetSize(1080, 1920);
    // (732 - 540) / 192 and (1152 - 960) / 192 are both 1, so the ray runs along z through (1, 1)
    // and meets the plane 10 units from the camera.
    Ray ray = camera->ScreenPointToRay({732, 1152, 0});
    Plane board{{0, 0, -1}, {0, 0, 0}};
    float distance = 0;
    ASSERT_TRUE(board.Raycast(ray, distance));
    EXPECT_FLOAT_EQ(distance, 10.0f);
    Vec3 hit = ray.GetPoint(distance);
    EXPECT_NEAR(hit.x, 1.0f, 1e-4f);
    EXPECT_NEAR(hit.y, 1.0f, 1e-4f);
    // Parallel, and behind the ray's origin: no hit.
    EXPECT_FALSE(board.Raycast({{0, 0, -10}, {1, 0, 0}}, distance));
    EXPECT_FALSE(board.Raycast({{0, 0, 5}, {0, 0, 1}}, distance));
    // A ray that starts on the plane, at distance zero, counts as a miss too.
    EXPECT_FALSE(board.Raycast({{0, 0, 0}, {0, 0, 1}}, distance));
}

TEST_F(WorldTest, MainIsTheFirstEnabledCamera) {
    auto* second = GameObject::Create("second")->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), camera);
    camera->SetEnabled(false);
    EXPECT_EQ(Camera::main(), second);
    // Enabling it again puts this camera behind the second one: the order is that of enabling, not
    // of creation.
    camera->SetEnabled(true);
    EXPECT_EQ(Camera::main(), second);
}

TEST_F(WorldTest, SpritesSitOnTheirPivotAtTheirWorldPosition) {
    // With its pivot at the corner the square covers pixels 50 to 70 across and 100 to 120 up; the
    // samples keep a pixel or two away from the edges.
    Square({1, 0, 0, 1}, {0, 0, 0}, 0, {0, 0});
    Image image = Frame();
    // Camera centre (0, 0) is screen (50, 100); one unit is 20 pixels, up and right.
    EXPECT_EQ(PixelUp(image, 51, 101), kRed);
    EXPECT_EQ(PixelUp(image, 68, 118), kRed);
    EXPECT_EQ(PixelUp(image, 48, 101), kBack);
    EXPECT_EQ(PixelUp(image, 51, 98), kBack);
    EXPECT_EQ(PixelUp(image, 72, 110), kBack);
}

// One pair of overlapping squares, red created first. The camera looks along +z from -10, so the
// smaller z is nearer: in OrderBeatsDepth red at -5 is nearer than blue at 5, yet blue's order 1
// beats red's 0. With order and depth equal, the later one, blue, wins.
struct OrderCase {
    std::string name;
    int redOrder;
    float redZ;
    int blueOrder;
    float blueZ;
    bool redOnTop;
};

class SortingTest : public WorldTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(SortingTest, HigherOrderThenNearerDrawsOnTop) {
    const auto& c = GetParam();
    Square({1, 0, 0, 1}, {0, 0, c.redZ}, c.redOrder);
    Square({0, 0, 1, 1}, {0, 0, c.blueZ}, c.blueOrder);
    EXPECT_EQ(PixelUp(Frame(), 50, 100), c.redOnTop ? kRed : kBlue);
}

INSTANTIATE_TEST_SUITE_P(Orders, SortingTest,
                         ::testing::Values(OrderCase{"HigherOrderWins", 2, 0, 1, 0, true},
                                           OrderCase{"OrderBeatsDepth", 0, -5, 1, 5, false},
                                           OrderCase{"SameOrderNearerWins", 3, -1, 3, 1, true},
                                           OrderCase{"SameEverythingLaterWins", 0, 0, 0, 0, false}),
                         [](const auto& p) { return p.param.name; });

TEST_F(WorldTest, NegativeScaleMirrorsAroundThePivotAndDisabledSpritesVanish) {
    auto* r = Square({1, 0, 0, 1}, {0, 0, 0}, 0, {0, 0});
    r->transform().SetLocalScale({-1, 1, 1});
    Image image = Frame();
    EXPECT_EQ(PixelUp(image, 40, 110), kRed);  // now to the left of the pivot
    EXPECT_EQ(PixelUp(image, 60, 110), kBack);
    r->SetEnabled(false);
    EXPECT_EQ(PixelUp(Frame(), 40, 110), kBack);
}

TEST_F(WorldTest, WorldTextIsDrawnCentredOnItsObject) {
    auto* go = GameObject::Create("label");
    go->transform().SetPosition({0, 2, 0});
    auto* text = go->AddComponent<WorldText>();
    text->text = "88";
    text->fontSize = 1.0f;  // 20 pixels
    text->color = {0, 1, 0, 1};
    Image image = Frame();
    // Finds the box around the green pixels, starting inside out so that a picture without text
    // leaves maxX at -1. The object at y = 2 is 40 pixels above the centre, at 140.
    int minX = 100, maxX = -1, minY = 200, maxY = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 100; ++x)
            if (PixelUp(image, x, y).g > 128) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0);
    EXPECT_NEAR((minX + maxX) / 2.0f, 50.0f, 2.0f);
    EXPECT_NEAR((minY + maxY) / 2.0f, 140.0f, 4.0f);
}

TEST(SkeletonAnimationTest, TrackZeroPlaysNamedClipsAndReportsTheirEnd) {
    engine::Engine engine{std::make_shared<engine::ManualClock>()};
    AnimationClip::Register({"test-hatch", 1.0f, AnimationClip::Motion::Pop, 0});
    AnimationClip::Register({"test-walk", 1.0f, AnimationClip::Motion::Hover, 0.2f});
    auto* go = GameObject::Create("visual");
    // Kept inactive while the component is set up, so the starting name is in place before
    // activation makes it play.
    go->SetActive(false);
    auto* anim = go->AddComponent<SkeletonAnimation>();
    anim->startingAnimation = "test-walk";
    go->SetActive(true);
    auto& state = anim->state();
    ASSERT_TRUE(state.GetCurrent(0));
    EXPECT_EQ(state.GetCurrent(0)->animationName, "test-walk");
    EXPECT_TRUE(state.GetCurrent(0)->loop);

    std::vector<std::string> ends;
    state.Complete.Subscribe([&](const TrackEntry& e) { ends.push_back(e.animationName); });
    engine.StepFrames(5, 0.05);  // a quarter of a cycle: hovering at its highest
    EXPECT_NEAR(go->transform().localPosition().y, 0.2f, 1e-3f);
    // 40 steps of 0.05 s make 2 s, and a looping clip reports its end once per cycle.
    engine.StepFrames(35, 0.05);  // two whole cycles
    EXPECT_EQ(ends, (std::vector<std::string>{"test-walk", "test-walk"}));

    ends.clear();
    ASSERT_TRUE(state.SetAnimation(0, "test-hatch", false));
    // 0.95 s falls just short of the 1 s clip. The 30 steps after it run well past the end, which
    // is reported once because the clip does not loop.
    engine.StepFrames(19, 0.05);
    EXPECT_TRUE(ends.empty());
    engine.StepFrames(30, 0.05);
    EXPECT_EQ(ends, std::vector<std::string>{"test-hatch"});
    EXPECT_TRUE(state.GetCurrent(0)->IsComplete());
    EXPECT_NEAR(go->transform().localScale().x, 1.0f, 1e-4f);  // held at its last pose

    engine::LogCapture log;
    EXPECT_EQ(state.SetAnimation(0, "no-such-clip", true), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "[SkeletonAnimation] Animation not found: no-such-clip"));
    EXPECT_EQ(state.GetCurrent(0)->animationName, "test-hatch");
}

TEST(SkeletonAnimationTest, AuthoredClipsCoverTheUnitTemplatesNames) {
    for (const char* name : {"idle", "walk", "fly", "hatch", "wobble"}) {
        const AnimationClip* clip = AnimationClip::Find(name);
        ASSERT_TRUE(clip) << name;
        EXPECT_GT(clip->duration, 0.0f) << name;
    }
}

TEST_F(WorldTest, ABurstFliesOutFadesAndEnds) {
    auto* go = GameObject::Create("burst");
    auto* burst = go->AddComponent<ParticleBurst>();
    burst->color = {1, 0, 0, 1};
    burst->count = 8;
    burst->lifetime = 0.5f;
    burst->speed = 2.0f;
    burst->size = 0.2f;
    burst->Play();
    EXPECT_EQ(burst->particleCount(), 8);
    EXPECT_EQ(PixelUp(Frame(), 50, 100), kRed);
    // 0.2 s at speed 2 is about 0.4 units or 8 pixels, more than the 4 pixel width of a particle;
    // six more steps reach the 0.5 s lifetime.
    engine.StepFrames(4, 0.05);
    Image moved = Frame();
    EXPECT_EQ(PixelUp(moved, 50, 100), kBack);  // they have left the centre
    engine.StepFrames(6, 0.05);
    EXPECT_EQ(burst->particleCount(), 0);
    EXPECT_FALSE(burst->isPlaying());
}

TEST_F(WorldTest, ALoopingBurstEmitsEveryCycleUntilLoopingIsTurnedOff) {
    auto* burst = GameObject::Create("regen")->AddComponent<ParticleBurst>();
    burst->count = 4;
    burst->lifetime = 0.3f;
    burst->duration = 0.2f;
    burst->loop = true;
    burst->Play();
    engine.StepFrames(4, 0.05);  // 0.2 s: a second burst
    // The first four live 0.3 s, so they are still there beside the second four.
    EXPECT_EQ(burst->particleCount(), 8);
    engine.StepFrames(6, 0.05);
    EXPECT_TRUE(burst->isPlaying());
    burst->loop = false;
    // 1 s outlasts both the 0.2 s cycle and the 0.3 s lifetime, so nothing is left to play.
    engine.StepFrames(20, 0.05);
    EXPECT_FALSE(burst->isPlaying());
}

}  // namespace
}  // namespace zoo::gfx
