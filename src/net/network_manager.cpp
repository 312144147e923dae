/*
 * Starts and stops one server and one client from the component's settings and supplies their
 * default game behaviour. The start methods wire callbacks first, then create a memory or
 * WebSocket transport and hand it over. From there the callbacks drive the flow: an accepted
 * client reports ready and asks for a player, and the server answers by instantiating the player
 * template at a start position. The first manager to awake holds singleton, and mode_ follows
 * starts and disconnects.
 */
#include "net/network_manager.h"

#include "engine/game_object.h"
#include "engine/scene_manager.h"
#include "engine/templates.h"
#include "net/memory_transport.h"
#include "net/net_log.h"
#include "net/network_authenticator.h"
#include "net/network_start_position.h"
#include "net/websocket_transport.h"

namespace zoo::net {

NetworkManager* NetworkManager::singleton = nullptr;

std::vector<engine::Ref<NetworkStartPosition>>& NetworkManager::startPositions() {
    static std::vector<engine::Ref<NetworkStartPosition>> positions;
    return positions;
}

NetworkStartPosition* NetworkManager::GetStartPosition() {
    // The first entry whose object still exists wins, so players share one position as long as it
    // lives.
    for (auto& ref : startPositions()) {
        if (auto* position = ref.get()) return position;
    }
    return nullptr;
}

void NetworkStartPosition::Awake() {
    NetworkManager::startPositions().emplace_back(this);
}

void NetworkStartPosition::OnDestroy() {
    auto& positions = NetworkManager::startPositions();
    std::erase_if(positions, [this](const engine::Ref<NetworkStartPosition>& ref) {
        // Entries whose target is already gone are swept out along with this one.
        return ref.SameTarget(this) || !ref;
    });
}

void NetworkManager::Awake() {
    if (singleton != nullptr && singleton != this) {
        // The kept manager wins; a copy from a reloaded scene goes away.
        engine::Destroy(&gameObject());
        return;
    }
    singleton = this;
    if (dontDestroyOnLoad && gameObject().parentObject() == nullptr) {
        engine::SceneManager::DontDestroyOnLoad(&gameObject());
    }
}

void NetworkManager::OnDestroy() {
    // A duplicate destroyed by Awake also ends up here and must not stop the kept manager's
    // connections.
    if (singleton != this) return;
    StopClient();
    StopServer();
    singleton = nullptr;
}

void NetworkManager::WireServer() {
    server_->settings = serverSettings;
    server_->authenticator = authenticator;
    server_->onConnected = [this](NetworkConnectionToClient& conn) { OnServerConnect(conn); };
    server_->onReady = [this](NetworkConnectionToClient& conn) { OnServerReady(conn); };
    server_->onAddPlayer = [this](NetworkConnectionToClient& conn) { OnServerAddPlayer(conn); };
    server_->onDisconnected = [this](NetworkConnectionToClient& conn) { OnServerDisconnect(conn); };
}

void NetworkManager::WireClient() {
    client_->settings = clientSettings;
    client_->authenticator = authenticator;
    client_->onConnected = [this] { OnClientConnect(); };
    client_->onDisconnected = [this] {
        // Mode changes before OnClientDisconnect, so that method already sees Offline. The test
        // keeps a mode set by a later server start.
        if (mode_ == NetworkManagerMode::ClientOnly) mode_ = NetworkManagerMode::Offline;
        OnClientDisconnect();
    };
}

bool NetworkManager::StartServer() {
    if (server_->isActive()) return true;
    WireServer();
    std::unique_ptr<ServerTransport> serverTransport;
    if (transport.kind == TransportSettings::Kind::Memory) {
        serverTransport = std::make_unique<MemoryServerTransport>();
    } else {
        serverTransport = std::make_unique<WebSocketServerTransport>(transport.bindAddress);
    }
    serverTransport->limits = transport.limits;
    // On a failed listen, mode_ stays as it was and OnStartServer is not called.
    if (!server_->Listen(std::move(serverTransport), transport.port)) return false;
    mode_ = NetworkManagerMode::ServerOnly;
    OnStartServer();
    return true;
}

void NetworkManager::StopServer() {
    if (!server_->isActive()) return;
    server_->Shutdown();
    if (mode_ == NetworkManagerMode::ServerOnly) mode_ = NetworkManagerMode::Offline;
    OnStopServer();
}

void NetworkManager::StartClient() {
    if (client_->isActive()) return;
    WireClient();
    std::unique_ptr<ClientTransport> clientTransport;
    if (transport.kind == TransportSettings::Kind::Memory) {
        clientTransport = std::make_unique<MemoryClientTransport>();
    } else {
        auto ws = std::make_unique<WebSocketClientTransport>();
        ws->caFile = transport.caFile;
        clientTransport = std::move(ws);
    }
    clientTransport->limits = transport.limits;
    // Set before Connect, because a transport that fails at once may run onDisconnected inside
    // that call, and its Offline must not be overwritten. OnStartClient also comes first, so
    // handlers registered there exist before the first message.
    mode_ = NetworkManagerMode::ClientOnly;
    OnStartClient();
    client_->Connect(std::move(clientTransport), networkAddress, transport.port, transport.secure);
}

void NetworkManager::StopClient() {
    if (!client_->isActive()) return;
    // mode_ is not touched here; the onDisconnected callback resets it once the transport reports
    // the close.
    client_->Disconnect();
    OnStopClient();
}

void NetworkManager::BeginClientSceneChange(engine::AsyncOperation operation,
                                            const std::string& sceneName) {
    client_->SetLoadingScene(std::move(operation), sceneName);
}

void NetworkManager::OnServerAddPlayer(NetworkConnectionToClient& conn) {
    if (playerTemplate.empty()) {
        NetLogError("[NetworkManager] No player template set");
        return;
    }
    engine::GameObject* player = nullptr;
    if (auto* start = GetStartPosition()) {
        player = engine::Templates::Instantiate(playerTemplate, start->transform().position(),
                                                start->transform().rotation());
    } else {
        player = engine::Templates::Instantiate(playerTemplate);
    }
    // An unknown template leaves the connection without a player; it is not closed.
    if (player == nullptr) return;
    server_->AddPlayerForConnection(conn, *player);
}

void NetworkManager::OnServerDisconnect(NetworkConnectionToClient& conn) {
    server_->DestroyPlayerForConnection(conn);
}

void NetworkManager::OnClientConnect() {
    // Both messages join the same batch in this order, so the server reads the ready message
    // before the player request.
    client_->Ready();
    client_->AddPlayer();
}

}  // namespace zoo::net
