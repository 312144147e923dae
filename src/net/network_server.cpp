/*
 * Runs the server end of object replication: it accepts connections, dispatches their messages to
 * handlers, and sends spawned objects, field changes and calls to the connections that may see
 * them. Work arrives through transport callbacks during `Poll`; output gathers in per-connection
 * batches that `Flush` empties once per frame. Objects and connections are indexed by room, and
 * connections are spread over send slots, so a frame serves the slots that have come due. Flags
 * and generation numbers on identities, observers and connections tie the queues together, so a
 * change to one queue must keep its flag in step. The static scratch writers tie the code to one
 * thread.
 */
#include "net/network_server.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "engine/engine.h"
#include "engine/scene_manager.h"
#include "net/engine_glue.h"
#include "net/internal_messages.h"
#include "net/net_log.h"
#include "net/network_authenticator.h"
#include "net/network_behaviour.h"
#include "net/network_identity.h"

namespace zoo::net {

namespace {
// Set by the first server that listens while none is registered, and cleared in `Shutdown` by that
// same server, so a second server running beside it leaves the pointer alone.
NetworkServer* g_activeServer = nullptr;

// The counter is static, so ids start at 1, carry on across a `Shutdown` and are shared by all
// servers in the process. `RebuildForConnection` and `ProcessRoomChanges` rely on a larger id
// meaning a later spawn.
uint32_t NextNetId() {
    static uint32_t next = 1;
    return next++;
}

// Reused buffers for one object's state and one encoded message (main thread only).
NetworkWriter& StateScratch() {
    // Kept apart from `MessageScratch` because a spawn message holds a view of this buffer while
    // the message around it is being encoded.
    static NetworkWriter scratch;
    return scratch;
}
// The callers clear it before writing and pass on its span. The span holds until the next clear,
// so it must be used before another call is encoded.
NetworkWriter& MessageScratch() {
    static NetworkWriter scratch;
    return scratch;
}
}  // namespace

void NetworkConnectionToClient::Disconnect() {
    Disconnect(CloseStatus{});
}

// Does nothing on a connection without a server; otherwise the server does the closing, so that
// queued output still leaves first.
void NetworkConnectionToClient::Disconnect(const CloseStatus& status) {
    if (server_ != nullptr) server_->CloseConnection(*this, status);
}

NetworkServer::NetworkServer() = default;

// `Shutdown` returns at once when the server is not active, so an explicit call before destruction
// does no harm.
NetworkServer::~NetworkServer() {
    Shutdown();
}

NetworkServer* NetworkServer::active() {
    return g_activeServer;
}

// Returns true without touching the running server when it is already active; the transport passed
// in is then destroyed on return. The callbacks are attached before `Start`, so an event raised as
// soon as the port opens already has a receiver.
bool NetworkServer::Listen(std::unique_ptr<ServerTransport> transport, uint16_t port) {
    if (isActive()) return true;
    transport->onConnected = [this](int id, const std::string& remoteAddress) {
        OnTransportConnected(id, remoteAddress);
    };
    transport->onData = [this](int id, std::span<const uint8_t> frame) {
        OnTransportData(id, frame);
    };
    transport->onDisconnected = [this](int id, const CloseStatus& peer) {
        OnTransportDisconnected(id, peer);
    };
    if (!transport->Start(port)) {
        NetLogError("[Server] Could not start listening on port " + std::to_string(port));
        return false;
    }
    // Taken over only after `Start` succeeded; on failure the transport dies with this call and
    // the settings below it are not reached.
    transport_ = std::move(transport);
    if (g_activeServer == nullptr) g_activeServer = this;
    // One slot per frame of the interval at the engine's frame rate.
    const long frames = std::lround(settings.sendInterval * glue::TargetFrameRate());
    // An interval of 0.05 s at 120 frames per second gives 6 slots. The lower bound of 1 keeps the
    // modulo by the slot count valid even for an interval of 0, and the upper bound caps the list
    // at 240.
    slots_.assign(static_cast<size_t>(std::clamp(frames, 1L, 240L)), {});
    sendEpoch_ = glue::UnscaledNow();
    // One below the first tick, so that slot 0 is already due at the first flush, where the
    // computed tick is 0.
    lastSlotTick_ = -1;
    RegisterInternalHandlers();
    // From here on the hooks drive the server: `Poll` takes input in, `Flush` sends output.
    // `Shutdown` clears them because both lambdas hold `this`.
    hooks_.Set([this] { Poll(); }, [this] { Flush(); });
    glue::PublishRoles();
    if (engine::Engine::Current() != nullptr) {
        // Scenes loaded while the server runs get their ids through this subscription. The token
        // is kept so that `Shutdown` can remove it.
        sceneLoadedToken_ = engine::SceneManager::sceneLoaded().Subscribe(
            [](engine::Scene& scene, engine::LoadSceneMode) { glue::AssignSceneIds(scene); });
    }
    if (authenticator != nullptr) {
        // Comes last, so the authenticator starts against a server that already has its transport,
        // slots and message handlers.
        authenticator->AttachServer(this);
        authenticator->OnStartServer();
    }
    return true;
}

// Ends in a fixed order: objects first, then rooms and queues, then connections, then the
// transport. Clients get no despawn messages from this path; the closing of the connection tells
// them.
void NetworkServer::Shutdown() {
    if (!isActive()) return;
    if (authenticator != nullptr) authenticator->OnStopServer();
    // Despawn everything first so identities do not point at a stopped server.
    auto spawned = spawned_;
    // Walks a copy, so an `OnStopServer` that changes `spawned_` does not invalidate the
    // iteration.
    for (auto& [netId, identity] : spawned) {
        for (auto* behaviour : identity->behaviours()) behaviour->OnStopServer();
        ReleaseBehaviours(*identity);
        identity->ResetNetworkState();
    }
    spawned_.clear();
    unauthenticated_.clear();
    // The connections point into `rooms_`, which is cleared two lines down; a pointer left here
    // would dangle when `SetConnectionRoom` runs for the disconnect.
    for (auto& [id, conn] : connections_) conn->serverRoom = nullptr;
    waitingByAddress_.clear();
    rooms_.clear();
    shared_ = ServerRoom{};
    roomChanges_.clear();
    viewChanges_.clear();
    slots_.clear();
    slotMoves_.clear();
    due_.clear();
    if (!connections_.empty()) {
        NetLogInfo("[Server] Closing every connection (" + std::to_string(connections_.size()) +
                   ") with 1001: " + CloseStatus::GoingAway().reason);
    }
    for (auto& [id, conn] : connections_) transport_->Disconnect(id, CloseStatus::GoingAway());
    // Gives the transport a turn to act on the close requests while `connections_` is still
    // filled, so that a disconnect reported now finds its connection and reaches `onDisconnected`.
    // That path copes with the lists emptied above: `RemoveFromSlot` and `StopCountingAsWaiting`
    // return when there is nothing to undo.
    transport_->Poll();
    connections_.clear();
    transport_->Stop();
    transport_.reset();
    hooks_.Clear();
    // The subscription belongs to the engine, which may already be gone when a server is destroyed
    // late; then there is nothing to unsubscribe from.
    if (sceneLoadedToken_ != 0 && engine::Engine::Current() != nullptr) {
        engine::SceneManager::sceneLoaded().Unsubscribe(sceneLoadedToken_);
    }
    sceneLoadedToken_ = 0;
    handlers_.clear();
    if (g_activeServer == this) g_activeServer = nullptr;
}

// Gives 0 when there is no transport, otherwise the port the transport really bound, which can be
// asked for after `Listen`.
uint16_t NetworkServer::port() const {
    return transport_ ? transport_->boundPort() : 0;
}

// The pointer is borrowed from the map's shared ownership and may go stale once the connection is
// erased; null means the id is not connected.
NetworkConnectionToClient* NetworkServer::FindConnection(int connectionId) const {
    auto it = connections_.find(connectionId);
    return it == connections_.end() ? nullptr : it->second.get();
}

NetworkIdentity* NetworkServer::FindSpawned(uint32_t netId) const {
    auto it = spawned_.find(netId);
    return it == spawned_.end() ? nullptr : it->second;
}

// The trailing `false` on Hello, Ping and Pong lets them through before authentication;
// `OnTransportData` tests that per handler. Hello needs it, since it has to be the first message a
// client sends.
void NetworkServer::RegisterInternalHandlers() {
    RegisterHandler<HelloMessage>(
        [this](NetworkConnectionToClient& conn, const HelloMessage& hello) {
            if (conn.greeted) return CloseConnection(conn, "zoo.Hello sent twice");
            if (hello.protocolVersion != kProtocolVersion) {
                return CloseConnection(
                    conn, "protocol version " + std::to_string(hello.protocolVersion) +
                              ", this server speaks " + std::to_string(kProtocolVersion));
            }
            conn.greeted = true;
        },
        false);
    RegisterHandler<PingMessage>(
        [](NetworkConnectionToClient& conn, const PingMessage& ping) {
            // Returns the sender's own time stamp unchanged, so the sender can measure the round
            // trip without the two clocks agreeing.
            conn.Send(PongMessage{ping.sentAt});
        },
        false);
    RegisterHandler<PongMessage>(
        [](NetworkConnectionToClient& conn, const PongMessage& pong) {
            // `sentAt` is the server's own clock value from `SendToConnection`, sent back by the
            // client. A ping sent at 10.00 and answered at 10.08 adds a sample of 0.08 s; a
            // negative result is left out of the average.
            double sample = glue::UnscaledNow() - pong.sentAt;
            if (sample >= 0) conn.rttAverage.Add(sample);
        },
        false);
    RegisterHandler<ReadyMessage>([this](NetworkConnectionToClient& conn, const ReadyMessage&) {
        if (conn.isReady) return;
        // Has to be set before the rebuild, because `IsVisible` shows an unready connection
        // nothing but its own objects. `onReady` runs last and so finds the connection already
        // observing what it may see.
        conn.isReady = true;
        RebuildForConnection(conn);
        if (onReady) onReady(conn);
    });
    RegisterHandler<AddPlayerMessage>(
        [this](NetworkConnectionToClient& conn, const AddPlayerMessage&) {
            // A repeated request is logged and ignored rather than punished: the connection stays
            // open and keeps its present player.
            if (conn.identity != nullptr) {
                NetLogWarning("[Server] Connection " + std::to_string(conn.connectionId) +
                              " asked for a player object but already has one");
                return;
            }
            if (onAddPlayer) onAddPlayer(conn);
        });
    RegisterHandler<CallMessage>([this](NetworkConnectionToClient& conn, const CallMessage& msg) {
        HandleCommand(conn, msg);
    });
}

// Used for a connection that was never entered in `connections_`. It has no batch to queue into,
// so the goodbye is encoded here and handed straight to the transport before the close.
void NetworkServer::TurnAway(int connectionId, const std::string& goodbye,
                             const CloseStatus& status) {
    NetworkWriter writer;
    WriteMessage(writer, GoodbyeMessage{goodbye});
    transport_->Send(connectionId, writer.span());
    transport_->TurnAway(connectionId, status);
}

void NetworkServer::OnTransportConnected(int connectionId, const std::string& remoteAddress) {
    // Counts connections of every state, including those still waiting for authentication and
    // those closing but not yet reported as gone.
    if (connections_.size() >= settings.maxConnections) {
        NetLogError("[Server] Connection limit of " + std::to_string(settings.maxConnections) +
                    " reached; closing connection " + std::to_string(connectionId));
        return TurnAway(connectionId, "the server is full",
                        {CloseCode::kServerFull, "server full"});
    }
    const std::string group = AddressGroup(remoteAddress);
    // The index operator creates an entry with nothing waiting for a group seen for the first
    // time. `StopCountingAsWaiting` erases it again when it is no longer needed.
    WaitingFromAddress& waiting = waitingByAddress_[group];
    const size_t most = settings.maxUnauthenticatedPerAddress;
    if (most > 0 && waiting.waiting >= most) {
        // The first refusal is logged and the rest are only counted. With a limit of 3, a fourth
        // waiting connection writes the warning and a fifth just raises `refused` to 2; the total
        // is reported when the group drops below the limit.
        if (waiting.refused++ == 0) {
            NetLogWarning("[Server] Refusing connections from " + group + ": " +
                          std::to_string(waiting.waiting) +
                          " of its connections are waiting for authentication, the most one "
                          "address may hold");
        }
        return TurnAway(connectionId, "too many connections from this address",
                        {CloseCode::kTooManyFromAddress, "too many connections from this address"});
    }
    ++waiting.waiting;
    auto conn = std::make_shared<NetworkConnectionToClient>(connectionId, this);
    conn->connectedAt = glue::UnscaledNow();
    conn->remoteAddress = remoteAddress;
    // Remembers that this connection was added to its group's count, so that acceptance and a
    // later disconnect together take it off just once.
    conn->countedAsWaiting = true;
    connections_[connectionId] = conn;
    PlaceInSlot(*conn, LeastLoadedSlot(*conn));
    // Appended in order of arrival, which keeps the oldest at the front; `Poll` relies on that to
    // stop at the first connection still within its time.
    unauthenticated_.push_back(connectionId);
    if (authenticator != nullptr) {
        authenticator->OnServerAuthenticate(*conn);
    } else {
        // Without an authenticator the connection is accepted on the spot. Its id stays in
        // `unauthenticated_` until `Poll` reaches and drops it.
        AcceptConnection(*conn);
    }
}

// Called both on acceptance and on disconnect; the flag makes the second call do nothing. A group
// that is no longer in the map, as after `Shutdown` cleared it, is passed over.
void NetworkServer::StopCountingAsWaiting(NetworkConnectionToClient& conn) {
    if (!conn.countedAsWaiting) return;
    conn.countedAsWaiting = false;
    const std::string group = AddressGroup(conn.remoteAddress);
    auto it = waitingByAddress_.find(group);
    if (it == waitingByAddress_.end()) return;
    WaitingFromAddress& waiting = it->second;
    --waiting.waiting;
    // With a limit of 3 this holds when the count falls from 3 to 2: a place is free again, so the
    // refusals are reported and the count of them restarts.
    if (waiting.refused > 0 && waiting.waiting < settings.maxUnauthenticatedPerAddress) {
        NetLogInfo("[Server] Taking connections from " + group + " again; refused " +
                   std::to_string(waiting.refused) + " while it held the most");
        waiting.refused = 0;
    }
    // Without this the map would keep an entry for each address group that ever connected.
    if (waiting.waiting == 0 && waiting.refused == 0) waitingByAddress_.erase(it);
}

// May be called again, or late for a connection that is already closing, without effect. The flag
// is set before `onConnected`, so the callback works with an authenticated connection.
void NetworkServer::AcceptConnection(NetworkConnectionToClient& conn) {
    if (conn.isAuthenticated || conn.disconnecting) return;
    conn.isAuthenticated = true;
    StopCountingAsWaiting(conn);
    if (onConnected) onConnected(conn);
}

void NetworkServer::RejectConnection(NetworkConnectionToClient& conn) {
    conn.isAuthenticated = false;
    CloseConnection(conn, {CloseCode::kPolicyViolation, "authentication failed"});
}

// An empty reason gives the default status; a text marks the close as a protocol error and travels
// with it.
void NetworkServer::CloseConnection(NetworkConnectionToClient& conn, const std::string& reason) {
    CloseConnection(
        conn, reason.empty() ? CloseStatus{} : CloseStatus{CloseCode::kProtocolError, reason});
}

// Starts the close but leaves the connection in `connections_`. Its objects, room and slot are
// released in `OnTransportDisconnected`, once the transport reports the end. The first status
// given wins, as later calls return at once.
void NetworkServer::CloseConnection(NetworkConnectionToClient& conn, const CloseStatus& status) {
    if (conn.disconnecting) return;
    const bool failure = status.code != CloseCode::kNormal && status.code != CloseCode::kGoingAway;
    if (failure) {
        NetLogWarning("[Server] Closing connection " + std::to_string(conn.connectionId) + ": " +
                      status.reason);
    } else {
        // The room's own line says why; this one names the connection.
        NetLogInfo("[Server] Closing connection " + std::to_string(conn.connectionId) + " (" +
                   std::to_string(static_cast<int>(status.code)) + "): " + status.reason);
    }
    // Set before the flush below, because `FlushConnection` calls back into this method when a
    // message is too big; the flag ends that second call immediately. It also stops the message
    // loop in `OnTransportData`.
    conn.disconnecting = true;
    if (failure) conn.Send(GoodbyeMessage{status.reason});
    // Whatever was queued for it this frame (e.g. a refusal) still goes out first.
    if (transport_) FlushConnection(conn);
    if (transport_) transport_->Disconnect(conn.connectionId, status);
}

// A frame is a run of messages, each an id, a length and that many payload bytes. The bytes 05 02
// AA BB are message 5 with the payload AA BB. The first message that breaks a rule closes the
// connection and leaves the rest of the frame unread.
void NetworkServer::OnTransportData(int connectionId, std::span<const uint8_t> frame) {
    auto it = connections_.find(connectionId);
    // Frames can still arrive for a connection that was turned away or has already been removed;
    // they are dropped.
    if (it == connections_.end()) return;
    auto conn = it->second;  // keep alive while handlers run
    NetworkReader reader(frame);
    while (!conn->disconnecting && reader.remaining() > 0) {
        uint64_t messageId;
        std::span<const uint8_t> payload;
        if (!reader.ReadVarUInt(messageId) || !reader.ReadBlock(payload)) {
            return CloseConnection(*conn, "malformed batch");
        }
        // Comes before the handler lookup, so an ungreeted client hears the same reason whatever
        // other id it sends.
        if (!conn->greeted && messageId != MessageId<HelloMessage>()) {
            return CloseConnection(*conn, "the first message is not zoo.Hello");
        }
        auto handler = handlers_.find(static_cast<uint32_t>(messageId));
        // The lookup used the id cut to 32 bits, so 0x100000005 would find the handler of message
        // 5. The range test refuses such an id before that handler is used.
        if (messageId > UINT32_MAX || handler == handlers_.end()) {
            return CloseConnection(*conn, "unknown message id " + std::to_string(messageId));
        }
        if (handler->second.requireAuthentication && !conn->isAuthenticated) {
            return CloseConnection(*conn,
                                   {CloseCode::kPolicyViolation,
                                    handler->second.name + " received before authentication"});
        }
        // A false result means the payload did not decode, which ends the connection.
        if (!handler->second.Run("[Server]", payload, *conn)) {
            return CloseConnection(*conn, MalformedMessageReason(handler->second.name,
                                                                 static_cast<uint32_t>(messageId)));
        }
    }
}

// Undoes everything that points at the connection. The local `shared_ptr` keeps it alive through
// the callback and the clean-up, even though it leaves the map first and can no longer be found by
// id.
void NetworkServer::OnTransportDisconnected(int connectionId, const CloseStatus& peer) {
    auto it = connections_.find(connectionId);
    if (it == connections_.end()) return;
    auto conn = it->second;
    connections_.erase(it);
    // Makes `IsVisible` answer false, so that rebuilds triggered by the callback do not attach
    // objects to it again.
    conn->disconnecting = true;
    conn->closeStatus = peer;
    StopCountingAsWaiting(*conn);
    if (onDisconnected) {
        // A callback replaces the default: owned objects are then destroyed only if it does so,
        // which lets a game keep a player's object after its client left.
        onDisconnected(*conn);
    } else {
        DestroyPlayerForConnection(*conn);
    }
    // Observer entries hold raw connection pointers, so they are removed directly; nobody is left
    // to receive a despawn message.
    for (auto* identity : conn->observing) {
        std::erase_if(identity->observers_,
                      [&](const auto& observer) { return observer.connection == conn.get(); });
    }
    // Objects that outlived the callback stay spawned, without an owner.
    for (auto* identity : conn->owned) identity->owner_ = nullptr;
    SetConnectionRoom(*conn, std::nullopt);
    // Slots store raw pointers too; one left behind would be picked up by a later `CollectDue`.
    RemoveFromSlot(*conn);
    conn->pendingDeltas.clear();
    conn->frameDeltas.clear();
    conn->identity = nullptr;
    conn->owned.clear();
    conn->observing.clear();
}

// Tells bad timing from bad data. A command for a vanished object or from a connection that does
// not own it is dropped with a warning, since either may have changed while it travelled; an
// unknown call or undecodable arguments close the connection.
void NetworkServer::HandleCommand(NetworkConnectionToClient& conn, const CallMessage& message) {
    NetworkIdentity* identity = FindSpawned(message.netId);
    if (identity == nullptr) {
        // The object may have been destroyed while the command travelled.
        NetLogWarning("[Server] Command for unknown object " + std::to_string(message.netId) +
                      " dropped");
        return;
    }
    const NetworkCalls::Entry* entry = NetworkCalls::Find(message.callId);
    // The kind test keeps a client from invoking calls registered for another direction, and the
    // index test must precede the access to `behaviours()` below.
    if (entry == nullptr || entry->kind != NetworkCalls::Kind::kCommand ||
        message.behaviourIndex >= identity->behaviours().size()) {
        return CloseConnection(conn, "unknown command " + std::to_string(message.callId));
    }
    if (identity->owner_ != &conn) {
        NetLogWarning("[Server] Command " + entry->name + " for object " +
                      std::to_string(message.netId) + " from connection " +
                      std::to_string(conn.connectionId) + ", which does not own it, dropped");
        return;
    }
    if (!entry->Run(*identity->behaviours()[message.behaviourIndex], message.arguments,
                    "[Server] Command")) {
        CloseConnection(conn, "malformed arguments of " + entry->name);
    }
}

// Calling it for an object already spawned here succeeds and does no more than hand it to a new
// owner, if one is given. A null owner on such a call leaves the present one in place.
bool NetworkServer::Spawn(engine::GameObject& object, NetworkConnectionToClient* owner) {
    if (!isActive()) {
        NetLogWarning("[Server] Spawn called while the server is not active");
        return false;
    }
    auto* identity = glue::GetIdentity(object);
    if (identity == nullptr) {
        NetLogError("[Server] Spawn of '" + glue::ObjectName(object) +
                    "' without a NetworkIdentity");
        return false;
    }
    if (identity->server_ == this) {
        if (owner != nullptr && identity->owner_ != owner) {
            identity->owner_ = owner;
            owner->owned.insert(identity);
            // The `isOwner` mark travels in the spawn message, so an owner that already observes
            // the object gets a despawn here and a fresh spawn from the rebuild that follows.
            RemoveObserver(*identity, *owner, true);
            RebuildObservers(*identity);
        }
        return true;
    }
    identity->netId_ = NextNetId();
    identity->server_ = this;
    identity->owner_ = owner;
    identity->CollectBehaviours();
    for (auto* behaviour : identity->behaviours()) {
        // Observers start from a full state, so changes made before the spawn need no delta.
        // Fields set later, in `OnStartServer`, count as changes again.
        behaviour->ClearAllDirtyBits();
        behaviour->onServer_ = true;
    }
    if (owner != nullptr) owner->owned.insert(identity);
    // Registered before `OnStartServer`, so the object can be found by its net id from within that
    // callback.
    spawned_[identity->netId_] = identity;
    for (auto* behaviour : identity->behaviours()) behaviour->OnStartServer();
    // Read after `OnStartServer`, so a room chosen there already counts. `IndexObject` files the
    // object by this value, and `RebuildObservers` looks up its candidates with it.
    identity->lastRoom_ = identity->roomId();
    IndexObject(*identity, true);
    RebuildObservers(*identity);
    return true;
}

void NetworkServer::UnSpawn(engine::GameObject& object) {
    auto* identity = glue::GetIdentity(object);
    if (identity == nullptr || identity->server_ != this) return;
    // Copied because `RemoveObserver` erases from `observers_`, which would break a loop over the
    // list itself.
    std::vector<NetworkConnectionToClient*> observers;
    for (const auto& observer : identity->observers_) observers.push_back(observer.connection);
    // Delivers each observer's waiting calls and then the despawn, all before `OnStopServer` runs
    // and the queues are emptied.
    for (auto* conn : observers) RemoveObserver(*identity, *conn, true);
    for (auto* behaviour : identity->behaviours()) behaviour->OnStopServer();
    ForgetIdentity(*identity);
    identity->ResetNetworkState();
}

// An object that is not spawned on this server skips the network part and is simply destroyed.
void NetworkServer::Destroy(engine::GameObject& object) {
    UnSpawn(object);
    glue::DestroyObject(object);
}

// Removes the identity from the maps and queues that refer to it: the spawned map, its room, its
// observers, its owner and the queued room changes. `UnSpawn` calls it before `ResetNetworkState`,
// while the net id and owner are still needed here.
void NetworkServer::ForgetIdentity(NetworkIdentity& identity) {
    spawned_.erase(identity.netId_);
    IndexObject(identity, false);
    for (const auto& observer : identity.observers_) {
        observer.connection->observing.erase(&identity);
        // Equal generations mean that the observer's index refers to the connection's current
        // pending list. The entry is blanked rather than erased, since erasing would shift the
        // indices other identities hold; `SendDeltas` skips it.
        if (observer.pendingGeneration == observer.connection->sendGeneration) {
            observer.connection->pendingDeltas[observer.pendingIndex].identity = nullptr;
        }
    }
    if (identity.owner_ != nullptr) {
        identity.owner_->owned.erase(&identity);
        if (identity.owner_->identity == &identity) {
            // The connection lost its player: its view follows at the next flush.
            identity.owner_->identity = nullptr;
            // Stores the id, not the pointer, because the connection may be gone by the time the
            // next flush works through the list.
            viewChanges_.push_back(identity.owner_->connectionId);
        }
    }
    ReleaseBehaviours(identity);
    if (identity.roomChangeQueued_) std::erase(roomChanges_, &identity);
    // Reset after `IndexObject`, which reads `dirtyQueued_` to know whether the room's list holds
    // an entry to remove.
    identity.dirtyQueued_ = identity.roomChangeQueued_ = false;
}

// The flag keeps an identity to one entry in its room's list however many fields change before the
// next hand-out.
void NetworkServer::QueueDirty(NetworkIdentity& identity) {
    if (identity.dirtyQueued_) return;
    identity.dirtyQueued_ = true;
    // Not indexed yet (a field set while it starts on the server): indexing queues it.
    if (identity.room_ != nullptr) identity.room_->dirty.push_back(&identity);
}

// The move waits for `ProcessRoomChanges` in the next flush, so several changes within a frame
// cost one rebuild.
void NetworkServer::QueueRoomChange(NetworkIdentity& identity) {
    if (identity.roomChangeQueued_) return;
    identity.roomChangeQueued_ = true;
    roomChanges_.push_back(&identity);
}

// Adds the identity to the room named by `lastRoom_`, or takes it out. To move an object, remove
// it while `lastRoom_` still names the old room, then set the new value, then add it, as
// `ProcessRoomChanges` does.
void NetworkServer::IndexObject(NetworkIdentity& identity, bool present) {
    if (!present) {
        ServerRoom* room = identity.room_;
        if (room == nullptr) return;
        // The flag stays set although the entry goes, so that adding the object to another room
        // queues its changes there.
        if (identity.dirtyQueued_) std::erase(room->dirty, &identity);
        room->objects.erase(identity.netId_);
        identity.room_ = nullptr;
        if (identity.lastRoom_) EraseRoomIfEmpty(*identity.lastRoom_);
        return;
    }
    ServerRoom& room = identity.lastRoom_ ? RoomFor(*identity.lastRoom_) : shared_;
    room.objects[identity.netId_] = &identity;
    identity.room_ = &room;
    // What waits for a send goes with it, to be sent in its new room's frame.
    if (identity.dirtyQueued_) room.dirty.push_back(&identity);
    // The entry in the old room's list is left behind; `HandOut` recognises it because the
    // identity's `room_` no longer matches.
    if (identity.callsQueued_) room.calls.push_back(identity.netId_);
}

// Creates the room on first use, so callers that merely look should use `rooms_.find` instead.
ServerRoom& NetworkServer::RoomFor(const engine::Guid& room) {
    return rooms_[room];
}

// A room lives as long as an object or a connection is in it, since both keep raw pointers to it.
void NetworkServer::EraseRoomIfEmpty(const engine::Guid& room) {
    auto it = rooms_.find(room);
    if (it != rooms_.end() && it->second.objects.empty() && it->second.connections.empty()) {
        rooms_.erase(it);
    }
}

ServerRoom* NetworkServer::RoomOf(const NetworkConnectionToClient& conn) {
    return conn.serverRoom;
}

// Moves a connection between rooms and, if needed, between send slots. Leaving may erase the old
// room. A connection that ends up in no room keeps its present slot.
void NetworkServer::SetConnectionRoom(NetworkConnectionToClient& conn,
                                      std::optional<engine::Guid> room) {
    if (conn.room == room) return;
    if (ServerRoom* old = RoomOf(conn)) {
        old->connections.erase(&conn);
        conn.serverRoom = nullptr;
        EraseRoomIfEmpty(*conn.room);
    }
    conn.room = room;
    if (!room) return;
    // A room's connections share a frame, so that its changes are handed out once per interval.
    ServerRoom& joined = RoomFor(*room);
    conn.serverRoom = &joined;
    // The first connection to enter picks the slot for the room; those that follow are placed in
    // the same one, however full it is.
    if (joined.connections.empty()) joined.sendSlot = LeastLoadedSlot(conn);
    joined.connections.insert(&conn);
    PlaceInSlot(conn, joined.sendSlot);
}

bool NetworkServer::AddPlayerForConnection(NetworkConnectionToClient& conn,
                                           engine::GameObject& player) {
    auto* identity = glue::GetIdentity(player);
    if (identity == nullptr) {
        NetLogError("[Server] Player object '" + glue::ObjectName(player) +
                    "' has no NetworkIdentity");
        return false;
    }
    // Must be read before `Spawn`, which sets `server_` and would make a new object look like one
    // already spawned.
    bool wasSpawned = identity->server_ == this;
    // Assigned before `Spawn`, because the spawn message compares it to decide `isLocalPlayer`. It
    // is taken back if the spawn fails.
    conn.identity = identity;
    if (!Spawn(player, &conn)) {
        conn.identity = nullptr;
        return false;
    }
    // Already spawned: tell the owner again so its copy knows it is the local player.
    if (wasSpawned && conn.observing.count(identity) != 0) {
        // No despawn is sent: the client receives a second spawn message for the same net id, this
        // time marked as its local player.
        RemoveObserver(*identity, conn, false);
        AddObserver(*identity, conn);
    }
    // The player's room decides what the connection sees: show it now, so that calls sent to
    // this connection later in the same frame are not dropped for want of an observer.
    RebuildForConnection(conn);
    return true;
}

void NetworkServer::DestroyPlayerForConnection(NetworkConnectionToClient& conn) {
    // A copy, because destroying an object erases it from `conn.owned`.
    std::vector<NetworkIdentity*> owned(conn.owned.begin(), conn.owned.end());
    for (auto* identity : owned) Destroy(identity->gameObject());
    conn.identity = nullptr;
}

// The order of the tests matters. A closing connection sees nothing, an owner sees its object even
// before it is ready, and others must be ready first. It compares `lastRoom_`, not `roomId()`, so
// a room change takes effect once the object has been re-indexed.
bool NetworkServer::IsVisible(const NetworkIdentity& identity,
                              const NetworkConnectionToClient& conn) const {
    if (conn.disconnecting) return false;
    if (identity.owner_ == &conn) return true;
    if (!conn.isReady) return false;
    if (!identity.lastRoom_) return true;
    return conn.room && *conn.room == *identity.lastRoom_;
}

void NetworkServer::SendSpawn(NetworkIdentity& identity, NetworkConnectionToClient& conn) {
    SpawnMessage message;
    message.netId = identity.netId_;
    message.isOwner = identity.owner_ == &conn;
    message.isLocalPlayer = conn.identity == &identity;
    message.sceneId = identity.sceneId;
    // The template name is sent when there is no scene id; with one, the id stands for the object
    // and the name stays out of the message.
    if (identity.sceneId == 0) message.templateName = identity.templateName();
    glue::ReadPlacement(identity.gameObject(), message.position, message.rotation);
    NetworkWriter& state = StateScratch();
    state.Clear();
    for (auto* behaviour : identity.behaviours()) behaviour->SerializeSyncVars(state, true);
    // A view of the scratch buffer, so the message has to be sent before another spawn reuses it.
    message.payload = state.span();
    conn.Send(message);
}

void NetworkServer::AddObserver(NetworkIdentity& identity, NetworkConnectionToClient& conn) {
    if (identity.IsObservedBy(&conn)) return;
    // Calls made before it saw the object are not for it.
    NetworkIdentity::Observer observer{&conn};
    // With `callSeq_` at 7, calls up to 7 are skipped for this observer and delivery starts at 8.
    observer.callsSeen = identity.callSeq_;
    identity.observers_.push_back(observer);
    conn.observing.insert(&identity);
    // Sent after the observer is registered and before the callbacks, so that a targeted call made
    // in `OnObserverAdded` finds its receiver and follows the spawn message.
    SendSpawn(identity, conn);
    for (auto* behaviour : identity.behaviours()) behaviour->OnObserverAdded(conn);
}

void NetworkServer::RemoveObserver(NetworkIdentity& identity, NetworkConnectionToClient& conn,
                                   bool notify) {
    if (!identity.IsObservedBy(&conn)) return;
    // What it was sent while it observed goes out before the object leaves.
    if (!conn.disconnecting && identity.callsQueued_) DeliverCalls(identity, &conn);
    // Looked up after the calls were delivered; the pointer leads into `observers_` and is good
    // until the erase below, which turns it back into an index.
    auto* observer = identity.FindObserver(&conn);
    // Its fields changed since the last send are no longer for this connection.
    if (observer->pendingGeneration == conn.sendGeneration) {
        conn.pendingDeltas[observer->pendingIndex].identity = nullptr;
    }
    identity.observers_.erase(identity.observers_.begin() +
                              (observer - identity.observers_.data()));
    conn.observing.erase(&identity);
    // `AddPlayerForConnection` passes false, as it spawns the object anew for the same connection
    // right away.
    if (notify) conn.Send(DespawnMessage{identity.netId_});
}

// Brings one pair of object and connection in line with `IsVisible`. When both already agree it
// sends nothing, so callers may offer candidates freely.
void NetworkServer::Reconcile(NetworkIdentity& identity, NetworkConnectionToClient& conn) {
    bool visible = IsVisible(identity, conn);
    bool observing = identity.IsObservedBy(&conn);
    if (visible && !observing) AddObserver(identity, conn);
    if (!visible && observing) RemoveObserver(identity, conn, true);
}

void NetworkServer::RebuildObservers(NetworkIdentity& identity) {
    if (!identity.lastRoom_) {
        // An object of no room can be seen by any ready connection, so all of them are checked.
        for (auto& [id, conn] : connections_) Reconcile(identity, *conn);
        return;
    }
    // Only the room's connections, the owner and the present observers can change.
    std::set<NetworkConnectionToClient*> candidates;
    // Gathered in a set first, because `Reconcile` changes `observers_` while it works; the set
    // also keeps an owner who is in the room from being handled twice.
    for (const auto& observer : identity.observers_) candidates.insert(observer.connection);
    if (identity.owner_ != nullptr) candidates.insert(identity.owner_);
    if (auto it = rooms_.find(*identity.lastRoom_); it != rooms_.end()) {
        candidates.insert(it->second.connections.begin(), it->second.connections.end());
    }
    for (auto* conn : candidates) Reconcile(identity, *conn);
}

void NetworkServer::RebuildForConnection(NetworkConnectionToClient& conn) {
    // The room of a connection is that of its player object; without a player, or with a player in
    // no room, it has none and sees shared objects and its own.
    SetConnectionRoom(conn, conn.identity != nullptr ? conn.identity->lastRoom_ : std::nullopt);
    // What it sees now, what it owns, its room's objects and those of no room; spawned in net
    // id order so that objects appear in the order they were created.
    std::map<uint32_t, NetworkIdentity*> candidates(shared_.objects);
    // `emplace` leaves an existing key alone, so an object found in several of these lists is
    // reconciled once.
    for (auto* identity : conn.observing) candidates.emplace(identity->netId_, identity);
    for (auto* identity : conn.owned) candidates.emplace(identity->netId_, identity);
    if (conn.room) {
        if (auto it = rooms_.find(*conn.room); it != rooms_.end()) {
            candidates.insert(it->second.objects.begin(), it->second.objects.end());
        }
    }
    for (auto& [netId, identity] : candidates) Reconcile(*identity, conn);
}

void NetworkServer::ProcessRoomChanges() {
    // Takes the list away before working on it, so changes queued during the rebuilds wait for the
    // next flush instead of disturbing this loop.
    auto moved = std::move(roomChanges_);
    roomChanges_.clear();
    std::sort(moved.begin(), moved.end(), [](auto* a, auto* b) { return a->netId() < b->netId(); });
    for (auto* identity : moved) {
        // Cleared before the work, so that a further change during it can queue the identity
        // again.
        identity->roomChangeQueued_ = false;
        auto room = identity->roomId();
        // An object that went from one room to another and back within the frame ends here and
        // costs its observers nothing.
        if (room == identity->lastRoom_) continue;
        IndexObject(*identity, false);
        identity->lastRoom_ = room;
        IndexObject(*identity, true);
        RebuildObservers(*identity);
        // A player object takes its connection's view along.
        if (identity->owner_ != nullptr && identity->owner_->identity == identity) {
            RebuildForConnection(*identity->owner_);
        }
    }
    auto views = std::move(viewChanges_);
    viewChanges_.clear();
    for (int connectionId : views) {
        if (auto* conn = FindConnection(connectionId); conn && !conn->disconnecting) {
            RebuildForConnection(*conn);
        }
    }
}

// For a targeted call the target must observe the object, since its client would otherwise get a
// call for an object it does not have. Without a target, one observer is enough.
bool NetworkServer::HasReceivers(const NetworkIdentity& identity, NetworkConnection* target) const {
    if (target == nullptr) return !identity.observers_.empty();
    auto* conn = dynamic_cast<NetworkConnectionToClient*>(target);
    if (conn == nullptr || !identity.IsObservedBy(conn)) {
        NetLogWarning("[Server] Targeted call for object " + std::to_string(identity.netId_) +
                      " to a connection that does not observe it dropped");
        return false;
    }
    return true;
}

// Plain calls are encoded at once for their receivers. Calls marked `newestOnly` wait in
// `pendingCalls_` for each receiver's send, where a newer call replaces an older one;
// `DeliverCalls` sends them.
void NetworkServer::SendCall(NetworkBehaviour& behaviour, uint32_t callId,
                             std::span<const uint8_t> arguments, NetworkConnection* target,
                             bool newestOnly) {
    NetworkIdentity& identity = *behaviour.netIdentity();
    auto& pending = behaviour.pendingCalls_;
    // A plain call takes the direct way only when this behaviour has nothing waiting. Otherwise it
    // joins the queue, or it would overtake calls made before it.
    if (!newestOnly && pending.empty()) {
        NetworkWriter& encoded = MessageScratch();
        encoded.Clear();
        WriteMessage(encoded,
                     CallMessage{identity.netId_, behaviour.behaviourIndex, callId, arguments});
        if (target != nullptr) return target->SendRaw(encoded.span());
        for (const auto& observer : identity.observers_)
            observer.connection->SendRaw(encoded.span());
        return;
    }
    const int targetId = target != nullptr ? target->connectionId : -1;
    auto slot = pending.end();
    if (newestOnly) {
        // The target is part of the match, so a call to one connection does not replace the same
        // call to all. If A, B and C wait and A is called again, the rotation gives B, C, A and
        // returns the place of A.
        slot = std::find_if(pending.begin(), pending.end(), [&](const auto& call) {
            return call.newestOnly && call.callId == callId && call.target == targetId;
        });
        // Called again after other calls: it goes out after them, as the newest does.
        if (slot != pending.end()) slot = std::rotate(slot, slot + 1, pending.end());
    }
    if (slot == pending.end()) {
        pending.push_back({callId, targetId, newestOnly, 0, {}});
        slot = pending.end() - 1;
    }
    // A replaced call gets a new number as well, so an observer that already received the older
    // version still gets this one.
    slot->seq = ++identity.callSeq_;
    // Copied, because the caller's bytes need not outlive this call while the entry may wait for
    // several frames.
    slot->arguments.assign(arguments.begin(), arguments.end());
    if (!identity.callsQueued_) {
        identity.callsQueued_ = true;
        identity.room_->calls.push_back(identity.netId_);
    }
}

// Sends waiting calls to the connections due in this frame, or to `only` if given, and returns
// whether some must be kept for others. Each observer's `callsSeen` records how far it has got, so
// one queue serves receivers with different send times.
bool NetworkServer::DeliverCalls(NetworkIdentity& identity, NetworkConnectionToClient* only) {
    auto receives = [&](const NetworkIdentity::Observer& observer) {
        return only != nullptr ? observer.connection == only
                               : observer.connection->dueFrame == frame_;
    };
    bool waiting = false;
    for (auto* behaviour : identity.behaviours()) {
        auto& pending = behaviour->pendingCalls_;
        if (pending.empty()) continue;
        for (const auto& call : pending) {
            bool encoded = false;
            NetworkWriter& message = MessageScratch();
            for (const auto& observer : identity.observers_) {
                if (!receives(observer) || call.seq <= observer.callsSeen) continue;
                if (call.target >= 0 && call.target != observer.connection->connectionId) continue;
                // Encoded only for a receiver, once for all of them.
                if (!encoded) {
                    message.Clear();
                    WriteMessage(message, CallMessage{identity.netId_, behaviour->behaviourIndex,
                                                      call.callId, call.arguments});
                    encoded = true;
                }
                observer.connection->SendRaw(message.span());
            }
        }
    }
    // The lowest progress decides what can go. With `callSeq_` at 9 and observers at 9 and 6,
    // calls up to 6 are erased and 7 to 9 stay. With no observers the value remains `callSeq_` and
    // everything is dropped.
    uint64_t seenByAll = identity.callSeq_;
    for (auto& observer : identity.observers_) {
        // Advances even past calls aimed at somebody else, so they do not hold this observer back.
        if (receives(observer)) observer.callsSeen = identity.callSeq_;
        seenByAll = std::min(seenByAll, observer.callsSeen);
    }
    for (auto* behaviour : identity.behaviours()) {
        std::erase_if(behaviour->pendingCalls_,
                      [&](const auto& call) { return call.seq <= seenByAll; });
        waiting = waiting || !behaviour->pendingCalls_.empty();
    }
    return waiting;
}

// Drops waiting calls and takes the behaviours off the server. Entries left in a room's call list
// are harmless, as `HandOut` skips an identity whose `callsQueued_` is false.
void NetworkServer::ReleaseBehaviours(NetworkIdentity& identity) {
    for (auto* behaviour : identity.behaviours()) {
        behaviour->pendingCalls_.clear();
        behaviour->onServer_ = false;
    }
    identity.callsQueued_ = false;
}

void NetworkServer::FlushConnection(NetworkConnectionToClient& conn) {
    if (conn.batch().empty()) return;
    int id = conn.connectionId;
    bool sent = SendInFrames(conn.batch().span(), transport_->limits.maxMessageSize,
                             [&](std::span<const uint8_t> frame) { transport_->Send(id, frame); });
    // Cleared before the result is examined: `CloseConnection` flushes again, and by then the
    // batch must hold the goodbye alone, not the message that did not fit.
    conn.ClearBatch();
    if (!sent) {
        CloseConnection(conn,
                        {CloseCode::kMessageTooBig, "a message exceeds the frame size limit"});
    }
}

void NetworkServer::Poll() {
    if (!transport_) return;
    transport_->Poll();
    // Only connections still waiting for authentication, oldest first, can time out.
    double now = glue::UnscaledNow();
    while (!unauthenticated_.empty()) {
        auto* conn = FindConnection(unauthenticated_.front());
        // The front is the oldest, so if it is still in time, those behind it are too. With a
        // timeout of 10 s, a connection made at 100 is kept at 110 and closed just after.
        if (conn != nullptr && !conn->isAuthenticated && !conn->disconnecting &&
            now - conn->connectedAt <= settings.authenticationTimeout) {
            break;
        }
        // Also removes ids that were accepted, are closing or have gone; these are dropped without
        // further action.
        unauthenticated_.pop_front();
        if (conn != nullptr && !conn->isAuthenticated && !conn->disconnecting) {
            CloseConnection(*conn, {CloseCode::kPolicyViolation, "authentication timed out"});
        }
    }
}

uint32_t NetworkServer::LeastLoadedSlot(const NetworkConnectionToClient& conn) const {
    // The connection itself does not count where it is; its own slot wins a tie.
    auto load = [&](uint32_t slot) {
        const auto& list = slots_[slot];
        const bool here =
            conn.sendSlot == slot && conn.slotIndex < list.size() && list[conn.slotIndex] == &conn;
        return here ? list.size() - 1 : list.size();
    };
    // Starting from the present slot and comparing with a strict less-than keeps a connection
    // where it is on a tie. A `sendSlot` outside the list falls back to 0.
    uint32_t best = conn.sendSlot < slots_.size() ? conn.sendSlot : 0;
    for (uint32_t slot = 0; slot < slots_.size(); ++slot) {
        if (load(slot) < load(best)) best = slot;
    }
    return best;
}

// Puts the connection in a slot, or moves it there. `sendSlot` and `slotIndex` are trusted only if
// the list really holds the connection at that place, which tells a placed connection from a new
// one.
void NetworkServer::PlaceInSlot(NetworkConnectionToClient& conn, uint32_t slot) {
    if (slots_.empty()) return;
    slot %= static_cast<uint32_t>(slots_.size());
    auto& current = slots_[conn.sendSlot % slots_.size()];
    const bool placed = conn.slotIndex < current.size() && current[conn.slotIndex] == &conn;
    if (placed && conn.sendSlot == slot) return;
    if (placed) {
        RemoveFromSlot(conn);
        // A move could push its next turn back by most of an interval, so `CollectDue` also sends
        // it in the next flush.
        slotMoves_.push_back(conn.connectionId);
    }
    conn.sendSlot = slot;
    // Taken before the push, when the size is the position the new entry will have.
    conn.slotIndex = slots_[slot].size();
    slots_[slot].push_back(&conn);
}

void NetworkServer::RemoveFromSlot(NetworkConnectionToClient& conn) {
    if (slots_.empty()) return;
    auto& list = slots_[conn.sendSlot % slots_.size()];
    if (conn.slotIndex >= list.size() || list[conn.slotIndex] != &conn) return;
    // The last entry fills the gap, so removal takes constant time. Removing A from A, B, C leaves
    // C, B, and C gets index 0. If the connection is itself the last, it is overwritten with
    // itself and popped.
    list[conn.slotIndex] = list.back();
    list[conn.slotIndex]->slotIndex = conn.slotIndex;
    list.pop_back();
    // No list reaches this index, so the connection now counts as not placed. It must come after
    // the line that updates the moved entry, which may be this same connection.
    conn.slotIndex = SIZE_MAX;
}

// Fills `due_` with the connections to send to in this frame: those that changed slot, then those
// whose slot came up. `dueFrame` keeps one from being added twice and tells `DeliverCalls` and
// `HandOutChanges` who is served now.
void NetworkServer::CollectDue(double now) {
    due_.clear();
    auto add = [&](NetworkConnectionToClient* conn) {
        if (conn == nullptr || conn->disconnecting || conn->dueFrame == frame_) return;
        conn->dueFrame = frame_;
        due_.push_back(conn);
    };
    for (int connectionId : slotMoves_) add(FindConnection(connectionId));
    slotMoves_.clear();
    const auto slotCount = static_cast<int64_t>(slots_.size());
    if (settings.sendInterval <= 0.0) {
        for (auto& slot : slots_) std::for_each(slot.begin(), slot.end(), add);
        return;
    }
    // Slot times passed since the last frame; within 1e-6 s of one counts as reached, so that
    // 0.05 s is six 1/120 s frames.
    const auto tick = static_cast<int64_t>(std::floor(
        (now - sendEpoch_ + 1e-6) * static_cast<double>(slotCount) / settings.sendInterval));
    // Frames can be shorter than a slot's share of the interval; then no new slot has come up and
    // only moved connections are sent.
    if (tick <= lastSlotTick_) return;
    // A frame longer than the interval sends every slot once.
    for (int64_t t = std::max(lastSlotTick_ + 1, tick - slotCount + 1); t <= tick; ++t) {
        // With 6 slots, a last tick of 3 and a stall up to tick 20, the loop runs from 15 to 20
        // and visits slots 3, 4, 5, 0, 1 and 2.
        auto& slot = slots_[static_cast<size_t>(t % slotCount)];
        std::for_each(slot.begin(), slot.end(), add);
    }
    lastSlotTick_ = tick;
}

void NetworkServer::HandOut(ServerRoom& room) {
    // Marks the room as done for this frame, since `Flush` meets it again for each further due
    // connection in it.
    room.handedOutFrame = frame_;
    // Calls before fields: made during the interval, they go before the fields' send.
    callScratch_.swap(room.calls);
    // The swap emptied `room.calls`, so entries that must wait can be pushed back while this loop
    // walks the old list.
    for (uint32_t netId : callScratch_) {
        NetworkIdentity* identity = FindSpawned(netId);
        // Gone, had its calls already, or moved on to another room, which holds its own entry.
        if (identity == nullptr || !identity->callsQueued_ || identity->room_ != &room) continue;
        if (DeliverCalls(*identity, nullptr)) {
            room.calls.push_back(netId);
        } else {
            identity->callsQueued_ = false;
        }
    }
    callScratch_.clear();
    handOutScratch_.swap(room.dirty);
    for (auto* identity : handOutScratch_) HandOutChanges(*identity);
    handOutScratch_.clear();
}

// Turns an object's dirty fields into work for each observer and then clears them. An observer due
// now gets an encoded delta; the rest get the bits merged into their pending entry.
void NetworkServer::HandOutChanges(NetworkIdentity& identity) {
    if (!identity.dirtyQueued_) return;
    identity.dirtyQueued_ = false;
    const auto& behaviours = identity.behaviours();
    uint64_t behaviourMask = 0;
    for (size_t i = 0; i < behaviours.size() && i < 64; ++i) {
        // Bit i stands for behaviour i, so changes in behaviours 0 and 2 give 5. The mask has 64
        // bits, hence the bound on the loop.
        if (behaviours[i]->syncVarDirtyBits() != 0) behaviourMask |= uint64_t{1} << i;
    }
    if (behaviourMask == 0) return;
    // Encoded once for every observer sent in this frame with nothing older waiting; the
    // others keep the fields for their own send, merged with what changes until then.
    int64_t shared = -1;
    for (auto& observer : identity.observers_) {
        NetworkConnectionToClient& conn = *observer.connection;
        if (conn.dueFrame == frame_ && observer.pendingGeneration != conn.sendGeneration) {
            // Encoded on first need and reused by index, so an object whose observers all wait is
            // not encoded here at all.
            if (shared < 0) shared = EncodeDelta(identity, behaviourMask, nullptr);
            conn.frameDeltas.push_back(static_cast<uint32_t>(shared));
        } else {
            AddPending(observer, identity, behaviourMask);
        }
    }
    // Possible because each observer now holds the change, encoded or pending. One that arrives
    // later starts from the full state in its spawn message.
    for (auto* behaviour : behaviours) behaviour->ClearAllDirtyBits();
}

void NetworkServer::AddPending(NetworkIdentity::Observer& observer, NetworkIdentity& identity,
                               uint64_t behaviourMask) {
    NetworkConnectionToClient& conn = *observer.connection;
    const auto& behaviours = identity.behaviours();
    // A differing generation means the stored index belongs to a list already sent, so a new entry
    // is made, with one word of field bits per behaviour.
    if (observer.pendingGeneration != conn.sendGeneration) {
        observer.pendingGeneration = conn.sendGeneration;
        observer.pendingIndex = static_cast<uint32_t>(conn.pendingDeltas.size());
        const auto begin = static_cast<uint32_t>(conn.pendingFields.size());
        conn.pendingDeltas.push_back({&identity, 0, begin});
        conn.pendingFields.resize(begin + std::min<size_t>(behaviours.size(), 64), 0);
    }
    auto& pending = conn.pendingDeltas[observer.pendingIndex];
    pending.behaviours |= behaviourMask;
    for (size_t i = 0; i < behaviours.size() && i < 64; ++i) {
        // Keeps which fields changed, not their values. If field 0 changes now and field 2 before
        // the send, the bits merge from 1 to 5 and both are written at send time.
        conn.pendingFields[pending.fieldsBegin + i] |= behaviours[i]->syncVarDirtyBits();
    }
}

// Appends one object's changes to `deltaBytes_`: the behaviour mask, then the fields of each
// marked behaviour. With `fields` null the current dirty bits are used; a pending send passes its
// own bits, since the dirty ones were cleared at the hand-out.
uint32_t NetworkServer::EncodeDelta(NetworkIdentity& identity, uint64_t behaviourMask,
                                    const uint64_t* fields) {
    const size_t begin = deltaBytes_.size();
    deltaBytes_.WriteVarUInt(behaviourMask);
    const auto& behaviours = identity.behaviours();
    for (size_t i = 0; i < behaviours.size() && i < 64; ++i) {
        if ((behaviourMask & (uint64_t{1} << i)) == 0) continue;
        NetworkBehaviour& behaviour = *behaviours[i];
        behaviour.WriteSyncVarDelta(deltaBytes_,
                                    fields != nullptr ? fields[i] : behaviour.syncVarDirtyBits());
    }
    const size_t end = deltaBytes_.size();
    const size_t wireSize =
        WireSize(ObjectDelta{identity.netId_, deltaBytes_.span().subspan(begin, end - begin)});
    // Stores offsets rather than spans, because later writes may make the buffer grow and move.
    encodedDeltas_.push_back({identity.netId_, begin, end, wireSize});
    return static_cast<uint32_t>(encodedDeltas_.size() - 1);
}

void NetworkServer::SendToConnection(NetworkConnectionToClient& conn, double now) {
    if (conn.disconnecting) {
        // These are indices into this frame's `encodedDeltas_`, which the next flush clears, so
        // they must not stay behind.
        conn.frameDeltas.clear();
        return;
    }
    // What it owns in another room goes out in its own frame too, not only in that room's.
    const ServerRoom* room = RoomOf(conn);
    for (auto* identity : conn.owned) {
        if (identity->room_ == room || identity->room_ == &shared_) continue;
        // Its room's list keeps the entry; the calls left for others wait there.
        if (identity->callsQueued_) DeliverCalls(*identity, &conn);
        // Done at the owner's send, as the hand-out in `Flush` covers the shared objects and the
        // rooms of the due connections. Other observers of the object get the change as a pending
        // entry unless they are due as well.
        if (identity->dirtyQueued_) {
            std::erase(identity->room_->dirty, identity);
            HandOutChanges(*identity);
        }
    }
    SendDeltas(conn);
    // Nothing but a refusal goes to a client before its `zoo.Hello`: a client that answers
    // whatever arrives must not be made to speak first.
    if (conn.greeted && now - conn.lastPingTime >= settings.pingInterval) {
        conn.lastPingTime = now;
        conn.Send(PingMessage{now});
    }
    FlushConnection(conn);
}

void NetworkServer::SendDeltas(NetworkConnectionToClient& conn) {
    for (const auto& pending : conn.pendingDeltas) {
        if (pending.identity == nullptr) continue;
        // Encoded now rather than when the field changed, so several changes during the interval
        // cost one write.
        conn.frameDeltas.push_back(EncodeDelta(*pending.identity, pending.behaviours,
                                               &conn.pendingFields[pending.fieldsBegin]));
    }
    conn.pendingDeltas.clear();
    conn.pendingFields.clear();
    // Makes the pending indices that observers hold for this connection stale in one step, without
    // visiting them. Zero is skipped when the counter wraps.
    if (++conn.sendGeneration == 0) conn.sendGeneration = 1;
    if (conn.frameDeltas.empty()) return;
    // Room for the message id, the payload length and the count in one frame.
    const size_t maxFrame = transport_->limits.maxMessageSize;
    // With a frame limit of 1000 bytes a message takes up to 984 bytes of deltas; at 900, an
    // object of 100 bytes starts the next message. A limit of 16 or less gives 0, which puts each
    // object in a message of its own.
    const size_t maxPayload = maxFrame > 16 ? maxFrame - 16 : 0;
    DeltaBatchMessage& message = deltaMessage_;
    message.objects.clear();
    size_t payloadSize = 0;
    for (uint32_t index : conn.frameDeltas) {
        const EncodedDelta& encoded = encodedDeltas_[index];
        // A batch that would not fit one frame goes out as several messages.
        if (!message.objects.empty() && payloadSize + encoded.wireSize > maxPayload) {
            conn.Send(message);
            message.objects.clear();
            payloadSize = 0;
        }
        // A view into `deltaBytes_`, which holds still here because the pending entries were
        // encoded before this loop.
        message.objects.push_back({encoded.netId, deltaBytes_.span().subspan(
                                                      encoded.begin, encoded.end - encoded.begin)});
        payloadSize += encoded.wireSize;
    }
    conn.Send(message);
    conn.frameDeltas.clear();
}

// Runs once per frame in two passes: first the due rooms hand out their changes, then each due
// connection is sent its share. Splitting the passes lets connections of one room use the same
// encoded bytes.
void NetworkServer::Flush() {
    if (!transport_) return;
    // Advanced first, because `dueFrame` and `handedOutFrame` are compared with it; with the old
    // number, last frame's marks would still match.
    ++frame_;
    // Comes before `CollectDue`, since a changed room can move a connection to another slot and
    // object changes must be handed out from the new room.
    ProcessRoomChanges();
    const double now = glue::UnscaledNow();
    CollectDue(now);
    // Both buffers are emptied together, as the records in the second hold offsets into the first.
    deltaBytes_.Clear();
    encodedDeltas_.clear();
    // Objects of no room are seen in every slot: their changes are handed out every frame.
    HandOut(shared_);
    for (auto* conn : due_) {
        ServerRoom* room = RoomOf(*conn);
        if (room != nullptr && room->handedOutFrame != frame_) HandOut(*room);
    }
    for (auto* conn : due_) SendToConnection(*conn, now);
    // Holds raw pointers, so it is not kept until a later frame, when a connection in it might be
    // gone.
    due_.clear();
}

}  // namespace zoo::net
