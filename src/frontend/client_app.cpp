/*
 * Starts the client, runs it until something asks it to stop, and returns the exit code. RunClient
 * picks a windowed or headless display, attaches it and the UI to the engine, registers hooks,
 * screens and scenes, and then loads the menu. The hooks are function slots of the presentation
 * and popup code, filled here with calls into the menu and the network manager. Without a window,
 * or on request, a ScriptedPlayer plays in place of a person and can turn the exit code into a
 * failure.
 */
#include "frontend/client_app.h"

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include "audio/audio_backend.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "frontend/main_menu_manager.h"
#include "frontend/main_menu_scene.h"
#include "frontend/menu_screens.h"
#include "frontend/scripted_player.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "hosting/dedicated_server.h"
#include "hosting/zoovanta_network_manager.h"
#include "presentation/client_presentation.h"
#include "presentation/end_game_ui.h"
#include "presentation/loading_screen.h"
#include "presentation/local_test_panel.h"
#include "sdui/popup_queue_manager.h"
#include "ui/ui_renderer.h"

namespace zoo::frontend {

using engine::Log;
using Network = hosting::ZoovantaNetworkManager;

namespace {

// A signal handler may do very little, so it only sets this flag and the run loop polls it;
// volatile sig_atomic_t is a type the standard lets a handler write.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

// Only the exact text "1" switches an option on; "true", an empty value or an unset variable count
// as off.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::string(value) == "1";
}

// Tells only that a display is named, not that it can be opened; RunClient handles a failed open
// separately.
bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// Looked up at each use instead of being stored, as the manager can come and go with scenes;
// callers must handle null.
Network* ActiveNetwork() {
    return engine::FindObjectOfType<Network>();
}

}  // namespace

void RegisterClientHooks() {
    presentation::EndGameHooks::recordPendingVictory = [](int32_t gain) {
        MainMenuManager::RecordPendingVictory(gain);
    };
    presentation::EndGameHooks::clearPendingVictory = [] {
        MainMenuManager::ClearPendingVictory();
    };
    presentation::LoadingScreenHooks::cancelMatchmaking = [] {
        MainMenuManager* menu = MainMenuManager::instance();
        // False tells the loading screen that there was no menu to cancel through.
        if (menu == nullptr) return false;
        menu->CancelMatchmaking();
        return true;
    };
    presentation::LoadingScreenHooks::hasActiveNetworkManager = [] {
        return ActiveNetwork() != nullptr;
    };
    presentation::LoadingScreenHooks::setExpectingDisconnect = [] {
        Network::IsExpectingDisconnect = true;
    };
    presentation::LoadingScreenHooks::stopNetworkClient = [] {
        if (Network* network = ActiveNetwork()) network->StopClient();
    };
    sdui::ConnectionFailedPopupPrompt::ReturnToTitleHook() = [] {
        if (MainMenuManager* menu = MainMenuManager::instance())
            menu->SetMainMenuActive(false).Forget("[MainMenuManager] SetMainMenuActive");
    };
}

void RegisterClientScenes(const ClientSettings& settings) {
    // The settings are captured by copy, because the builder can run long after the caller's
    // object is gone.
    hosting::RegisterMenuScene(
        [settings](engine::Scene& scene) { BuildMainMenuClient(scene, settings); });
    // After the menu's registration, so the game scene is the one with the client's view.
    presentation::SetUpMatchPresentation();
}

int RunClient(engine::Engine& engine) {
    // SIGINT and SIGTERM both end the loop normally, so the shutdown after engine.Run still takes
    // place.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    const bool headless = Set("ZOOVANTA_HEADLESS") || !HasDisplay();
    std::unique_ptr<gfx::Display> display;
    if (!headless) display = gfx::Display::Open({});
    // Null either because headless was chosen or because Open returned nothing, so both cases
    // share the headless fallback.
    if (!display) {
        Log::Info(
            "[Client] No display: running the client headless through one scripted match "
            "(set DISPLAY for a window).");
        display = gfx::Display::CreateHeadless(540, 960);
    } else {
        audio::Audio::UseMixer();
    }
    // Judged by the actual window, not by the headless flag, so the fallback after a failed open
    // is scripted too. ZOOVANTA_AUTOPLAY=1 scripts a windowed run.
    const bool scripted = !display->window() || Set("ZOOVANTA_AUTOPLAY");
    display->Attach(engine);
    ui::UiRenderer::Attach(*display);
    // Over the scene; it shows itself only in local test mode while nothing runs.
    const std::unique_ptr<presentation::LocalTestPanel> localTestPanel =
        presentation::LocalTestPanel::Attach(*display);

    const ClientSettings settings = ClientSettings::Load();
    RegisterClientHooks();
    RegisterMenuScreens();
    RegisterClientScenes(settings);
    // Has to follow the registrations above, which supply the builder for this scene.
    engine::SceneManager::LoadScene(Network::kMenuScene);

    engine::Ref<ScriptedPlayer> player;
    if (scripted) {
        auto* object = engine::GameObject::Create("ScriptedPlayer");
        // The player must outlive the change from the menu to the match scene, or the script would
        // end with the menu.
        engine::SceneManager::DontDestroyOnLoad(object);
        player = object->AddComponent<ScriptedPlayer>();
        if (const char* folder = std::getenv("ZOOVANTA_SCREENSHOTS"); folder && *folder)
            player->screenshotFolder = folder;
    }
    engine.Run([&] {
        // In an unscripted run the player is empty, so only a signal or a quit request ends the
        // loop.
        return g_stop != 0 || gfx::Input::quitRequested() || (player && player->finished());
    });
    // Only the Failed step counts: a signal in the middle of a script still exits with 0.
    const bool failed = player && player->step() == ScriptedPlayer::Step::Failed;
    // The loop can end during a match, so a client that may still be connected is stopped before
    // returning.
    if (Network* network = ActiveNetwork()) network->StopClient();
    Log::Info("[Client] Stopped.");
    return failed ? 1 : 0;
}

}  // namespace zoo::frontend
