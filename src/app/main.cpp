// The zoovanta program. With a backend key in its environment (or ".env") it is a dedicated
// match server; without one it is the player client.
#include <csignal>
#include <exception>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "engine/time.h"
#include "hosting/dedicated_server.h"
#include "hosting/environment.h"
#include "hosting/zoovanta_network_manager.h"
#include "net/network_server.h"
#if ZOOVANTA_HAS_CLIENT
#include "frontend/client_app.h"
#endif

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

/// The role is known before anything else starts: no backend key means the client. An
/// unreadable ".env" is left to the server's start-up step, which reports it.
bool IsClientRole() {
    try {
        zoo::hosting::Environment::Init();
    } catch (const std::exception&) {
        return false;
    }
    return !zoo::hosting::BackendKey();
}
}  // namespace

int main() {
    using namespace zoo;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    engine::Engine engine;
    const bool client = IsClientRole();
#if ZOOVANTA_HAS_CLIENT
    if (client) return frontend::RunClient(engine);
#endif
    hosting::RegisterMenuScene();
    engine::SceneManager::LoadScene(hosting::ZoovantaNetworkManager::kMenuScene);
    const hosting::ProcessRole role = hosting::RunStartUpStep();
    if (role == hosting::ProcessRole::Failed) return 1;
    if (client || role == hosting::ProcessRole::Client) {
        engine::Log::Error(
            "[Server] This build has no client; a backend key (\"key\") starts the dedicated "
            "server.");
        return 1;
    }
    auto* manager = engine::FindObjectOfType<hosting::ZoovantaNetworkManager>();
    if (manager == nullptr || !manager->server().isActive()) {
        engine::Log::Error("[Server] The dedicated server did not start; exiting.");
        return 1;
    }
    // Tests and demos can speed the game up; timers of unscaled time (the heartbeat) keep pace.
    if (auto scale = hosting::Environment::GetFirst({"ZOOVANTA_TIME_SCALE"})) {
        engine::Time::SetTimeScale(std::stof(*scale));
    }
    engine.Run([] { return g_stop != 0; });
    engine::Log::Info("[Server] Stopping: no new connections, closing every connection.");
    manager->StopServer();
    engine::Log::Info("[Server] Stopped.");
    return 0;
}
