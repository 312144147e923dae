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
#include "net/network_identity.h"
#include "net/transport.h"

namespace zoo::engine {
class GameObject;
}

namespace zoo::net {

class NetworkAuthenticator;
class NetworkBehaviour;

/// What the server holds for one room (or for the objects of no room): its objects and
/// connections, the frame of each send interval in which its connections are sent, and what
/// changed in it since it was last sent.
struct ServerRoom {
    std::map<uint32_t, NetworkIdentity*> objects;
    std::set<NetworkConnectionToClient*> connections;
    /// Objects with changed fields not yet handed to their observers (each once: the identity's
    /// `dirtyQueued_` says it is here).
    std::vector<NetworkIdentity*> dirty;
    /// Objects with waiting calls, by net id (a despawned object's entries find nothing).
    std::vector<uint32_t> calls;
    uint32_t sendSlot = 0;
    /// The server's frame count when its changes were last handed out.
    uint64_t handedOutFrame = 0;
};

/// Settings of the server side; the defaults suit a 20 Hz match server.
struct NetworkServerSettings {
    /// Seconds between sends: changed fields, calls and everything else queued for a
    /// connection go out together once per interval, in one write per connection. 0 sends
    /// every frame. The connections are spread over the frames of an interval, a room's
    /// connections in the same frame, so that no frame carries all the writes.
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
    ServerRoom& RoomFor(const engine::Guid& room);
    void EraseRoomIfEmpty(const engine::Guid& room);
    ServerRoom* RoomOf(const NetworkConnectionToClient& conn);
    void SetConnectionRoom(NetworkConnectionToClient& conn, std::optional<engine::Guid> room);
    /// Writes the object's waiting calls that they have not had yet into the batches of its
    /// observers sent in this frame, or of `only` alone; then forgets the calls every observer
    /// has had. True while calls still wait.
    bool DeliverCalls(NetworkIdentity& identity, NetworkConnectionToClient* only);
    /// The object leaves the server: its behaviours' waiting calls and server flag go.
    void ReleaseBehaviours(NetworkIdentity& identity);

    // The send schedule.
    uint32_t LeastLoadedSlot(const NetworkConnectionToClient& conn) const;
    void PlaceInSlot(NetworkConnectionToClient& conn, uint32_t slot);
    void RemoveFromSlot(NetworkConnectionToClient& conn);
    /// The connections due a send in this frame, in `due_`.
    void CollectDue(double now);
    /// The room's waiting calls and changed fields go to its observers: into the batch and the
    /// shared deltas of those sent in this frame, into the pending deltas of the others.
    void HandOut(ServerRoom& room);
    void HandOutChanges(NetworkIdentity& identity);
    void AddPending(NetworkIdentity::Observer& observer, NetworkIdentity& identity,
                    uint64_t behaviourMask);
    /// Encodes one object delta into this frame's buffer: the given fields of each behaviour
    /// in the mask, or (none given) the fields changed since the last hand-out.
    uint32_t EncodeDelta(NetworkIdentity& identity, uint64_t behaviourMask, const uint64_t* fields);
    void SendToConnection(NetworkConnectionToClient& conn, double now);
    void SendDeltas(NetworkConnectionToClient& conn);
    void SendSpawn(NetworkIdentity& identity, NetworkConnectionToClient& conn);
    void FlushConnection(NetworkConnectionToClient& conn);

    std::unique_ptr<ServerTransport> transport_;
    std::map<int, std::shared_ptr<NetworkConnectionToClient>> connections_;
    std::unordered_map<uint32_t, Handler> handlers_;
    std::unordered_map<uint32_t, NetworkIdentity*> spawned_;
    /// What each room holds, so that a change in one room touches only that room.
    std::unordered_map<engine::Guid, ServerRoom> rooms_;
    /// Objects of no room, seen by every ready connection: handed out in every frame.
    ServerRoom shared_;
    /// This frame's encoded deltas: each object's bytes in `deltaBytes_`.
    struct EncodedDelta {
        uint32_t netId;
        size_t begin;
        size_t end;
        /// Bytes it takes in a delta batch.
        size_t wireSize;
    };
    NetworkWriter deltaBytes_;
    std::vector<EncodedDelta> encodedDeltas_;
    DeltaBatchMessage deltaMessage_;
    std::vector<NetworkIdentity*> handOutScratch_;
    std::vector<uint32_t> callScratch_;
    std::vector<NetworkIdentity*> roomChanges_;
    /// Connections whose player object went away, by id.
    std::vector<int> viewChanges_;
    /// Connections not yet authenticated, by id, in the order they connected.
    std::deque<int> unauthenticated_;
    /// Connections by the frame of the send interval they are sent in: slot i at
    /// `sendEpoch_ + (k + i / slots) * sendInterval`.
    std::vector<std::vector<NetworkConnectionToClient*>> slots_;
    double sendEpoch_ = 0.0;
    int64_t lastSlotTick_ = -1;
    /// Connections moved to another slot: each gets one send in the next frame, so that the
    /// move never stretches its interval.
    std::vector<int> slotMoves_;
    std::vector<NetworkConnectionToClient*> due_;
    uint64_t frame_ = 0;
    /// Per address group: connections waiting for authentication, and those refused since it
    /// reached the limit (one burst, logged when it starts and when it ends).
    struct WaitingFromAddress {
        size_t waiting = 0;
        size_t refused = 0;
    };
    std::unordered_map<std::string, WaitingFromAddress> waitingByAddress_;
    glue::Hooks hooks_;
    engine::EventToken sceneLoadedToken_ = 0;
};

}  // namespace zoo::net
