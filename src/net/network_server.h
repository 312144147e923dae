#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include <optional>
#include <set>
#include <vector>

#include "engine/event.h"
#include "engine/guid.h"
#include "net/engine_glue.h"
#include "net/internal_messages.h"
#include "net/network_connection.h"
#include "net/transport.h"

namespace zoo::engine {
class GameObject;
}

namespace zoo::net {

class NetworkAuthenticator;
class NetworkBehaviour;
class NetworkIdentity;

/// Settings of the server side; the defaults suit a 20 Hz match server.
struct NetworkServerSettings {
    /// Seconds between sends: changed fields, calls and everything else queued for a
    /// connection go out together once per interval, in one write per connection. 0 sends
    /// every frame.
    double sendInterval = 0.05;
    /// Seconds a new connection has to authenticate before it is closed.
    double authenticationTimeout = 10.0;
    /// Seconds between pings to each connection.
    double pingInterval = 2.0;
    /// Connections beyond this are closed as they arrive. Two a room: 4,000 is 2,000 rooms,
    /// more than one server process can run at 120 frames/s.
    size_t maxConnections = 4000;
    /// Connections from one address (IPv6: one /64) that may wait for authentication at once;
    /// more are closed as they arrive. Admitted ones do not count: many players may share an
    /// address behind a carrier's NAT, and each waits only for its own check. 0: no limit.
    size_t maxUnauthenticatedPerAddress = 64;
};

/// The authoritative side: accepts connections, spawns objects to their observers, sends
/// changed fields and calls, and runs the commands of owning connections.
///
/// One server may be active per process (`active()`); it polls its transport before the
/// frame's updates and sends everything queued during the frame after the late updates.
class NetworkServer {
  public:
    NetworkServer();
    ~NetworkServer();
    NetworkServer(const NetworkServer&) = delete;
    NetworkServer& operator=(const NetworkServer&) = delete;

    /// The started server of this process, or none.
    static NetworkServer* active();

    /// Starts listening; with port 0 the OS picks (see `port()`). False if it cannot listen.
    bool Listen(std::unique_ptr<ServerTransport> transport, uint16_t port);
    void Shutdown();
    bool isActive() const { return transport_ != nullptr; }
    uint16_t port() const;
    ServerTransport* transport() const { return transport_.get(); }

    NetworkServerSettings settings;
    /// Connections accept only what it allows before it accepts them.
    NetworkAuthenticator* authenticator = nullptr;

    const std::map<int, std::shared_ptr<NetworkConnectionToClient>>& connections() const {
        return connections_;
    }
    NetworkConnectionToClient* FindConnection(int connectionId) const;

    /// Message handlers by type. Unless `requireAuthentication` is false, a message from a
    /// connection that is not authenticated yet closes that connection.
    template <NetworkMessage T>
    void RegisterHandler(std::function<void(NetworkConnectionToClient&, const T&)> handler,
                         bool requireAuthentication = true) {
        handlers_[MessageId<T>()] = Handler::For<T>(std::move(handler), requireAuthentication);
    }
    template <NetworkMessage T>
    void UnregisterHandler() {
        handlers_.erase(MessageId<T>());
    }
    template <NetworkMessage T>
    void SendToAll(const T& message) {
        for (auto& [id, conn] : connections_) conn->Send(message);
    }

    /// Spawns the object on the network; an owner makes it that connection's object.
    bool Spawn(engine::GameObject& object, NetworkConnectionToClient* owner = nullptr);
    /// Removes the object from every client but keeps it on the server.
    void UnSpawn(engine::GameObject& object);
    /// Removes the object from every client and destroys it.
    void Destroy(engine::GameObject& object);
    /// Makes the object the connection's player object and spawns it for the connection.
    bool AddPlayerForConnection(NetworkConnectionToClient& conn, engine::GameObject& player);
    /// Destroys the connection's player object and the other objects it owns.
    void DestroyPlayerForConnection(NetworkConnectionToClient& conn);

    /// The connection passed authentication (called by the authenticator, or at once).
    void AcceptConnection(NetworkConnectionToClient& conn);
    /// The connection failed authentication: it is closed.
    void RejectConnection(NetworkConnectionToClient& conn);

    NetworkIdentity* FindSpawned(uint32_t netId) const;
    const std::unordered_map<uint32_t, NetworkIdentity*>& spawned() const { return spawned_; }

    /// Events for the manager: after acceptance, at disconnect, on ready, on a player request.
    std::function<void(NetworkConnectionToClient&)> onConnected;
    std::function<void(NetworkConnectionToClient&)> onDisconnected;
    std::function<void(NetworkConnectionToClient&)> onReady;
    std::function<void(NetworkConnectionToClient&)> onAddPlayer;

    /// Frame steps; the engine hooks call them, tests may too.
    void Poll();
    void Flush();

