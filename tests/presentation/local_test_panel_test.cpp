// The local test panel in the debug GUI over the menu scene, clicked with the injected pointer:
// each control reaches the network manager, and the panel goes once a side runs.

#include "presentation/local_test_panel.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "backend/supabase.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/scene_manager.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "gfx/screenshot_compare.h"
#include "hosting/dedicated_server.h"
#include "hosting/supabase_authenticator.h"
#include "hosting/zoovanta_network_manager.h"
#include "match/match_hooks.h"
#include "match/match_manager.h"
#include "presentation/client_presentation.h"
#include "presentation/merge_ui_manager.h"
#include "real_wait.h"

namespace zoo::presentation {
namespace {

using hosting::ZoovantaNetworkManager;
constexpr int kWidth = 540;
constexpr int kHeight = 960;

class LocalTestPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name :
             {"key", "SUPABASE_SERVICE_ROLE_KEY", "SUPABASE_KEY", "LOCAL_TEST", "LOCAL_PLAYER_ID"})
            ::unsetenv(name);
        gfx::Input::Reset();
        display = gfx::Display::CreateHeadless(kWidth, kHeight);
        display->Attach(engine);
        panel = LocalTestPanel::Attach(*display);
        ASSERT_TRUE(panel);
        // As the client's start-up does: the menu, then the game scene with its view.
        hosting::RegisterMenuScene();
        SetUpMatchPresentation();
        engine::SceneManager::LoadScene(ZoovantaNetworkManager::kMenuScene);
        manager = engine::FindObjectOfType<ZoovantaNetworkManager>();
        ASSERT_NE(manager, nullptr);
        // Nothing of the hosted backend is asked in local test mode.
        backend::Supabase::Instance()->supabaseUrl.clear();
        manager->transport.port = 0;
        manager->transport.bindAddress = "127.0.0.1";
        Frames(2);
    }
    void TearDown() override {
        if (manager != nullptr) {
            manager->StopClient();
            manager->StopServer();
        }
        Frames(2);
        match::MatchHooks::Reset();
        panel.reset();
        gfx::Input::Reset();
    }

    void Frames(int n) { engine.StepFrames(n, 1.0 / 60.0); }

    /// The panel's window, when it was drawn in the last frame.
    static ImGuiWindow* Window() {
        ImGuiWindow* window = ImGui::FindWindowByName(LocalTestPanel::kWindow);
        return window != nullptr && window->WasActive ? window : nullptr;
    }

    /// Where the control with `id` lies: the pointer runs down the panel's middle column until
    /// the GUI reports the control under it (pixels, y up).
    std::optional<engine::Vec2> Find(const char* id) {
        ImGuiWindow* window = Window();
        if (window == nullptr) return std::nullopt;
        const ImGuiID wanted = ImHashStr(id, 0, window->ID);
        for (float y = 12.0f; y < 310.0f; y += 3.0f) {
            const engine::Vec2 at{160.0f, kHeight - y};
            gfx::Input::QueuePointerMove(at);
            Frames(1);
            if (ImGui::GetCurrentContext()->HoveredId == wanted) return at;
        }
        return std::nullopt;
    }
    void Click(engine::Vec2 at) {
        gfx::Input::QueuePointerMove(at);
        Frames(1);
        gfx::Input::QueuePointerDown(at);
        Frames(1);
        gfx::Input::QueuePointerUp(at);
        Frames(2);
    }
    bool Click(const char* id) {
        const std::optional<engine::Vec2> at = Find(id);
        if (!at) return false;
        Click(*at);
        return true;
    }

    engine::Engine engine{std::make_shared<engine::ManualClock>()};
    std::unique_ptr<gfx::Display> display;
    std::unique_ptr<LocalTestPanel> panel;
    ZoovantaNetworkManager* manager = nullptr;
};

