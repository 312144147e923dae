#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/async_operation.h"
#include "net/engine_glue.h"
#include "net/network_connection.h"
#include "net/transport.h"

namespace zoo::net {

class NetworkAuthenticator;
class NetworkIdentity;

struct NetworkClientSettings {
    /// Seconds between pings to the server (unscaled time).
    double pingInterval = 2.0;
};

/// The client side: connects to a server, builds the objects the server spawns for it and
/// keeps them in step. Several clients may run in one process (tests do); `active()` is the
/// first one started, the one the game's statics refer to.
class NetworkClient {
  public:
    NetworkClient();
    ~NetworkClient();
    NetworkClient(const NetworkClient&) = delete;
    NetworkClient& operator=(const NetworkClient&) = delete;

    static NetworkClient* active();

    void Connect(std::unique_ptr<ClientTransport> transport, const std::string& host, uint16_t port,
                 bool secure);
    /// Closes the connection; objects spawned for this client are removed.
    void Disconnect();
    void Disconnect(const CloseStatus& status);
    /// The server's close frame at the last disconnect (1006 when there was none).
    const CloseStatus& closeStatus() const { return closeStatus_; }
    /// The reason of the server's zoo.Goodbye on this connection, if one came.
    const std::string& goodbye() const { return goodbye_; }
    /// Connecting or connected.
    bool isActive() const { return transport_ != nullptr; }
    bool isConnected() const { return connection_ != nullptr; }
    NetworkConnectionToServer* connection() const { return connection_.get(); }
    ClientTransport* transport() const { return transport_.get(); }

    NetworkClientSettings settings;
    NetworkAuthenticator* authenticator = nullptr;

    template <NetworkMessage T>
    void RegisterHandler(std::function<void(const T&)> handler, bool requireAuthentication = true) {
        handlers_[MessageId<T>()] = Handler::For<T>(std::move(handler), requireAuthentication);
    }
    template <NetworkMessage T>
    void UnregisterHandler() {
        handlers_.erase(MessageId<T>());
    }
    template <NetworkMessage T>
    void Send(const T& message) {
        if (connection_) connection_->Send(message);
    }

    /// The authenticator accepted (or none is set): the connection counts as established.
    void AcceptAuthentication();
    /// The authenticator refused: the connection is closed.
    void RejectAuthentication();

    /// Tells the server this client has loaded its scene and wants spawns.
    void Ready();
    /// Asks the server for this connection's player object.
    void AddPlayer();

    /// Marks "loading scene `sceneName`": spawns and updates are held until `operation`
    /// completes, then the loaded scene's authored objects are indexed and the held messages
    /// run in order.
    void SetLoadingScene(engine::AsyncOperation operation, const std::string& sceneName);
    bool isLoadingScene() const { return loading_; }
    std::string networkSceneName;

    /// Index the authored objects of an already loaded scene, so spawns map onto them.
    void RegisterSceneObjects(engine::Scene& scene);

    NetworkIdentity* localPlayer() const { return localPlayer_; }
    NetworkIdentity* FindSpawned(uint32_t netId) const;
    const std::unordered_map<uint32_t, NetworkIdentity*>& spawned() const { return spawned_; }

    /// Smoothed round-trip time to the server, in seconds.
    double rtt() const { return connection_ ? connection_->rtt() : 0; }

    std::function<void()> onConnected;
    std::function<void()> onDisconnected;

    void Poll();
    void Flush();

    // Used by behaviours.
    void SendCall(NetworkIdentity& identity, uint32_t behaviourIndex, uint32_t callId,
                  std::span<const uint8_t> arguments);
    void ForgetIdentity(NetworkIdentity& identity);

  private:
    using Handler = MessageHandler<>;

    void OnTransportConnected();
    void OnTransportData(std::span<const uint8_t> frame);
    void OnTransportDisconnected(const CloseStatus& peer);
    bool Dispatch(uint32_t messageId, std::span<const uint8_t> payload);
    void RegisterInternalHandlers();
    void FinishSceneLoad();
    void ClearSpawned();
    /// Stops a spawned object on this client: a scene object is hidden, any other destroyed.
    void RemoveObject(NetworkIdentity& identity);
    bool IsHeldWhileLoading(uint32_t messageId) const;
    void Close(const std::string& reason, CloseCode code = CloseCode::kProtocolError);
    void FlushBatch();

    void OnSpawn(const struct SpawnMessage& message);
    void OnDespawn(const struct DespawnMessage& message);
    void OnDeltaBatch(const struct DeltaBatchMessage& message);
    /// False when the delta does not fit the object's behaviours and fields.
    bool ApplyDelta(const struct ObjectDelta& delta);
    void OnCall(const struct CallMessage& message);

    std::unique_ptr<ClientTransport> transport_;
    std::unique_ptr<NetworkConnectionToServer> connection_;
    std::unordered_map<uint32_t, Handler> handlers_;
    std::unordered_map<uint32_t, NetworkIdentity*> spawned_;
    std::unordered_map<uint64_t, NetworkIdentity*> sceneObjects_;
    NetworkIdentity* localPlayer_ = nullptr;
    engine::AsyncOperation loadingScene_;
    bool loading_ = false;
    std::unique_ptr<ClientTransport> retiredTransport_;
    std::string loadingSceneName_;
    std::deque<std::pair<uint32_t, std::vector<uint8_t>>> held_;
    bool closing_ = false;
    CloseStatus closeStatus_ = CloseStatus::Abnormal();
    std::string goodbye_;
    glue::Hooks hooks_;
    uint64_t sceneLoadedToken_ = 0;
};

}  // namespace zoo::net
