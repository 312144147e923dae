/*
 * Drives the loading overlay through a real engine on a manual clock, checking its opacity,
 * whether it stops pointer input, and where a cancel goes. The shared fixture stacks the overlay
 * over a full-screen game button, so a click that gets through shows up as a count. Time moves in
 * fixed steps of 0.05 s, which makes every alpha an exact fraction. Cancelling runs through static
 * hooks that a test fills with recording lambdas and the fixture clears afterwards. The last two
 * tests build their own engine, because they need scene loads or an overlay with no parts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "gfx/input.h"
#include "gfx/screen.h"
#include "match/match_hooks.h"
#include "presentation/client_match_presentation.h"
#include "presentation/loading_screen.h"
#include "ui/canvas.h"
#include "ui/canvas_group.h"
#include "ui/canvas_scaler.h"
#include "ui/event_system.h"
#include "ui/graphic_raycaster.h"
#include "ui/image.h"
#include "ui/ui_object.h"

namespace zoo::presentation {
namespace {

using engine::Vec2;

// Returns the root of a new canvas. The raycaster lets the pointer hit what lies on it, and a
// higher `order` puts it in front of other canvases.
ui::RectTransform* Canvas(const std::string& name, int order) {
    auto* rt = ui::CreateUiObject(name);
    rt->gameObject().AddComponent<ui::CanvasScaler>();
    rt->gameObject().AddComponent<ui::Canvas>()->SetSortingOrder(order);
    rt->gameObject().AddComponent<ui::GraphicRaycaster>();
    return rt;
}

// With the anchors at the parent's corners and no extra size, the rect covers the parent whatever
// the screen size.
ui::RectTransform* Fill(const std::string& name, ui::RectTransform* parent) {
    auto* rt = ui::CreateUiObject(name, parent);
    rt->SetAnchors({0, 0}, {1, 1});
    rt->SetSizeDelta({0, 0});
    return rt;
}

/// The overlay as a scene authors it: a full-screen panel with a message and a cancel button
/// whose click is bound to StopMatchmaking; hidden at first.
LoadingScreen* BuildOverlay(const std::string& name = "LoadingScreen") {
    // Order 10 lies above the fixture's GameCanvas at 0, so the panel takes the pointer first
    // whenever it blocks raycasts.
    auto* panel = Fill(name, Canvas(name + "Canvas", 10));
    panel->gameObject().AddComponent<ui::Image>();
    auto* group = panel->gameObject().AddComponent<ui::CanvasGroup>();
    group->alpha = 0.0f;
    group->interactable = false;
    group->blocksRaycasts = false;
    ui::CreateUiObject("Message", panel)->gameObject().AddComponent<ui::Text>();
    auto* cancel = ui::CreateUiObject("Cancel", panel);
    cancel->SetSizeDelta({200, 100});
    cancel->gameObject().AddComponent<ui::Image>();
    auto* button = cancel->gameObject().AddComponent<ui::Button>();
    // Added after the message and the button: the component looks for its parts as it is added,
    // and logs an error if there is no cancel button.
    auto* overlay = panel->gameObject().AddComponent<LoadingScreen>();
    engine::Ref<LoadingScreen> ref(overlay);
    // The handler holds a Ref and tests it on each click, so the button does not depend on the
    // overlay still being there.
    button->onClick.Subscribe([ref] {
        if (ref) ref->StopMatchmaking();
    });
    return overlay;
}

class LoadingScreenTest : public ::testing::Test {
  protected:
    LoadingScreenTest() {
        gfx::Screen::SetSize(1080, 1920);
        gfx::Input::Reset();
        engine::GameObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
        auto* below = Fill("Below", Canvas("GameCanvas", 0));
        below->gameObject().AddComponent<ui::Image>();
        below->gameObject().AddComponent<ui::Button>()->onClick.Subscribe(
            [this] { ++clicksBelow; });
        overlay = BuildOverlay();
        // One frame passes before a test starts. Its 0.05 s matches the first third of a 0.15 s
        // fade, which FadeIn and FadeOut apply inside the call itself.
        Frame();
    }
    // The hooks are static and outlive the test, while the lambdas put into them capture its
    // locals by reference. Clearing them here, before the engine member is destroyed, keeps later
    // tests from calling into a finished one.
    ~LoadingScreenTest() override {
        LoadingScreenHooks::cancelMatchmaking = nullptr;
        LoadingScreenHooks::hasActiveNetworkManager = nullptr;
        LoadingScreenHooks::setExpectingDisconnect = nullptr;
        LoadingScreenHooks::stopNetworkClient = nullptr;
        match::MatchHooks::Reset();
        gfx::Input::Reset();
    }
    // At 0.05 s a step, a 0.15 s fade takes three: one in the call and two frames. Loops of three
    // frames therefore leave one to spare.
    void Frame() {
        gfx::Input::NewFrame();
        engine.Step(0.05);
    }
    float alpha() const { return overlay->GetComponent<ui::CanvasGroup>()->alpha; }
    bool blocking() const { return overlay->GetComponent<ui::CanvasGroup>()->blocksRaycasts; }
    /// Clicks the middle of the screen, where the cancel button sits over the game's button.
    void Click(Vec2 p) {
        gfx::Input::QueuePointerDown(p);
        gfx::Input::QueuePointerUp(p);
        Frame();
    }
    void ClickMiddle() { Click({540, 960}); }
    // Misses the centred cancel button, so it hits either the overlay's panel or, when that lets
    // input through, the game's button below.
    void ClickCorner() { Click({10, 10}); }

    engine::Engine engine{std::make_shared<engine::ManualClock>()};
    LoadingScreen* overlay = nullptr;
    int clicksBelow = 0;
};

// The first click proves that the hidden overlay lets input through; without it, the unchanged
// count at the end would mean little. No frame runs between FadeIn and the checks.
TEST_F(LoadingScreenTest, FadeInOfZeroShowsAtOnceAndBlocksInput) {
    ClickCorner();
    EXPECT_EQ(clicksBelow, 1);
    overlay->FadeIn(0.0f, false, "Logging in...");
    EXPECT_FLOAT_EQ(alpha(), 1.0f);
    EXPECT_TRUE(blocking());
    ClickCorner();
    EXPECT_EQ(clicksBelow, 1);
}

// A fade spreads the distance still to go over its whole duration, so an interrupted one moves in
// smaller steps: from 2/3 down to 0 each step is 2/9, giving 4/9, then 2/9.
TEST_F(LoadingScreenTest, FadesRunOverTheFullDurationFromTheCurrentAlpha) {
    overlay->FadeIn(0.15f, true, "Finding a match...");
    EXPECT_NEAR(alpha(), 1.0f / 3, 1e-5);  // the first step runs at once
    EXPECT_TRUE(blocking());
    Frame();
    EXPECT_NEAR(alpha(), 2.0f / 3, 1e-5);

    // Interrupted: down from 2/3 over another 0.15 s, input released at once.
    overlay->FadeOut(0.15f);
    EXPECT_FALSE(blocking());
    EXPECT_FALSE(overlay->GetComponent<ui::CanvasGroup>()->interactable);
    EXPECT_NEAR(alpha(), 4.0f / 9, 1e-5);
    // The click also steps a frame, which takes alpha from 4/9 to 2/9.
    ClickCorner();
    EXPECT_EQ(clicksBelow, 1);  // visible, yet no longer in the way
    EXPECT_NEAR(alpha(), 2.0f / 9, 1e-5);

    overlay->FadeIn(0.15f, true, "Finding a match...");
    // From 2/9 there are 7/9 left to go, a third of it at once: 13/27, about 0.48.
    EXPECT_NEAR(alpha(), 2.0f / 9 + (7.0f / 9) / 3, 1e-5);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FLOAT_EQ(alpha(), 1.0f);
    overlay->FadeOut(0.15f);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FLOAT_EQ(alpha(), 0.0f);
}

TEST_F(LoadingScreenTest, MessagesAndCancelButtonFollowTheCaller) {
    ClientMatchPresentation presentation;
    match::MatchHooks::Register(presentation);
    auto& button = *overlay->cancelButton;
    // The match's end on the client.
    match::MatchHooks::Presentation().FadeInLoadingScreen(0.15f, false, "Returning to lobby...");
    EXPECT_EQ(overlay->loadingText->text(), "Returning to lobby...");
    EXPECT_FALSE(button.gameObject().activeSelf());

    overlay->Set(true);
    EXPECT_EQ(overlay->loadingText->text(), "Finding a match...");
    EXPECT_TRUE(button.gameObject().activeSelf());
    EXPECT_TRUE(button.enabled());

    // Both players joined: hiding leaves message and button as they are.
    match::MatchHooks::Presentation().HideLoadingScreen();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FLOAT_EQ(alpha(), 0.0f);
    EXPECT_EQ(overlay->loadingText->text(), "Finding a match...");
    EXPECT_TRUE(button.gameObject().activeSelf());
}

// One row: what the menu and network hooks answer, and the calls a single click must cause, in
// order. `name` becomes part of the test's name, so it must be unique and free of spaces.
struct CancelCase {
    const char* name;
    bool menu;
    bool network;
    std::vector<std::string> calls;
    /// The overlay itself logs the cancel (the menu's cancel logs its own line).
    bool logsCancel;
};

class CancelPaths : public LoadingScreenTest, public ::testing::WithParamInterface<CancelCase> {};

// The menu is asked first. If it declines and a network manager is active, the disconnect is
// announced as expected before the client is stopped.
TEST_P(CancelPaths, CancelReachesTheMenuElseTheNetworkClient) {
    const CancelCase& c = GetParam();
    std::vector<std::string> calls;
    LoadingScreenHooks::cancelMatchmaking = [&] {
        calls.push_back("menu");
        return c.menu;
    };
    LoadingScreenHooks::hasActiveNetworkManager = [&] { return c.network; };
    LoadingScreenHooks::setExpectingDisconnect = [&] { calls.push_back("expect"); };
    LoadingScreenHooks::stopNetworkClient = [&] { calls.push_back("stop"); };

    overlay->Set(true);
    Frame();
    // Capturing starts after the overlay is shown, so the log holds just what the click causes.
    engine::LogCapture log;
    ClickMiddle();
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(log.Contains(engine::LogLevel::Info, "[Matchmaking] Matchmaking canceled by user."),
              c.logsCancel);
    EXPECT_FALSE(overlay->cancelButton->interactable());
    EXPECT_EQ(clicksBelow, 0);

    ClickMiddle();  // pressed once is enough
    EXPECT_EQ(calls, c.calls);

    // The next search can be cancelled again.
    overlay->Set(true);
    // Set(true) makes the button clickable again, so the same calls are recorded a second time:
    // for NetworkClientOnly, 3 become 6.
    ClickMiddle();
    EXPECT_EQ(calls.size(), 2 * c.calls.size());
}

// In the MainMenu row a network manager is active too, which shows that a cancel handled by the
// menu leaves the client alone.
INSTANTIATE_TEST_SUITE_P(
    LoadingScreen, CancelPaths,
    ::testing::Values(CancelCase{"MainMenu", true, true, {"menu"}, false},
                      // In the game scene, waiting for the opponent.
                      CancelCase{
                          "NetworkClientOnly", false, true, {"menu", "expect", "stop"}, true},
                      CancelCase{"Neither", false, false, {"menu"}, false}),
    [](const ::testing::TestParamInfo<CancelCase>& p) { return std::string(p.param.name); });

// Of two overlays in one scene the first remains the instance. After the next load it must be the
// new scene's overlay, even though that one was deactivated while the scene was built.
TEST(LoadingScreenInstance, BelongsToTheCurrentScene) {
    engine::Engine engine{std::make_shared<engine::ManualClock>()};
    engine::LogCapture log;
    engine::SceneManager::RegisterScene("MainMenu", [](engine::Scene&) {
        BuildOverlay("MenuOverlay");
        BuildOverlay("SecondOverlay");
    });
    engine::SceneManager::RegisterScene(
        "Game", [](engine::Scene&) { BuildOverlay("GameOverlay")->gameObject().SetActive(false); });
    engine::SceneManager::LoadScene("MainMenu");
    engine.Step(0.05);
    ASSERT_NE(LoadingScreen::instance(), nullptr);
    EXPECT_EQ(LoadingScreen::instance()->name(), "MenuOverlay");  // the first stays

    engine::SceneManager::LoadScene("Game");
    engine.Step(0.05);
    ASSERT_NE(LoadingScreen::instance(), nullptr);
    EXPECT_EQ(LoadingScreen::instance()->name(), "GameOverlay");  // found while inactive
    EXPECT_FALSE(log.ContainsSubstring(engine::LogLevel::Error, "[LoadingScreen]"));
}

// An overlay with no canvas group, text or button reports the missing button when added, hence the
// capture set up beforehand. The calls after that must pass without a crash and leave no fade
// running.
TEST(LoadingScreenParts, MissingPartsAreSkipped) {
    engine::Engine engine{std::make_shared<engine::ManualClock>()};
    engine::LogCapture log;
    auto* bare = engine::GameObject::Create("Bare")->AddComponent<LoadingScreen>();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "[LoadingScreen] cancelButton is not assigned in the Inspector!"));
    bare->FadeIn(0.15f, true, "Finding a match...");
    bare->StopMatchmaking();
    bare->FadeOut(0.15f);
    engine.Step(0.05);
    EXPECT_FALSE(bare->fadeCoroutine.IsRunning());
}

}  // namespace
}  // namespace zoo::presentation
