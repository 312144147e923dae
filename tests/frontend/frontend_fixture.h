#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "backend/supabase.h"
#include "backend/supabase_auth.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/task.h"
#include "gfx/input.h"
#include "gfx/screen.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "real_wait.h"
#include "standin/stand_in.h"
#include "ui/canvas.h"
#include "ui/graphic_raycaster.h"
#include "ui/ui_fixture.h"
#include "ui/ui_object.h"

namespace zoo::frontend::testing {

using engine::LogCapture;
using engine::LogLevel;
using Json = nlohmann::ordered_json;
using standin::Fault;
using standin::Reply;

/// Names a parameterised case by its `name` field.
inline constexpr auto kCaseName = [](const auto& p) { return std::string(p.param.name); };

/// An engine on a stepped clock with the UI test metrics, a canvas whose units are screen
/// pixels, and a backend root talking to a fresh loopback stand-in.
class FrontendTest : public ::testing::Test {
  protected:
    // The process id and test name in the file name keep parallel test processes from sharing
    // preferences. The file is removed before Preferences opens it, so a leftover from an aborted
    // run cannot leak in.
    FrontendTest()
        : engine(std::make_unique<engine::Engine>(std::make_shared<engine::ManualClock>())),
          prefsFile(std::filesystem::temp_directory_path() /
                    ("zoo-frontend-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json")) {
        ui::SetTextMetrics(std::make_shared<ui::testing::FixedMetrics>());
        gfx::Input::Reset();
        gfx::Screen::SetSize(1000, 1600);
        std::filesystem::remove(prefsFile);
        preferences = std::make_unique<platform::Preferences>(prefsFile);
        supabase = engine::GameObject::Create("SupabaseRoot")->AddComponent<backend::Supabase>();
        supabase->supabaseUrl = standIn.BaseUrl();
        supabase->supabaseAnonKey = standIn.Options().anonKey;
        supabase->guestEmailDomain = "guests.zoovanta.test";
        supabase->UseStorage(*preferences, nullptr);
        canvas = ui::CreateUiObject("Canvas");
        canvas->gameObject().AddComponent<ui::Canvas>()->SetScaleFactor(1.0f);
        canvas->gameObject().AddComponent<ui::GraphicRaycaster>();
    }
    ~FrontendTest() override {
        backend::Supabase::SetConnectionFailedPrompt(nullptr);
        engine.reset();
        std::filesystem::remove(prefsFile);
        ui::SetTextMetrics(nullptr);
        gfx::Input::Reset();
        gfx::Screen::SetSize(gfx::Screen::referenceWidth, gfx::Screen::referenceHeight);
    }

    void Frame(double dt = 0.016) {
        gfx::Input::NewFrame();
        engine->Step(dt);
        platform::HttpClient::Shared().WaitForActivity(5);
    }
    /// Frames until the condition holds; the bound is wall time, as the replies come from the
    /// stand-in's thread.
    template <class Pred>
    bool FramesUntil(Pred done, double dt = 0.016) {
        return PollUntil(done, [&] { Frame(dt); });
    }
    void Run(double seconds, double dt = 0.016) {
        for (double t = 0; t < seconds - 1e-9; t += dt) Frame(dt);
    }
    template <class T>
    decltype(auto) Await(const engine::Task<T>& task) {
        FramesUntil([&] { return task.IsCompleted(); });
        EXPECT_TRUE(task.IsCompleted()) << "task did not finish";
        return task.Result();
    }
    /// Frames until the stand-in has seen `count` requests to the path and every reply is
    /// back, then a few more, so whatever the replies start has run.
    void SettleAfter(const std::string& path, std::size_t count) {
        FramesUntil([&] {
            return standIn.RequestsTo(path).size() >= count &&
                   platform::HttpClient::Shared().InFlight() == 0;
        });
        Run(0.2);
    }

    /// A user of the stand-in, signed in on the backend root.
    standin::IssuedSession SignIn(const std::string& email = "player@example.com") {
        auto session = standIn.CreateUser(email, "secret123");
        auto signing = supabase->Auth().SignIn(email, "secret123");
        EXPECT_TRUE(Await(signing));
        return session;
    }

    // Declared first so that it outlives the other members during destruction.
    standin::StandIn standIn;
    std::unique_ptr<engine::Engine> engine;
    std::filesystem::path prefsFile;
    std::unique_ptr<platform::Preferences> preferences;
    backend::Supabase* supabase = nullptr;
    ui::RectTransform* canvas = nullptr;
};

}  // namespace zoo::frontend::testing