TEST_F(LocalTestPanelTest, ShowsOnlyInLocalTestModeAndItsFieldsEditTheManager) {
    EXPECT_EQ(Window(), nullptr);
    manager->localTestMode = true;
    Frames(2);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->Pos.x, 10.0f);
    EXPECT_EQ(Window()->Pos.y, 10.0f);

    // The player id field: typed text goes into the id.
    manager->localPlayerId = "tester";
    ASSERT_TRUE(Click("##PlayerId"));
    gfx::Input::QueueText("_2");
    Frames(2);
    EXPECT_EQ(manager->localPlayerId, "tester_2");
    // A long id still fits.
    const std::string longer(300, 'x');
    gfx::Input::QueueText(longer);
    Frames(2);
    EXPECT_EQ(manager->localPlayerId, "tester_2" + longer);
    gfx::Input::QueueKey(gfx::Key::Enter);
    Frames(2);

    // The bot type button only shows with the bot switch on, and steps through the types.
    EXPECT_FALSE(Find("###BotType"));
    manager->localBotType = "sheepCapybara";
    ASSERT_TRUE(Click("Play vs Bot locally"));
    EXPECT_TRUE(manager->localPlayVsBot);
    ASSERT_TRUE(Click("###BotType"));
    EXPECT_EQ(manager->localBotType, "cowChic");
    ASSERT_TRUE(Click("###BotType"));
    EXPECT_EQ(manager->localBotType, "sheepCapybara");
}

TEST_F(LocalTestPanelTest, LooksAsTheReference) {
    manager->localTestMode = true;
    manager->localPlayerId = "local_tester";
    manager->localPlayVsBot = true;
    manager->localBotType = "sheepCapybara";
    gfx::Input::QueuePointerMove({400.0f, 200.0f});
    Frames(3);
    display->RenderFrame();
    EXPECT_TRUE(gfx::testing::MatchesReferenceIn(display->Screenshot(), ZOO_PRESENTATION_REFERENCES,
                                                 "local_test_panel", "local_test_panel"));
}

TEST_F(LocalTestPanelTest, DedicatedServerOnlyStartsTheOneLocalRoomAndThePanelGoes) {
    manager->localTestMode = true;
    Frames(2);
    ASSERT_TRUE(Click(LocalTestPanel::kServerButton));
    EXPECT_TRUE(manager->server().isActive());
    const auto& rooms = match::MatchManager::ActiveMatches();
    for (int i = 0; i < 60 && rooms.empty(); ++i) Frames(1);
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms.begin()->first,
              *engine::Guid::TryParse(hosting::SupabaseAuthenticator::kLocalRoomId));
    EXPECT_EQ(Window(), nullptr);
    // No client of this process joins the room, so it carries no view.
    EXPECT_EQ(engine::FindObjectOfType<MergeUIManager>(true), nullptr);
    EXPECT_EQ(rooms.begin()->second->gameObject().scene()->FindObjectOfType<gfx::Camera>(true),
              nullptr);
}

TEST_F(LocalTestPanelTest, ConnectAsClientConnectsToTheLocalMachine) {
    manager->localTestMode = true;
    manager->networkAddress = "192.0.2.1";
    // Nothing listens there: the attempt ends in a disconnect the menu did not expect.
    manager->transport.port = 9;
    std::optional<bool> expected;
    auto token = ZoovantaNetworkManager::OnClientDisconnectedEvent().Subscribe(
        [&](bool e) { expected = e; });
    Frames(2);
    ASSERT_TRUE(Click(LocalTestPanel::kClientButton));
    EXPECT_EQ(manager->networkAddress, ZoovantaNetworkManager::kLoopbackHost);
    // A real socket answers in real time: frames until it has, bounded by the wall clock.
    PollUntil([&] { return expected.has_value(); }, [this] { Frames(1); });
    ZoovantaNetworkManager::OnClientDisconnectedEvent().Unsubscribe(token);
    ASSERT_TRUE(expected.has_value());
    EXPECT_FALSE(*expected);
}

}  // namespace
}  // namespace zoo::presentation
