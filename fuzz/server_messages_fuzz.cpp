// The server's message path: frames from a connection that has not authenticated (channel 0)
// and from an admitted one with a player object (channel 1). After each input a third,
// well-behaved client must still get a command through.

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "fuzz_support.h"
#include "net/internal_messages.h"
#include "net/memory_transport.h"
#include "net/network_authenticator.h"
#include "net/network_client.h"
#include "net/network_server.h"

namespace {

using namespace zoo;

constexpr double kFrame = 0.01;

/// Admits exactly the connections the harness names; the rest wait for ever.
class ListAuthenticator : public net::NetworkAuthenticator {
  public:
    void OnServerAuthenticate(net::NetworkConnectionToClient&) override {}
    void OnClientAuthenticate() override { ClientAccept(); }
};

struct Harness {
    Harness() {
        engine::Log::SetConsoleEnabled(false);
        engine = std::make_unique<engine::Engine>(std::make_shared<engine::ManualClock>());
        fuzz::FuzzPlayer::Register();
        auto* authObject = engine::GameObject::Create("Authenticator");
        authenticator = authObject->AddComponent<ListAuthenticator>();
        server.authenticator = authenticator;
        // The control client gets its own player; every admitted fuzz connection takes over
        // one shared object, which outlives them, so its net id stays the one the corpus uses.
        server.onAddPlayer = [this](net::NetworkConnectionToClient& conn) {
            engine::GameObject*& player = controlSeated ? memberPlayer : controlPlayer;
            if (player == nullptr) {
                player = engine::Templates::Instantiate(fuzz::FuzzPlayer::kTemplate, {});
            }
            controlSeated = true;
            server.AddPlayerForConnection(conn, *player);
        };
        server.onDisconnected = [](net::NetworkConnectionToClient&) {};
        if (!server.Listen(std::make_unique<net::MemoryServerTransport>(), 0)) std::abort();
        control.onConnected = [this] {
            control.Ready();
            control.AddPlayer();
        };
        control.Connect(std::make_unique<net::MemoryClientTransport>(), "", server.port(), false);
        Admit(Newest());
        if (!StepUntil([this] { return control.localPlayer() != nullptr; })) std::abort();
    }

    void Step() {
        engine->Step(kFrame);
        // Raw peers read nothing, but their inbound frames must not pile up.
        for (auto* peer : peers) peer->Poll();
    }
    bool StepUntil(const std::function<bool()>& condition, int maxFrames = 50) {
        for (int i = 0; i < maxFrames && !condition(); ++i) Step();
        return condition();
    }

    /// The connection the server accepted last.
    net::NetworkConnectionToClient* Newest() {
        StepUntil([this] { return server.connections().size() > known; });
        known = server.connections().size();
        return server.connections().empty() ? nullptr : server.connections().rbegin()->second.get();
    }
    void Admit(net::NetworkConnectionToClient* conn) {
        if (conn == nullptr) std::abort();
        server.AcceptConnection(*conn);
    }

    /// A raw peer that sends whatever frames it is given.
    std::unique_ptr<net::MemoryClientTransport> Raw() {
        auto peer = std::make_unique<net::MemoryClientTransport>();
        peers.push_back(peer.get());
        peer->Connect("", server.port(), false);
        if (!StepUntil([&] { return peer->connected(); })) std::abort();
        return peer;
    }

    std::unique_ptr<engine::Engine> engine;
    ListAuthenticator* authenticator = nullptr;
    net::NetworkServer server;
    net::NetworkClient control;
    std::vector<net::MemoryClientTransport*> peers;
    size_t known = 0;
    int32_t nextScore = 1;
    bool controlSeated = false;
    engine::GameObject* controlPlayer = nullptr;
    engine::GameObject* memberPlayer = nullptr;
};

void Greet(net::MemoryClientTransport& peer) {
    net::NetworkWriter batch;
    net::WriteMessage(batch, net::HelloMessage{net::kProtocolVersion});
    peer.Send(batch.span());
}

void SendSetup(net::MemoryClientTransport& peer) {
    net::NetworkWriter batch;
    net::WriteMessage(batch, net::HelloMessage{net::kProtocolVersion});
    net::WriteMessage(batch, net::ReadyMessage{});
    net::WriteMessage(batch, net::AddPlayerMessage{});
    peer.Send(batch.span());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* h = new Harness();
    auto stranger = h->Raw();
    h->Newest();
    Greet(*stranger);
    auto member = h->Raw();
    h->Admit(h->Newest());
    SendSetup(*member);
    h->Step();
    h->Step();
    auto* shared = h->memberPlayer->GetComponent<net::NetworkIdentity>();
    if (shared == nullptr || shared->netId() != fuzz::kMemberNetId) std::abort();

    fuzz::ForEachFrame(data, size, [&](int channel, std::span<const uint8_t> frame) {
        (channel == 0 ? stranger : member)->Send(frame);
    });
    for (int i = 0; i < 4; ++i) h->Step();

    // The well-behaved client is untouched.
    auto* player = h->control.localPlayer()->GetComponent<fuzz::FuzzPlayer>();
    if (player == nullptr || !h->control.isConnected()) std::abort();
    const int32_t score = h->nextScore++;
    player->SetScore(score);
    if (!h->StepUntil([&] { return player->score.get() == score; })) std::abort();

    stranger->Disconnect();
    member->Disconnect();
    h->StepUntil([&] { return h->server.connections().size() == 1; });
    h->peers.clear();
    h->known = h->server.connections().size();
    return 0;
}
