#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/supabase.h"
#include "backend/supabase_auth.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "frontend/client_app.h"
#include "frontend/login_screen.h"
#include "frontend/main_menu_manager.h"
#include "frontend/main_menu_scene.h"
#include "gfx/input.h"
#include "gfx/screen.h"
#include "hosting/environment.h"
#include "hosting/zoovanta_network_manager.h"
#include "match/match_hooks.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "presentation/loading_screen.h"
#include "real_wait.h"
#include "sdui/popup_queue_manager.h"
#include "sdui/server_driven_popup.h"
#include "standin/stand_in.h"
#include "ui/button.h"
#include "ui/canvas_group.h"
#include "ui/input_field.h"
#include "ui/text.h"

namespace zoo::frontend::testing {

using engine::LogCapture;
using engine::LogLevel;
using platform::Json;
using standin::Fault;
using Network = hosting::ZoovantaNetworkManager;

/// The client as the program builds it: the menu scene "MainMenu" (shared and client objects)
/// on a stepped clock, its backend root pointed at a fresh stand-in and its session stored in a
/// private preferences file. Nothing runs until the first `Frame` (the start-up step).
class MenuTest : public ::testing::Test {
  protected:
    // Resets what outlives a test in the same process: environment variables, screen size, input
    // and the menu's and network's static flags. A test that needs another value must set it after
    // this and before LoadMenu. The preferences path holds the process id and the test name, so
    // test processes running in parallel do not share a file.
    explicit MenuTest(standin::StandInOptions options = {})
        : standIn(std::move(options)),
          clock(std::make_shared<engine::ManualClock>()),
          engine(std::make_unique<engine::Engine>(clock)),
          prefsFile(std::filesystem::temp_directory_path() /
                    ("zoo-frontend-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json")) {
        for (const char* name : {"key", "SUPABASE_SERVICE_ROLE_KEY", "SUPABASE_KEY", "LOCAL_TEST",
                                 "LOCAL_PLAYER_ID", "SUPABASE_URL", "SUPABASE_ANON_KEY"})
            ::unsetenv(name);
        gfx::Screen::SetSize(1080, 1920);
        gfx::Input::Reset();
        MainMenuManager::hasShownBetaWarning = false;
        MainMenuManager::versionCheckPassed = false;
        MainMenuManager::ClearPendingVictory();
        Network::IsExpectingDisconnect = false;
        Network::WasUnexpectedDisconnect = false;
        Network::IsReturningFromGame = false;
        // A file left by an interrupted run must go before Preferences opens the path, or its old
        // session would be loaded.
        std::filesystem::remove(prefsFile);
        preferences = std::make_unique<platform::Preferences>(prefsFile);
        settings.supabaseUrl = standIn.BaseUrl();
        settings.supabaseAnonKey = standIn.Options().anonKey;
        settings.guestEmailDomain = "guests.zoovanta.test";
    }

    ~MenuTest() override {
        // The client is stopped while the scene still exists; a test that never loaded the menu
        // has no network object. The engine is then destroyed explicitly, because member order
        // alone would destroy the preferences first, while the backend root still uses them as
        // storage.
        if (auto* network = engine::FindObjectOfType<Network>()) network->StopClient();
        MainMenuSceneSetup::Reset();
        match::MatchHooks::Reset();
        engine.reset();
        std::filesystem::remove(prefsFile);
    }

    /// Builds the menu scene (once per test; call `Frame` to run its start-up step).
    void LoadMenu() {
        RegisterClientHooks();
        RegisterClientScenes(settings);
        engine::SceneManager::LoadScene(Network::kMenuScene);
        // Must come after the scene load and before the first Frame, so that the start-up step
        // finds the session in the private file.
        backend::Supabase::Instance()->UseStorage(*preferences, nullptr);
        menu = MainMenuManager::instance();
        // A failed ASSERT here leaves only LoadMenu, not the calling test.
        ASSERT_NE(menu, nullptr);
        menu->connectionCheckSeconds = 1.0;
    }

    // Steps the game first, then gives the real HTTP transfers a chance to move, which the stepped
    // clock cannot do.
    void Frame(double seconds = 0.05) {
        engine->Step(seconds);
        platform::HttpClient::Shared().WaitForActivity(5);
    }

    /// Frames until `done` holds; the bound is wall time, as the replies come from the
    /// stand-in's thread, and only ends a broken test.
    bool Until(const std::function<bool()>& done) {
        return PollUntil(done, [this] { Frame(); });
    }

    /// Frames for that many seconds of game time.
    void Run(double seconds) {
        // The small margin absorbs the rounding of repeated additions, which could otherwise cost
        // an extra frame. Run(0.2) gives four frames.
        for (double t = 0; t < seconds - 1e-9; t += 0.05) Frame();
    }

    /// Zero-length frames until no request has been in flight for a few frames running: every
    /// reply is back and what it started has run, however slow the stand-in's thread, and the
    /// clock (so any animation) stands still meanwhile.
    void Settle() {
        int quiet = 0;
        PollUntil(
            [&] {
                quiet = platform::HttpClient::Shared().InFlight() == 0 ? quiet + 1 : 0;
                return quiet > 3;
            },
            [this] { Frame(0.0); });
    }

