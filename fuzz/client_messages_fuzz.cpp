// The client's handling of server messages, with the game's templates and calls registered:
// each input is a run of frames from a server to a freshly connected client.

#include <cstdlib>
#include <memory>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "fuzz_support.h"
#include "match/game_scene.h"
#include "net/memory_transport.h"
#include "net/network_client.h"

namespace {

using namespace zoo;

constexpr double kFrame = 0.01;

// One server and engine serve every input of the process, while each input brings its own client.
// A connectionId of 0 means that no client is connected.
struct Harness {
    Harness() {
        engine::Log::SetConsoleEnabled(false);
        engine = std::make_unique<engine::Engine>(std::make_shared<engine::ManualClock>());
        match::RegisterGameScene();
        server.onConnected = [this](int id, const std::string&) { connectionId = id; };
        server.onDisconnected = [this](int id, const net::CloseStatus&) {
            // The id is compared so that an older connection's late close cannot clear the id of a
            // newer one.
            if (id == connectionId) connectionId = 0;
        };
        if (!server.Start(0)) std::abort();
    }

    void Step() {
        server.Poll();
        engine->Step(kFrame);
    }
    // Tests the condition before the first step and again after the last, so an already true
    // condition costs no step; the default limit covers 50 x 0.01 = 0.5 seconds of engine time.
    bool StepUntil(const std::function<bool()>& condition, int maxFrames = 50) {
        for (int i = 0; i < maxFrames && !condition(); ++i) Step();
        return condition();
    }

    std::unique_ptr<engine::Engine> engine;
    net::MemoryServerTransport server;
    int connectionId = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* h = new Harness();
    net::NetworkClient client;
    client.Connect(std::make_unique<net::MemoryClientTransport>(), "", h->server.boundPort(),
                   false);
    // Both ends must agree before frames flow, because Send below needs the id that onConnected
    // stores.
    if (!h->StepUntil([&] { return client.isConnected() && h->connectionId != 0; })) std::abort();

    fuzz::ForEachFrame(data, size, [&](int, std::span<const uint8_t> frame) {
        h->server.Send(h->connectionId, frame);
    });
    for (int i = 0; i < 4; ++i) h->Step();

    client.Disconnect();
    h->StepUntil([&] { return !client.isActive(); });
    // Waits for the server's side too, so the next input does not take this connection's id for
    // its own.
    h->StepUntil([&] { return h->connectionId == 0; });
    return 0;
}
