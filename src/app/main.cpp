// The zoovanta program. With a backend key in its environment (or ".env") it is a dedicated
// match server. Without one it would be the player client, which comes with the client layers;
// until then it runs the local demo.
#include <csignal>

#include "app/local_demo.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "engine/time.h"
#include "hosting/dedicated_server.h"
#include "hosting/environment.h"
#include "hosting/zoovanta_network_manager.h"
#include "net/network_server.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}
}  // namespace

int main() {
    using namespace zoo;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    engine::Engine engine;
    hosting::RegisterMenuScene();
    engine::SceneManager::LoadScene(hosting::ZoovantaNetworkManager::kMenuScene);
    const hosting::ProcessRole role = hosting::RunStartUpStep();
    if (role == hosting::ProcessRole::Failed) return 1;
    if (role == hosting::ProcessRole::Client) return app::RunLocalDemo();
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
