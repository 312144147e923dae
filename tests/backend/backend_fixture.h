#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/supabase.h"
#include "backend/supabase_auth.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/task.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "real_wait.h"
#include "standin/stand_in.h"

namespace zoo::backend::testing {

using engine::LogCapture;
using engine::LogLevel;
using platform::Json;
using standin::Fault;

/// A prompt that records what it was shown and answers when the test says so.
class FakePrompt : public IConnectionFailedPrompt {
  public:
    void ShowConnectionFailed(const ConnectionFailedPopup& popup,
                              std::function<void(const platform::TextMap&)> onSubmit) override {
        shown.push_back(popup);
        submit = std::move(onSubmit);
    }
    void ReturnToTitle() override { ++returnedToTitle; }

    void Choose(const std::string& mode) {
        platform::TextMap map;
        if (!mode.empty()) map["submit_mode"] = mode;
        auto handler = std::move(submit);
        submit = nullptr;
        handler(map);
    }

    std::vector<ConnectionFailedPopup> shown;
    std::function<void(const platform::TextMap&)> submit;
    int returnedToTitle = 0;
};

/// One engine on a stepped clock, one backend root pointed at a fresh stand-in, and session
/// storage in a private preferences file.
class BackendTest : public ::testing::Test {
  protected:
    BackendTest()
        : clock(std::make_shared<engine::ManualClock>()),
          engine(std::make_unique<engine::Engine>(clock)),
          prefsFile(std::filesystem::temp_directory_path() /
                    ("zoo-backend-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json")) {
        std::filesystem::remove(prefsFile);
        preferences = std::make_unique<platform::Preferences>(prefsFile);
        auto* object = engine::GameObject::Create("SupabaseRoot");
        supabase = object->AddComponent<Supabase>();
        supabase->supabaseUrl = standIn.BaseUrl();
        supabase->supabaseAnonKey = standIn.Options().anonKey;
        supabase->guestEmailDomain = "guests.zoovanta.test";
        supabase->UseStorage(*preferences, nullptr);
    }

    ~BackendTest() override {
        Supabase::SetConnectionFailedPrompt(nullptr);
        engine.reset();
        std::filesystem::remove(prefsFile);
    }

    /// Steps 16 ms frames until the task is done, waiting on socket activity between frames.
    template <class T>
    decltype(auto) Await(const engine::Task<T>& task) {
        Until([&] { return task.IsCompleted(); }, [this] { Frame(); });
        EXPECT_TRUE(task.IsCompleted()) << "task did not finish";
        return task.Result();
    }

    /// Steps frames until the task is done; it must have failed.
    template <class T>
    void AwaitFailure(const engine::Task<T>& task) {
        Until([&] { return task.IsCompleted(); }, [this] { Frame(); });
        EXPECT_TRUE(task.IsFaulted()) << "task did not fail";
    }

    void Frame(double seconds = 0.016) {
        engine->Step(seconds);
        platform::HttpClient::Shared().WaitForActivity(5);
    }

    /// Runs `frame` until the condition holds. The bound is wall time, as a frame count says
    /// nothing of how long the network had on a busy machine; it only keeps a broken test short.
    static bool Until(const std::function<bool()>& done, const std::function<void()>& frame) {
        return PollUntil(done, frame);
    }
    /// Zero-length frames until the condition holds: for what waits on the network, never on
    /// the engine clock.
    bool FramesUntil(const std::function<bool()>& done) {
        return Until(done, [this] { Frame(0.0); });
    }
    /// One frame, then zero-length ones until no request is in flight: the engine clock moves on
    /// only once the network has answered, however slowly.
    void SettledFrame(double seconds) {
        Frame(seconds);
        FramesUntil([] { return platform::HttpClient::Shared().InFlight() == 0; });
    }
    /// Frames until the stand-in has seen `count` requests.
    void FramesUntilRequests(size_t count) {
        FramesUntil([&] { return standIn.RequestCount() >= count; });
    }

    /// No log line may carry any of these texts.
    void ExpectNoSecretIn(const engine::LogCapture& log, const std::vector<std::string>& secrets) {
        for (const auto& line : log.lines())
            for (const auto& secret : secrets)
                if (!secret.empty()) {
                    EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
                }
    }

    standin::StandIn standIn;
    std::shared_ptr<engine::ManualClock> clock;
    std::unique_ptr<engine::Engine> engine;
    std::filesystem::path prefsFile;
    std::unique_ptr<platform::Preferences> preferences;
    Supabase* supabase = nullptr;
};

}  // namespace zoo::backend::testing
