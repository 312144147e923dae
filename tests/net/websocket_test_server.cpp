// The networking layer's server alone, on loopback, for the interoperability test with an
// independent WebSocket client. Prints "PORT <n>" once listening; stops on SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <memory>

#include "engine/engine.h"
#include "net/network_server.h"
#include "net/websocket_transport.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}
}  // namespace

int main() {
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    zoo::engine::Engine engine;
    zoo::net::NetworkServer server;
    if (!server.Listen(std::make_unique<zoo::net::WebSocketServerTransport>("127.0.0.1"), 0)) {
        return 1;
    }
    std::printf("PORT %u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    engine.Run(120, [] { return g_stop != 0; });
    server.Shutdown();
    return 0;
}
