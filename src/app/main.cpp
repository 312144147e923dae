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
#include "hosting/server_drain.h"
#include "hosting/zoovanta_network_manager.h"
#include "net/network_server.h"
#if ZOOVANTA_HAS_CLIENT
#include "frontend/client_app.h"
#endif

namespace {
volatile std::sig_atomic_t g_terms = 0;
volatile std::sig_atomic_t g_interrupts = 0;
void OnSignal(int signal) {
    if (signal == SIGTERM)
        g_terms = g_terms + 1;
    else
        g_interrupts = g_interrupts + 1;
}

/// The server's stop. SIGTERM (what a deployment sends a server it replaces) drains: live
/// matches play to their results. SIGINT (Ctrl-C at a terminal, where someone waits) stops at
/// once, and so does any signal during a drain or the drain's limit; each logs what it cuts
/// short.
bool ServerShouldStop(zoo::hosting::ServerDrain& drain) {
    const bool interrupted = g_interrupts > 0;
    if (!drain.draining()) {
        if (interrupted) {
            drain.CutShort("SIGINT");
            return true;
        }
        if (g_terms > 0) drain.Begin("SIGTERM", zoo::hosting::ServerDrain::LimitFromEnvironment());
        return false;
    }
    if (interrupted || g_terms > 1) {
        drain.CutShort(interrupted ? "SIGINT during the drain" : "A second SIGTERM");
        return true;
    }
    if (!drain.Finished()) return false;
    if (drain.LimitPassed()) drain.CutShort("The drain limit has passed");
    return true;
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
    auto* drain = manager->GetComponent<hosting::ServerDrain>();
    engine.Run([drain] {
        return drain == nullptr ? g_terms + g_interrupts > 0 : ServerShouldStop(*drain);
    });
    engine::Log::Info("[Server] Stopping: no new connections, closing every connection.");
    manager->StopServer();
    engine::Log::Info("[Server] Stopped.");
    return 0;
}
