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
NetworkServer* g_activeServer = nullptr;

uint32_t NextNetId() {
    static uint32_t next = 1;
    return next++;
}

// Reused buffers for one object's state and one encoded message (main thread only).
NetworkWriter& StateScratch() {
    static NetworkWriter scratch;
    return scratch;
}
NetworkWriter& MessageScratch() {
    static NetworkWriter scratch;
    return scratch;
}
}  // namespace

void NetworkConnectionToClient::Disconnect() {
    Disconnect(CloseStatus{});
}

void NetworkConnectionToClient::Disconnect(const CloseStatus& status) {
    if (server_ != nullptr) server_->CloseConnection(*this, status);
}

NetworkServer::NetworkServer() = default;

NetworkServer::~NetworkServer() {
    Shutdown();
}

NetworkServer* NetworkServer::active() {
    return g_activeServer;
}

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
    transport_ = std::move(transport);
    if (g_activeServer == nullptr) g_activeServer = this;
    RegisterInternalHandlers();
    hooks_.Set([this] { Poll(); }, [this] { Flush(); });
    glue::PublishRoles();
    if (engine::Engine::Current() != nullptr) {
        sceneLoadedToken_ = engine::SceneManager::sceneLoaded().Subscribe(
            [](engine::Scene& scene, engine::LoadSceneMode) { glue::AssignSceneIds(scene); });
    }
    if (authenticator != nullptr) {
        authenticator->AttachServer(this);
        authenticator->OnStartServer();
    }
    return true;
}

void NetworkServer::Shutdown() {
    if (!isActive()) return;
    if (authenticator != nullptr) authenticator->OnStopServer();
    // Despawn everything first so identities do not point at a stopped server.
    auto spawned = spawned_;
    for (auto& [netId, identity] : spawned) {
        for (auto* behaviour : identity->behaviours()) behaviour->OnStopServer();
        ReleaseBehaviours(*identity);
        identity->ResetNetworkState();
    }
    spawned_.clear();
    unauthenticated_.clear();
    waitingByAddress_.clear();
    rooms_.clear();
    sharedObjects_.clear();
    dirty_.clear();
    roomChanges_.clear();
    callQueue_.clear();
    viewChanges_.clear();
    for (auto& [id, conn] : connections_) transport_->Disconnect(id, CloseStatus::GoingAway());
    transport_->Poll();
    connections_.clear();
    transport_->Stop();
    transport_.reset();
    hooks_.Clear();
    if (sceneLoadedToken_ != 0 && engine::Engine::Current() != nullptr) {
        engine::SceneManager::sceneLoaded().Unsubscribe(sceneLoadedToken_);
    }
    sceneLoadedToken_ = 0;
    handlers_.clear();
    if (g_activeServer == this) g_activeServer = nullptr;
}

uint16_t NetworkServer::port() const {
    return transport_ ? transport_->boundPort() : 0;
}

NetworkConnectionToClient* NetworkServer::FindConnection(int connectionId) const {
    auto it = connections_.find(connectionId);
    return it == connections_.end() ? nullptr : it->second.get();
}