    // Used by behaviours and connections.
    /// Whether a call reaches anyone: the target observes the object, or (no target) the
    /// object has observers. Warns about a target that does not observe it.
    bool HasReceivers(const NetworkIdentity& identity, NetworkConnection* target) const;
    /// Queues a call of the behaviour for the target, or for every observer. A newest-only
    /// call waits in the behaviour until the next send, where only the newest of the interval
    /// is encoded; the behaviour's calls after it wait behind it.
    void SendCall(NetworkBehaviour& behaviour, uint32_t callId, std::span<const uint8_t> arguments,
                  NetworkConnection* target, bool newestOnly);
    /// Closes with a close frame after what is queued; a non-empty `reason` is a protocol
    /// error (1002), logged and sent as the close reason.
    void CloseConnection(NetworkConnectionToClient& conn, const std::string& reason);
    void CloseConnection(NetworkConnectionToClient& conn, const CloseStatus& status);
    void ForgetIdentity(NetworkIdentity& identity);
    /// The object has changed fields to send at the next interval.
    void QueueDirty(NetworkIdentity& identity);
    /// The object's room id changed: it moves between rooms at the next flush.
    void QueueRoomChange(NetworkIdentity& identity);

  private:
    using Handler = MessageHandler<NetworkConnectionToClient>;

    void OnTransportConnected(int connectionId, const std::string& remoteAddress);
    /// Closes a connection the server does not take, before it is one: `zoo.Goodbye`, then
    /// the close frame.
    void TurnAway(int connectionId, const std::string& goodbye, const CloseStatus& status);
    /// The connection no longer waits for authentication (admitted or gone).
    void StopCountingAsWaiting(NetworkConnectionToClient& conn);
    void OnTransportData(int connectionId, std::span<const uint8_t> frame);
    void OnTransportDisconnected(int connectionId, const CloseStatus& peer);
    void HandleCommand(NetworkConnectionToClient& conn, const struct CallMessage& message);
    void RegisterInternalHandlers();

    bool IsVisible(const NetworkIdentity& identity, const NetworkConnectionToClient& conn) const;
    void AddObserver(NetworkIdentity& identity, NetworkConnectionToClient& conn);
    void RemoveObserver(NetworkIdentity& identity, NetworkConnectionToClient& conn, bool notify);
    void Reconcile(NetworkIdentity& identity, NetworkConnectionToClient& conn);
    void RebuildObservers(NetworkIdentity& identity);
    void RebuildForConnection(NetworkConnectionToClient& conn);
    void ProcessRoomChanges();
    void IndexObject(NetworkIdentity& identity, bool present);
    void SetConnectionRoom(NetworkConnectionToClient& conn, std::optional<engine::Guid> room);
    /// Writes the behaviour's waiting calls to their receivers; with `only`, to that
    /// connection alone (one about to stop observing), and they keep waiting for the others.
    void WritePendingCalls(NetworkIdentity& identity, NetworkBehaviour& behaviour,
                           NetworkConnectionToClient* only);
    /// Same, for every behaviour of the object.
    void WritePendingCalls(NetworkIdentity& identity, NetworkConnectionToClient* only);
    void WriteQueuedCalls();
    /// The object leaves the server: its behaviours' waiting calls and server flag go.
    void ReleaseBehaviours(NetworkIdentity& identity);
    void SendDeltas();
    void SendSpawn(NetworkIdentity& identity, NetworkConnectionToClient& conn);
    void FlushConnection(NetworkConnectionToClient& conn);

    std::unique_ptr<ServerTransport> transport_;
    std::map<int, std::shared_ptr<NetworkConnectionToClient>> connections_;
    std::unordered_map<uint32_t, Handler> handlers_;
    std::unordered_map<uint32_t, NetworkIdentity*> spawned_;
    /// What each room holds, so that a change in one room touches only that room.
    struct Room {
        std::map<uint32_t, NetworkIdentity*> objects;
        std::set<NetworkConnectionToClient*> connections;
    };
    std::unordered_map<engine::Guid, Room> rooms_;
    /// Objects of no room, seen by every ready connection.
    std::map<uint32_t, NetworkIdentity*> sharedObjects_;
    std::vector<NetworkIdentity*> dirty_;
    /// One send's encoded deltas: each object's bytes in `deltaBytes_`, and the connections
    /// that see at least one of them.
    struct EncodedDelta {
        ObjectDelta delta;
        size_t begin;
        size_t end;
        /// Bytes it takes in a delta batch.
        size_t wireSize;
    };
    NetworkWriter deltaBytes_;
    std::vector<EncodedDelta> encodedDeltas_;
    std::vector<NetworkConnectionToClient*> deltaReceivers_;
    std::vector<NetworkIdentity*> roomChanges_;
    /// Behaviours with waiting calls, by net id and behaviour index (a despawned object's
    /// entries find nothing).
    std::vector<std::pair<uint32_t, uint32_t>> callQueue_;
    /// Connections whose player object went away, by id.
    std::vector<int> viewChanges_;
    /// Connections not yet authenticated, by id, in the order they connected.
    std::deque<int> unauthenticated_;
    /// Per address group: connections waiting for authentication, and those refused since it
    /// reached the limit (one burst, logged when it starts and when it ends).
    struct WaitingFromAddress {
        size_t waiting = 0;
        size_t refused = 0;
    };
    std::unordered_map<std::string, WaitingFromAddress> waitingByAddress_;
    double lastSendTime_ = -1e9;
    glue::Hooks hooks_;
    engine::EventToken sceneLoadedToken_ = 0;
};

}  // namespace zoo::net
