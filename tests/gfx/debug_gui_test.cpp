#include "gfx/debug_gui.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <stdexcept>

#include "engine/clock.h"
#include "engine/engine.h"
#include "gfx/input.h"
#include "screenshot_compare.h"

namespace zoo::gfx {
namespace {

using testing::PixelUp;

TEST(DebugGuiTest, APanelButtonTakesAClickAndIsDrawnOverTheScene) {
    engine::Engine engine{std::make_shared<engine::ManualClock>()};
    Input::Reset();
    auto display = Display::CreateHeadless(400, 300);
    auto gui = DebugGui::Attach(*display);
    ASSERT_TRUE(gui);
    int clicks = 0;
    ImVec2 button{};
    gui->AddPanel([&] {
        ImGui::SetNextWindowPos({20, 20});
        ImGui::SetNextWindowSize({260, 120});
        ImGui::Begin("LOCAL TEST MODE");
        if (ImGui::Button("Play vs Bot locally")) ++clicks;
        button = {(ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                  (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2};
        ImGui::End();
    });
    // A panel that fails halfway is logged and does not break the frame for the others.
    gui->AddPanel([] {
        ImGui::Begin("broken");
        throw std::runtime_error("panel failed");
    });
    display->Attach(engine);
    engine.StepFrames(2, 0.05);
    ASSERT_GT(button.x, 20.0f);

    // Screen space is y up; ImGui's rows run down.
    engine::Vec2 at{button.x, 300 - button.y};
    Input::QueuePointerMove(at);
    engine.Step(0.05);
    EXPECT_TRUE(gui->wantsPointer());
    Input::QueuePointerDown(at);
    engine.Step(0.05);
    Input::QueuePointerUp(at);
    engine.StepFrames(2, 0.05);
    EXPECT_EQ(clicks, 1);

    // The window covers the black clear colour where it stands, and only there.
    display->RenderFrame();
    Image shot = display->Screenshot();
    EXPECT_NE(PixelUp(shot, 150, 300 - 100), (Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(PixelUp(shot, 395, 5), (Rgba8{0, 0, 0, 255}));
    Input::Reset();
}

TEST(DebugGuiTest, OnlyOneRunsAtATime) {
    engine::Engine engine{std::make_shared<engine::ManualClock>()};
    auto display = Display::CreateHeadless(100, 100);
    auto first = DebugGui::Attach(*display);
    ASSERT_TRUE(first);
    EXPECT_EQ(DebugGui::Attach(*display), nullptr);
    first.reset();
    EXPECT_TRUE(DebugGui::Attach(*display));
}

}  // namespace
}  // namespace zoo::gfx