    backend::Supabase& root() { return *backend::Supabase::Instance(); }
    backend::SupabaseAuth& auth() { return root().Auth(); }
    sdui::PopupQueueManager& queue() { return *sdui::PopupQueueManager::Instance(); }
    std::optional<std::string> openPopup() { return queue().OpenPopupId(); }

    /// The texts the open popup shows, joined by "|".
    std::string PopupText() {
        // Gives an empty string when no popup is open, so a search in it fails cleanly instead of
        // crashing.
        auto* popup = queue().activePopupInstance.get();
        if (popup == nullptr || !popup->IsOpen) return "";
        std::string joined;
        for (ui::Text* text : popup->gameObject().GetComponentsInChildren<ui::Text>()) {
            if (!joined.empty()) joined += "|";
            joined += text->text();
        }
        return joined;
    }

    /// Clicks the open popup's button with that label, as the pointer would.
    void Click(const std::string& label) {
        auto* popup = queue().activePopupInstance.get();
        ASSERT_TRUE(popup != nullptr && popup->IsOpen) << "no popup for " << label;
        for (ui::Button* button : popup->gameObject().GetComponentsInChildren<ui::Button>()) {
            auto* text = button->gameObject().GetComponentInChildren<ui::Text>();
            if (text != nullptr && text->text() == label) {
                // Returns straight after the click, since the handler may close the popup whose
                // buttons are being walked.
                button->onClick.Invoke();
                return;
            }
        }
        ADD_FAILURE() << "no button " << label << " in " << PopupText();
    }

    /// Fills the open popup's input fields in their order.
    void Fill(const std::vector<std::string>& values) {
        auto* popup = queue().activePopupInstance.get();
        ASSERT_NE(popup, nullptr);
        auto fields = popup->gameObject().GetComponentsInChildren<ui::InputField>();
        // The counts must match before anything is filled, so a changed form fails as a whole and
        // prints its texts.
        ASSERT_EQ(fields.size(), values.size()) << PopupText();
        for (size_t i = 0; i < values.size(); ++i) fields[i]->SetText(values[i]);
    }

    /// Until the popup with that id is open (and its opening done, so its buttons take clicks).
    bool UntilPopup(const std::string& idPrefix) {
        bool open = Until([&] {
            auto id = openPopup();
            // rfind from position 0 can match only at the start, which makes this a prefix test:
            // "warning" accepts an id such as "warning_7".
            return id && id->rfind(idPrefix, 0) == 0;
        });
        // These frames also run after a timeout, and the result tells whether the popup opened,
        // not whether it is still open afterwards.
        Run(0.6);
        return open;
    }

    // Exactly 1.0 means the fade-in has finished. Needs LoadMenu first, as menu is null until
    // then.
    bool HomeShown() { return menu->homeUI && menu->homeUI->alpha == 1.0f; }
    // Judged by whether the overlay catches clicks, not by its alpha; an overlay that does not
    // exist counts as hidden.
    bool OverlayShown() {
        auto* overlay = presentation::LoadingScreen::instance();
        auto* group = overlay ? overlay->gameObject().GetComponent<ui::CanvasGroup>() : nullptr;
        return group != nullptr && group->blocksRaycasts;
    }
    // -1 tells a missing login screen from one that is fully transparent at 0.
    float LoginScreenAlpha() {
        auto* screen = LoginScreen::instance();
        auto* group = screen ? screen->gameObject().GetComponent<ui::CanvasGroup>() : nullptr;
        return group ? group->alpha : -1.0f;
    }

    /// A signed-in session stored as the client keeps it, for a user made in the stand-in.
    standin::IssuedSession StoreSession(const std::string& email, const std::string& password) {
        standin::IssuedSession session = standIn.CreateUser(email, password);
        preferences->SetString(backend::SupabaseAuth::kSessionTokenKey, session.accessToken);
        preferences->SetString(backend::SupabaseAuth::kRefreshTokenKey, session.refreshToken);
        preferences->SetString(
            backend::SupabaseAuth::kUserDataKey,
            Json{{"id", session.userId}, {"email", email}, {"user_metadata", Json::object()}}
                .dump());
        preferences->Save();
        return session;
    }

    // Reads all rows, changes the named columns of one and writes everything back. Other columns
    // keep their values, and an unknown user id changes nothing.
    void SetProfile(const std::string& userId, const Json& columns) {
        Json rows = standIn.Rows("profiles");
        for (auto& row : rows)
            if (row["id"] == userId)
                for (auto& [key, value] : columns.items()) row[key] = value;
        standIn.SetRows("profiles", rows);
    }

    standin::StandIn standIn;
    std::shared_ptr<engine::ManualClock> clock;
    std::unique_ptr<engine::Engine> engine;
    std::filesystem::path prefsFile;
    std::unique_ptr<platform::Preferences> preferences;
    ClientSettings settings;
    // Owned by the scene, so it is not valid once the engine is gone.
    MainMenuManager* menu = nullptr;
};

}  // namespace zoo::frontend::testing