NetworkIdentity* NetworkServer::FindSpawned(uint32_t netId) const {
    auto it = spawned_.find(netId);
    return it == spawned_.end() ? nullptr : it->second;
}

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
            conn.Send(PongMessage{ping.sentAt});
        },
        false);
    RegisterHandler<PongMessage>(
        [](NetworkConnectionToClient& conn, const PongMessage& pong) {
            double sample = glue::UnscaledNow() - pong.sentAt;
            if (sample >= 0) conn.rttAverage.Add(sample);
        },
        false);
    RegisterHandler<ReadyMessage>([this](NetworkConnectionToClient& conn, const ReadyMessage&) {
        if (conn.isReady) return;
        conn.isReady = true;
        RebuildForConnection(conn);
        if (onReady) onReady(conn);
    });
    RegisterHandler<AddPlayerMessage>(
        [this](NetworkConnectionToClient& conn, const AddPlayerMessage&) {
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

void NetworkServer::TurnAway(int connectionId, const std::string& goodbye,
                             const CloseStatus& status) {
    NetworkWriter writer;
    WriteMessage(writer, GoodbyeMessage{goodbye});
    transport_->Send(connectionId, writer.span());
    transport_->TurnAway(connectionId, status);
}

void NetworkServer::OnTransportConnected(int connectionId, const std::string& remoteAddress) {
    if (connections_.size() >= settings.maxConnections) {
        NetLogError("[Server] Connection limit of " + std::to_string(settings.maxConnections) +
                    " reached; closing connection " + std::to_string(connectionId));
        return TurnAway(connectionId, "the server is full",
                        {CloseCode::kServerFull, "server full"});
    }
    const std::string group = AddressGroup(remoteAddress);
    WaitingFromAddress& waiting = waitingByAddress_[group];
    const size_t most = settings.maxUnauthenticatedPerAddress;
    if (most > 0 && waiting.waiting >= most) {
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
    conn->countedAsWaiting = true;
    connections_[connectionId] = conn;
    unauthenticated_.push_back(connectionId);
    if (authenticator != nullptr) {
        authenticator->OnServerAuthenticate(*conn);
    } else {
        AcceptConnection(*conn);
    }
}

void NetworkServer::StopCountingAsWaiting(NetworkConnectionToClient& conn) {
    if (!conn.countedAsWaiting) return;
    conn.countedAsWaiting = false;
    const std::string group = AddressGroup(conn.remoteAddress);
    auto it = waitingByAddress_.find(group);
    if (it == waitingByAddress_.end()) return;
    WaitingFromAddress& waiting = it->second;
    --waiting.waiting;
    if (waiting.refused > 0 && waiting.waiting < settings.maxUnauthenticatedPerAddress) {
        NetLogInfo("[Server] Taking connections from " + group + " again; refused " +
                   std::to_string(waiting.refused) + " while it held the most");
        waiting.refused = 0;
    }
    if (waiting.waiting == 0 && waiting.refused == 0) waitingByAddress_.erase(it);
}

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

void NetworkServer::CloseConnection(NetworkConnectionToClient& conn, const std::string& reason) {
    CloseConnection(
        conn, reason.empty() ? CloseStatus{} : CloseStatus{CloseCode::kProtocolError, reason});
}

void NetworkServer::CloseConnection(NetworkConnectionToClient& conn, const CloseStatus& status) {
    if (conn.disconnecting) return;
    const bool failure = status.code != CloseCode::kNormal && status.code != CloseCode::kGoingAway;
    if (failure) {
        NetLogWarning("[Server] Closing connection " + std::to_string(conn.connectionId) + ": " +
                      status.reason);
    }
    conn.disconnecting = true;
    if (failure) conn.Send(GoodbyeMessage{status.reason});
    // Whatever was queued for it this frame (e.g. a refusal) still goes out first.
    if (transport_) FlushConnection(conn);
    if (transport_) transport_->Disconnect(conn.connectionId, status);
}

void NetworkServer::OnTransportData(int connectionId, std::span<const uint8_t> frame) {
    auto it = connections_.find(connectionId);
    if (it == connections_.end()) return;
    auto conn = it->second;  // keep alive while handlers run
    NetworkReader reader(frame);
    while (!conn->disconnecting && reader.remaining() > 0) {
        uint64_t messageId;
        std::span<const uint8_t> payload;
        if (!reader.ReadVarUInt(messageId) || !reader.ReadBlock(payload)) {
            return CloseConnection(*conn, "malformed batch");
        }
        if (!conn->greeted && messageId != MessageId<HelloMessage>()) {
            return CloseConnection(*conn, "the first message is not zoo.Hello");
        }
        auto handler = handlers_.find(static_cast<uint32_t>(messageId));
        if (messageId > UINT32_MAX || handler == handlers_.end()) {
            return CloseConnection(*conn, "unknown message id " + std::to_string(messageId));
        }
        if (handler->second.requireAuthentication && !conn->isAuthenticated) {
            return CloseConnection(*conn,
                                   {CloseCode::kPolicyViolation,
                                    handler->second.name + " received before authentication"});
        }
        if (!handler->second.Run("[Server]", payload, *conn)) {
            return CloseConnection(*conn, MalformedMessageReason(handler->second.name,
                                                                 static_cast<uint32_t>(messageId)));
        }
    }
}

void NetworkServer::OnTransportDisconnected(int connectionId, const CloseStatus& peer) {
    auto it = connections_.find(connectionId);
    if (it == connections_.end()) return;
    auto conn = it->second;
    connections_.erase(it);
    conn->disconnecting = true;
    conn->closeStatus = peer;
    StopCountingAsWaiting(*conn);
    if (onDisconnected) {
        onDisconnected(*conn);
    } else {
        DestroyPlayerForConnection(*conn);
    }
    for (auto* identity : conn->observing) identity->observers_.erase(conn.get());
    for (auto* identity : conn->owned) identity->owner_ = nullptr;
    SetConnectionRoom(*conn, std::nullopt);
    conn->identity = nullptr;
    conn->owned.clear();
    conn->observing.clear();
}

void NetworkServer::HandleCommand(NetworkConnectionToClient& conn, const CallMessage& message) {
    NetworkIdentity* identity = FindSpawned(message.netId);
    if (identity == nullptr) {
        // The object may have been destroyed while the command travelled.
        NetLogWarning("[Server] Command for unknown object " + std::to_string(message.netId) +
                      " dropped");
        return;
    }
    const NetworkCalls::Entry* entry = NetworkCalls::Find(message.callId);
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
        behaviour->ClearAllDirtyBits();
        behaviour->onServer_ = true;
    }
    if (owner != nullptr) owner->owned.insert(identity);
    spawned_[identity->netId_] = identity;
    for (auto* behaviour : identity->behaviours()) behaviour->OnStartServer();
    identity->lastRoom_ = identity->roomId();
    IndexObject(*identity, true);
    RebuildObservers(*identity);
    return true;
}

void NetworkServer::UnSpawn(engine::GameObject& object) {
    auto* identity = glue::GetIdentity(object);
    if (identity == nullptr || identity->server_ != this) return;
    for (auto* conn : std::vector(identity->observers_.begin(), identity->observers_.end())) {
        RemoveObserver(*identity, *conn, true);
    }
    for (auto* behaviour : identity->behaviours()) behaviour->OnStopServer();
    ForgetIdentity(*identity);
    identity->ResetNetworkState();
}

void NetworkServer::Destroy(engine::GameObject& object) {
    UnSpawn(object);
    glue::DestroyObject(object);
}

void NetworkServer::ForgetIdentity(NetworkIdentity& identity) {
    spawned_.erase(identity.netId_);
    IndexObject(identity, false);
    for (auto* conn : identity.observers_) conn->observing.erase(&identity);
    if (identity.owner_ != nullptr) {
        identity.owner_->owned.erase(&identity);
        if (identity.owner_->identity == &identity) {
            // The connection lost its player: its view follows at the next flush.
            identity.owner_->identity = nullptr;
            viewChanges_.push_back(identity.owner_->connectionId);
        }
    }
    ReleaseBehaviours(identity);
    if (identity.dirtyQueued_) std::erase(dirty_, &identity);
    if (identity.roomChangeQueued_) std::erase(roomChanges_, &identity);
    identity.dirtyQueued_ = identity.roomChangeQueued_ = false;
}

void NetworkServer::QueueDirty(NetworkIdentity& identity) {
    if (identity.dirtyQueued_) return;
    identity.dirtyQueued_ = true;
    dirty_.push_back(&identity);
}

void NetworkServer::QueueRoomChange(NetworkIdentity& identity) {
    if (identity.roomChangeQueued_) return;
    identity.roomChangeQueued_ = true;
    roomChanges_.push_back(&identity);
}

void NetworkServer::IndexObject(NetworkIdentity& identity, bool present) {
    if (!identity.lastRoom_) {
        if (present) {
            sharedObjects_[identity.netId_] = &identity;
        } else {
            sharedObjects_.erase(identity.netId_);
        }
        return;
    }
    if (present) {
        rooms_[*identity.lastRoom_].objects[identity.netId_] = &identity;
        return;
    }
    auto it = rooms_.find(*identity.lastRoom_);
    if (it == rooms_.end()) return;
    it->second.objects.erase(identity.netId_);
    if (it->second.objects.empty() && it->second.connections.empty()) rooms_.erase(it);
}

void NetworkServer::SetConnectionRoom(NetworkConnectionToClient& conn,
                                      std::optional<engine::Guid> room) {
    if (conn.room == room) return;
    if (conn.room) {
        auto it = rooms_.find(*conn.room);
        if (it != rooms_.end()) {
            it->second.connections.erase(&conn);
            if (it->second.objects.empty() && it->second.connections.empty()) rooms_.erase(it);
        }
    }
    conn.room = room;
    if (room) rooms_[*room].connections.insert(&conn);
}

bool NetworkServer::AddPlayerForConnection(NetworkConnectionToClient& conn,
                                           engine::GameObject& player) {
    auto* identity = glue::GetIdentity(player);
    if (identity == nullptr) {
        NetLogError("[Server] Player object '" + glue::ObjectName(player) +
                    "' has no NetworkIdentity");
        return false;
    }
    bool wasSpawned = identity->server_ == this;
    conn.identity = identity;
    if (!Spawn(player, &conn)) {
        conn.identity = nullptr;
        return false;
    }
    // Already spawned: tell the owner again so its copy knows it is the local player.
    if (wasSpawned && conn.observing.count(identity) != 0) {
        RemoveObserver(*identity, conn, false);
        AddObserver(*identity, conn);
    }
    // The player's room decides what the connection sees: show it now, so that calls sent to
    // this connection later in the same frame are not dropped for want of an observer.
    RebuildForConnection(conn);
    return true;
}

void NetworkServer::DestroyPlayerForConnection(NetworkConnectionToClient& conn) {
    std::vector<NetworkIdentity*> owned(conn.owned.begin(), conn.owned.end());
    for (auto* identity : owned) Destroy(identity->gameObject());
    conn.identity = nullptr;
}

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
    if (identity.sceneId == 0) message.templateName = identity.templateName();
    glue::ReadPlacement(identity.gameObject(), message.position, message.rotation);
    NetworkWriter& state = StateScratch();
    state.Clear();
    for (auto* behaviour : identity.behaviours()) behaviour->SerializeSyncVars(state, true);
    message.payload = state.span();
    conn.Send(message);
}

void NetworkServer::AddObserver(NetworkIdentity& identity, NetworkConnectionToClient& conn) {
    if (identity.observers_.count(&conn) != 0) return;
    // Calls made before it saw the object are not for it.
    WritePendingCalls(identity, nullptr);
    identity.observers_.insert(&conn);
    conn.observing.insert(&identity);
    SendSpawn(identity, conn);
    for (auto* behaviour : identity.behaviours()) behaviour->OnObserverAdded(conn);
}

void NetworkServer::RemoveObserver(NetworkIdentity& identity, NetworkConnectionToClient& conn,
                                   bool notify) {
    if (identity.observers_.count(&conn) == 0) return;
    // What it was sent while it observed goes out before the object leaves.
    if (!conn.disconnecting) WritePendingCalls(identity, &conn);
    identity.observers_.erase(&conn);
    conn.observing.erase(&identity);
    if (notify) conn.Send(DespawnMessage{identity.netId_});
}

void NetworkServer::Reconcile(NetworkIdentity& identity, NetworkConnectionToClient& conn) {
    bool visible = IsVisible(identity, conn);
    bool observing = identity.observers_.count(&conn) != 0;
    if (visible && !observing) AddObserver(identity, conn);
    if (!visible && observing) RemoveObserver(identity, conn, true);
}

void NetworkServer::RebuildObservers(NetworkIdentity& identity) {
    if (!identity.lastRoom_) {
        for (auto& [id, conn] : connections_) Reconcile(identity, *conn);
        return;
    }
    // Only the room's connections, the owner and the present observers can change.
    std::set<NetworkConnectionToClient*> candidates(identity.observers_.begin(),
                                                    identity.observers_.end());
    if (identity.owner_ != nullptr) candidates.insert(identity.owner_);
    if (auto it = rooms_.find(*identity.lastRoom_); it != rooms_.end()) {
        candidates.insert(it->second.connections.begin(), it->second.connections.end());
    }
    for (auto* conn : candidates) Reconcile(identity, *conn);
}

void NetworkServer::RebuildForConnection(NetworkConnectionToClient& conn) {
    SetConnectionRoom(conn, conn.identity != nullptr ? conn.identity->lastRoom_ : std::nullopt);
    // What it sees now, what it owns, its room's objects and those of no room; spawned in net
    // id order so that objects appear in the order they were created.
    std::map<uint32_t, NetworkIdentity*> candidates(sharedObjects_);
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
    auto moved = std::move(roomChanges_);
    roomChanges_.clear();
    std::sort(moved.begin(), moved.end(), [](auto* a, auto* b) { return a->netId() < b->netId(); });
    for (auto* identity : moved) {
        identity->roomChangeQueued_ = false;
        auto room = identity->roomId();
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

void NetworkServer::SendDeltas() {
    auto dirty = std::move(dirty_);
    dirty_.clear();
    // Each object's delta is encoded once; each connection then gets one message holding the
    // deltas of every object it sees.
    deltaBytes_.Clear();
    encodedDeltas_.clear();
    deltaReceivers_.clear();
    for (auto* identity : dirty) {
        identity->dirtyQueued_ = false;
        uint64_t behaviourMask = 0;
        const auto& behaviours = identity->behaviours();
        for (size_t i = 0; i < behaviours.size() && i < 64; ++i) {
            if (behaviours[i]->syncVarDirtyBits() != 0) behaviourMask |= uint64_t{1} << i;
        }
        if (behaviourMask == 0) continue;
        if (!identity->observers_.empty()) {
            const size_t begin = deltaBytes_.size();
            deltaBytes_.WriteVarUInt(behaviourMask);
            for (size_t i = 0; i < behaviours.size() && i < 64; ++i) {
                if (behaviourMask & (uint64_t{1} << i)) {
                    behaviours[i]->SerializeSyncVars(deltaBytes_, false);
                }
            }
            const auto index = static_cast<uint32_t>(encodedDeltas_.size());
            encodedDeltas_.push_back({{identity->netId_, {}}, begin, deltaBytes_.size(), 0});
            for (auto* conn : identity->observers_) {
                if (conn->pendingDeltas.empty()) deltaReceivers_.push_back(conn);
                conn->pendingDeltas.push_back(index);
            }
        }
        for (auto* behaviour : behaviours) behaviour->ClearAllDirtyBits();
    }
    // The buffer has stopped growing: the views into it hold now.
    for (auto& encoded : encodedDeltas_) {
        encoded.delta.payload =
            deltaBytes_.span().subspan(encoded.begin, encoded.end - encoded.begin);
        encoded.wireSize = WireSize(encoded.delta);
    }
    // Room for the message id, the payload length and the count in one frame.
    const size_t maxFrame = transport_->limits.maxMessageSize;
    const size_t maxPayload = maxFrame > 16 ? maxFrame - 16 : 0;
    DeltaBatchMessage message;
    for (auto* conn : deltaReceivers_) {
        message.objects.clear();
        size_t payloadSize = 0;
        for (uint32_t index : conn->pendingDeltas) {
            const EncodedDelta& encoded = encodedDeltas_[index];
            // A batch that would not fit one frame goes out as several messages.
            if (!message.objects.empty() && payloadSize + encoded.wireSize > maxPayload) {
                conn->Send(message);
                message.objects.clear();
                payloadSize = 0;
            }
            message.objects.push_back(encoded.delta);
            payloadSize += encoded.wireSize;
        }
        conn->Send(message);
        conn->pendingDeltas.clear();
    }
}

bool NetworkServer::HasReceivers(const NetworkIdentity& identity, NetworkConnection* target) const {
    if (target == nullptr) return !identity.observers_.empty();
    auto* conn = dynamic_cast<NetworkConnectionToClient*>(target);
    if (conn == nullptr || identity.observers_.count(conn) == 0) {
        NetLogWarning("[Server] Targeted call for object " + std::to_string(identity.netId_) +
                      " to a connection that does not observe it dropped");
        return false;
    }
    return true;
}

void NetworkServer::SendCall(NetworkBehaviour& behaviour, uint32_t callId,
                             std::span<const uint8_t> arguments, NetworkConnection* target,
                             bool newestOnly) {
    NetworkIdentity& identity = *behaviour.netIdentity();
    auto& pending = behaviour.pendingCalls_;
    if (!newestOnly && pending.empty()) {
        NetworkWriter& encoded = MessageScratch();
        encoded.Clear();
        WriteMessage(encoded,
                     CallMessage{identity.netId_, behaviour.behaviourIndex, callId, arguments});
        if (target != nullptr) return target->SendRaw(encoded.span());
        for (auto* conn : identity.observers_) conn->SendRaw(encoded.span());
        return;
    }
    const int targetId = target != nullptr ? target->connectionId : -1;
    auto slot = pending.end();
    if (newestOnly) {
        slot = std::find_if(pending.begin(), pending.end(), [&](const auto& call) {
            return call.newestOnly && call.callId == callId && call.target == targetId;
        });
        // Called again after other calls: it goes out after them, as the newest does.
        if (slot != pending.end()) slot = std::rotate(slot, slot + 1, pending.end());
    }
    if (slot == pending.end()) {
        pending.push_back({callId, targetId, newestOnly, {}});
        slot = pending.end() - 1;
    }
    slot->arguments.assign(arguments.begin(), arguments.end());
    if (!behaviour.callsQueued_) {
        behaviour.callsQueued_ = true;
        callQueue_.emplace_back(identity.netId_, behaviour.behaviourIndex);
    }
}

void NetworkServer::WritePendingCalls(NetworkIdentity& identity, NetworkBehaviour& behaviour,
                                      NetworkConnectionToClient* only) {
    auto& pending = behaviour.pendingCalls_;
    for (auto& call : pending) {
        NetworkConnectionToClient* target = nullptr;
        if (call.target >= 0) {
            target = only != nullptr ? (only->connectionId == call.target ? only : nullptr)
                                     : FindConnection(call.target);
            if (target == nullptr || identity.observers_.count(target) == 0) continue;
        } else if (identity.observers_.empty()) {
            continue;  // nobody to tell: not encoded
        }
        NetworkWriter& encoded = MessageScratch();
        encoded.Clear();
        WriteMessage(encoded, CallMessage{identity.netId_, behaviour.behaviourIndex, call.callId,
                                          call.arguments});
        if (target != nullptr) {
            target->SendRaw(encoded.span());
        } else if (only != nullptr) {
            only->SendRaw(encoded.span());
        } else {
            for (auto* conn : identity.observers_) conn->SendRaw(encoded.span());
        }
    }
    if (only == nullptr) pending.clear();
}

void NetworkServer::WritePendingCalls(NetworkIdentity& identity, NetworkConnectionToClient* only) {
    for (auto* behaviour : identity.behaviours()) {
        if (!behaviour->pendingCalls_.empty()) WritePendingCalls(identity, *behaviour, only);
    }
}

void NetworkServer::ReleaseBehaviours(NetworkIdentity& identity) {
    for (auto* behaviour : identity.behaviours()) {
        behaviour->pendingCalls_.clear();
        behaviour->callsQueued_ = false;
        behaviour->onServer_ = false;
    }
}

void NetworkServer::WriteQueuedCalls() {
    auto queued = std::move(callQueue_);
    callQueue_.clear();
    for (auto [netId, index] : queued) {
        NetworkIdentity* identity = FindSpawned(netId);
        if (identity == nullptr || index >= identity->behaviours().size()) continue;
        NetworkBehaviour& behaviour = *identity->behaviours()[index];
        behaviour.callsQueued_ = false;
        WritePendingCalls(*identity, behaviour, nullptr);
    }
}

void NetworkServer::FlushConnection(NetworkConnectionToClient& conn) {
    if (conn.batch().empty()) return;
    int id = conn.connectionId;
    bool sent = SendInFrames(conn.batch().span(), transport_->limits.maxMessageSize,
                             [&](std::span<const uint8_t> frame) { transport_->Send(id, frame); });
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
        if (conn != nullptr && !conn->isAuthenticated && !conn->disconnecting &&
            now - conn->connectedAt <= settings.authenticationTimeout) {
            break;
        }
        unauthenticated_.pop_front();
        if (conn != nullptr && !conn->isAuthenticated && !conn->disconnecting) {
            CloseConnection(*conn, {CloseCode::kPolicyViolation, "authentication timed out"});
        }
    }
}

void NetworkServer::Flush() {
    if (!transport_) return;
    ProcessRoomChanges();
    double now = glue::UnscaledNow();
    // Within 1e-6 s of the interval counts as reached, so that 0.05 s is six 1/120 s frames.
    if (now - lastSendTime_ < settings.sendInterval - 1e-6) return;
    lastSendTime_ = now;
    // Calls before fields: as they were made during the interval, before the fields' send.
    WriteQueuedCalls();
    SendDeltas();
    for (auto& [id, conn] : connections_) {
        if (conn->disconnecting) continue;
        // Nothing but a refusal goes to a client before its `zoo.Hello`: a client that answers
        // whatever arrives must not be made to speak first.
        if (conn->greeted && now - conn->lastPingTime >= settings.pingInterval) {
            conn->lastPingTime = now;
            conn->Send(PingMessage{now});
        }
        FlushConnection(*conn);
    }
}

}  // namespace zoo::net
