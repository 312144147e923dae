#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/async_operation.h"
#include "engine/component.h"
#include "net/network_client.h"
#include "net/network_server.h"
#include "net/transport.h"

namespace zoo::net {

class NetworkAuthenticator;
class NetworkStartPosition;

enum class NetworkManagerMode { Offline, ServerOnly, ClientOnly };

/// Which transport the manager builds and how.
struct TransportSettings {
    enum class Kind { WebSocket, Memory };
    Kind kind = Kind::WebSocket;
    uint16_t port = 7777;
    /// Client: connect with `wss`. The server always listens with plain `ws`.
    bool secure = false;
    /// Server bind address (numeric).
    std::string bindAddress = "0.0.0.0";
    /// Client: extra trusted certificates for `wss`.
    std::string caFile;
    TransportLimits limits;
};

/// Base of the game's network manager: starts and stops the server and the client, and turns
/// their events into overridable callbacks. The first manager created is kept
/// (`singleton`); later copies destroy their own object.
class NetworkManager : public engine::Component {
  public:
    static NetworkManager* singleton;

    // Settings.
    std::string playerTemplate;
    std::string onlineScene;
    std::string offlineScene;
    std::string networkAddress = "localhost";
    TransportSettings transport;
    NetworkServerSettings serverSettings;
    NetworkClientSettings clientSettings;
    /// Keep the manager's object across single scene loads.
    bool dontDestroyOnLoad = true;
    /// Optional; usually a component on the manager's object.
    NetworkAuthenticator* authenticator = nullptr;

    NetworkManagerMode mode() const { return mode_; }
    NetworkServer& server() { return *server_; }
    NetworkClient& client() { return *client_; }

    bool StartServer();
    void StopServer();
    void StartClient();
    void StopClient();

    /// The client hand-over between scenes: spawns wait until `operation` has finished, then
    /// map onto the objects of scene `sceneName`.
    void BeginClientSceneChange(engine::AsyncOperation operation, const std::string& sceneName);

    /// Start positions registered by `NetworkStartPosition` components, in registration order.
    static std::vector<engine::Ref<NetworkStartPosition>>& startPositions();
    /// The first registered start position that still exists, or none.
    static NetworkStartPosition* GetStartPosition();

    // Server callbacks.
    virtual void OnStartServer() {}
    virtual void OnStopServer() {}
    virtual void OnServerConnect(NetworkConnectionToClient&) {}
    virtual void OnServerReady(NetworkConnectionToClient&) {}
    /// Default: build `playerTemplate` at the first start position and make it the
    /// connection's player object.
    virtual void OnServerAddPlayer(NetworkConnectionToClient& conn);
    /// Default: destroy the connection's player object.
    virtual void OnServerDisconnect(NetworkConnectionToClient& conn);
    // Client callbacks.
    virtual void OnStartClient() {}
    virtual void OnStopClient() {}
    /// Default: declare the client ready and ask for the player object.
    virtual void OnClientConnect();
    virtual void OnClientDisconnect() {}

    void Awake() override;
    void OnDestroy() override;

  private:
    void WireServer();
    void WireClient();

    std::unique_ptr<NetworkServer> server_ = std::make_unique<NetworkServer>();
    std::unique_ptr<NetworkClient> client_ = std::make_unique<NetworkClient>();
    NetworkManagerMode mode_ = NetworkManagerMode::Offline;
};

}  // namespace zoo::net
