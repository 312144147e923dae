/*
 * Runs the client end of a connection, from the handshake to the cleanup of spawned objects. The
 * transport's callbacks drive it: a connect leads to the hello, authentication and onConnected,
 * and each data frame is split into messages that go to handlers by id. Spawn, despawn, delta and
 * call messages act on objects in spawned_; while a scene loads they wait in held_ and are
 * replayed in order afterwards. Outgoing messages gather in the connection's batch until Flush
 * cuts it into frames. closing_ marks the time between asking for a close and the transport's
 * report of it.
 */
#include "net/network_client.h"

#include <algorithm>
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
// Not owned. A client is appended in Connect and removed when its connection ends, so the front is
// the one started longest ago, which active() returns.
std::vector<NetworkClient*>& StartedClients() {
    static std::vector<NetworkClient*> clients;
    return clients;
}
}  // namespace

double NetworkTime::rtt() {
    NetworkClient* client = NetworkClient::active();
    return client != nullptr ? client->rtt() : 0.0;
}

void NetworkConnectionToServer::Disconnect() {
    if (client_ != nullptr) client_->Disconnect();
}

NetworkClient::NetworkClient() = default;

NetworkClient::~NetworkClient() {
    // The transport may report the close only at a later poll, which will not come, so the steps
    // below clean up by hand. Objects still in spawned_ are then neither destroyed nor given
    // OnStopClient.
    Disconnect();
    // Objects outlive this client; they must not point back at it.
    for (auto& [netId, identity] : spawned_) identity->ResetNetworkState();
    spawned_.clear();
    sceneObjects_.clear();
    // Drop whatever the transport still reports; nothing may call back into us now.
    if (transport_) {
        transport_->onConnected = nullptr;
        transport_->onData = nullptr;
        transport_->onDisconnected = nullptr;
    }
    auto& started = StartedClients();
    started.erase(std::remove(started.begin(), started.end(), this), started.end());
    hooks_.Clear();
    // The engine can be gone before this client at shutdown, and token 0 means that nothing was
    // subscribed.
    if (sceneLoadedToken_ != 0 && engine::Engine::Current() != nullptr) {
        engine::SceneManager::sceneLoaded().Unsubscribe(sceneLoadedToken_);
    }
}

NetworkClient* NetworkClient::active() {
    auto& started = StartedClients();
    return started.empty() ? nullptr : started.front();
}

void NetworkClient::Connect(std::unique_ptr<ClientTransport> transport, const std::string& host,
                            uint16_t port, bool secure) {
    if (isActive()) return;
    retiredTransport_.reset();
    goodbye_.clear();
    transport_ = std::move(transport);
    // Wired before transport_->Connect at the end, so that even an event reported at once finds
    // its callback.
    transport_->onConnected = [this] { OnTransportConnected(); };
    transport_->onData = [this](std::span<const uint8_t> frame) { OnTransportData(frame); };
    transport_->onDisconnected = [this](const CloseStatus& peer) { OnTransportDisconnected(peer); };
    closing_ = false;
    RegisterInternalHandlers();
    StartedClients().push_back(this);
    glue::PublishRoles();
    // The hooks stay set across reconnects; Poll and Flush do nothing with the transport while
    // there is none.
    if (!hooks_.set()) hooks_.Set([this] { Poll(); }, [this] { Flush(); });
    if (sceneLoadedToken_ == 0 && engine::Engine::Current() != nullptr) {
        sceneLoadedToken_ = engine::SceneManager::sceneLoaded().Subscribe(
            [](engine::Scene& scene, engine::LoadSceneMode) { glue::AssignSceneIds(scene); });
    }
    // Done before connecting, so the authenticator has its client and can register its message
    // handlers before the first frame arrives.
    if (authenticator != nullptr) {
        authenticator->AttachClient(this);
        authenticator->OnStartClient();
    }
    transport_->Connect(host, port, secure);
}

void NetworkClient::Disconnect() {
    Disconnect(CloseStatus{});
}

void NetworkClient::Disconnect(const CloseStatus& status) {
    if (!isActive() || closing_) return;
    // Set before the flush, because FlushBatch can itself call Close; that inner call then returns
    // at the check above and the status given here is the one sent.
    closing_ = true;
    // Messages already queued, such as a last request, still go out ahead of the close.
    FlushBatch();
    transport_->Disconnect(status);
}

void NetworkClient::Close(const std::string& reason, CloseCode code) {
    NetLogError("[Client] Closing connection: " + reason);
    Disconnect({code, reason});
}

void NetworkClient::RegisterInternalHandlers() {
    RegisterHandler<PingMessage>(
        [this](const PingMessage& ping) { Send(PongMessage{ping.sentAt}); }, false);
    RegisterHandler<PongMessage>(
        [this](const PongMessage& pong) {
            // The pong returns the time this client put into its ping, so both readings come from
            // one clock: sent at 12.00 and answered at 12.08 gives 0.08 seconds. A negative sample
            // is dropped.
            double sample = glue::UnscaledNow() - pong.sentAt;
            if (sample >= 0 && connection_) connection_->rttAverage.Add(sample);
        },
        false);
    RegisterHandler<GoodbyeMessage>(
        [this](const GoodbyeMessage& goodbye) {
            NetLogError("[Client] The server closed the connection: " + goodbye.reason);
            goodbye_ = goodbye.reason;
            Disconnect();
        },
        false);
    RegisterHandler<SpawnMessage>([this](const SpawnMessage& m) { OnSpawn(m); });
    RegisterHandler<DespawnMessage>([this](const DespawnMessage& m) { OnDespawn(m); });
    RegisterHandler<DeltaBatchMessage>([this](const DeltaBatchMessage& m) { OnDeltaBatch(m); });
    RegisterHandler<CallMessage>([this](const CallMessage& m) { OnCall(m); });
}

void NetworkClient::OnTransportConnected() {
    // Send needs the connection, so it is created first. The hello precedes whatever the
    // authenticator sends, which lets the protocol version arrive before anything that depends on
    // it.
    connection_ = std::make_unique<NetworkConnectionToServer>(0, this);
    Send(HelloMessage{kProtocolVersion});
    if (authenticator != nullptr) {
        authenticator->OnClientAuthenticate();
    } else {
        AcceptAuthentication();
    }
}

void NetworkClient::AcceptAuthentication() {
    // Accepting twice has no further effect, so onConnected runs once per connection.
    if (!connection_ || connection_->isAuthenticated) return;
    connection_->isAuthenticated = true;
    if (onConnected) onConnected();
}

void NetworkClient::RejectAuthentication() {
    if (connection_) connection_->isAuthenticated = false;
    Disconnect({CloseCode::kPolicyViolation, "authentication failed"});
}

void NetworkClient::Ready() {
    // The flag keeps a repeated call from sending a second ready message on the same connection.
    if (!connection_ || connection_->isReady) return;
    connection_->isReady = true;
    Send(ReadyMessage{});
}

void NetworkClient::AddPlayer() {
    Send(AddPlayerMessage{});
}

void NetworkClient::OnTransportData(std::span<const uint8_t> frame) {
    if (!connection_) return;
    NetworkReader reader(frame);
    // closing_ is checked before each message because the handler of the previous one may have
    // called Disconnect.
    while (!closing_ && reader.remaining() > 0) {
        uint64_t messageId;
        std::span<const uint8_t> payload;
        // The id is checked while still 64 bits wide; cast first, 4294967296 would turn into 0 and
        // could pass for another message.
        if (!reader.ReadVarUInt(messageId) || !reader.ReadBlock(payload) ||
            messageId > UINT32_MAX) {
            return Close("malformed batch from the server");
        }
        auto id = static_cast<uint32_t>(messageId);
        // The payload is a view into the frame, so a message kept beyond this callback needs its
        // own copy. Other messages are still handled at once and may overtake the held ones.
        if (loading_ && IsHeldWhileLoading(id)) {
            held_.emplace_back(id, std::vector<uint8_t>(payload.begin(), payload.end()));
            continue;
        }
        if (!Dispatch(id, payload)) return;
    }
}

bool NetworkClient::Dispatch(uint32_t messageId, std::span<const uint8_t> payload) {
    auto handler = handlers_.find(messageId);
    if (handler == handlers_.end()) {
        Close("unknown message id " + std::to_string(messageId));
        return false;
    }
    if (!handler->second.Run("[Client]", payload)) {
        Close(MalformedMessageReason(handler->second.name, messageId));
        return false;
    }
    return true;
}

// These four refer to objects that may belong to the scene being loaded. Pings and the remaining
// messages need no objects and must keep working during a long load.
bool NetworkClient::IsHeldWhileLoading(uint32_t messageId) const {
    return messageId == MessageId<SpawnMessage>() || messageId == MessageId<DespawnMessage>() ||
           messageId == MessageId<DeltaBatchMessage>() || messageId == MessageId<CallMessage>();
}

void NetworkClient::OnTransportDisconnected(const CloseStatus& peer) {
    closeStatus_ = peer;
    bool wasConnected = connection_ != nullptr && connection_->isAuthenticated;
    // Runs while connection_ still exists, so OnStopClient overrides can still see it.
    ClearSpawned();
    connection_.reset();
    held_.clear();
    // Forgets a load in progress, so that Poll does not finish it for a connection that has ended.
    loadingScene_ = engine::AsyncOperation();
    loading_ = false;
    if (authenticator != nullptr) authenticator->OnStopClient();
    // The transport is inside its own poll; release it at the next connect or at the end.
    retiredTransport_ = std::move(transport_);
    auto& started = StartedClients();
    started.erase(std::remove(started.begin(), started.end(), this), started.end());
    closing_ = false;
    (void)wasConnected;
    // Called last, when the objects, the connection and the held messages are gone and
    // closeStatus_ tells how it ended.
    if (onDisconnected) onDisconnected();
}

void NetworkClient::ClearSpawned() {
    // The loop runs over a copy because the stop callbacks and object removal can lead to
    // ForgetIdentity, which erases from spawned_ and would invalidate the iterator.
    auto spawned = spawned_;
    spawned_.clear();
    for (auto& [netId, identity] : spawned) RemoveObject(*identity);
    localPlayer_ = nullptr;
}

void NetworkClient::RemoveObject(NetworkIdentity& identity) {
    // Comes before the reset, so behaviours can still use their netId and client while they stop.
    for (auto* behaviour : identity.behaviours()) behaviour->OnStopClient();
    // Read ahead of ResetNetworkState, so the choice below does not depend on what the reset
    // clears.
    bool sceneObject = identity.sceneId != 0;
    identity.ResetNetworkState();
    // Scene objects belong to the loaded scene: hide them until the server spawns them again.
    if (sceneObject) {
        glue::SetObjectActive(identity.gameObject(), false);
    } else {
        glue::DestroyObject(identity.gameObject());
    }
}

void NetworkClient::SetLoadingScene(engine::AsyncOperation operation,
                                    const std::string& sceneName) {
    loadingScene_ = std::move(operation);
    loadingSceneName_ = sceneName;
    // From here until FinishSceneLoad, object messages are held instead of dispatched.
    loading_ = true;
}

void NetworkClient::FinishSceneLoad() {
    engine::Scene* scene = loadingScene_.scene();
    loadingScene_ = engine::AsyncOperation();
    loading_ = false;
    networkSceneName = loadingSceneName_;
    // Must come before the replay, since a held spawn of a scene object looks it up in
    // sceneObjects_.
    if (scene != nullptr) RegisterSceneObjects(*scene);
    // Checked again for each message: a replayed one can run code that starts another load or ends
    // the connection, and what is left then stays queued in order.
    while (!held_.empty() && !loading_ && connection_) {
        // Taken out before dispatch, because a disconnect inside a handler clears held_ and would
        // destroy the payload while it is being read.
        auto [id, payload] = std::move(held_.front());
        held_.pop_front();
        if (!Dispatch(id, payload)) break;
    }
}

void NetworkClient::RegisterSceneObjects(engine::Scene& scene) {
    glue::AssignSceneIds(scene);
    for (auto* identity : glue::SceneIdentities(scene)) {
        // A process may host a server too; objects already live on that server are not offered to
        // the client for spawning.
        if (identity->sceneId != 0 && !identity->isServer()) {
            sceneObjects_[identity->sceneId] = identity;
        }
    }
}

void NetworkClient::OnSpawn(const SpawnMessage& message) {
    // A spawn for a known netId is an update: ownership, the player flag and the full state are
    // applied again, but no object is created and OnStartClient is not repeated.
    NetworkIdentity* identity = FindSpawned(message.netId);
    bool fresh = identity == nullptr;
    if (fresh && message.sceneId != 0) {
        auto it = sceneObjects_.find(message.sceneId);
        if (it == sceneObjects_.end() || it->second->isClient()) {
            NetLogError("[Client] Spawn of scene object " + std::to_string(message.sceneId) +
                        " that is not in the loaded scene");
            return;
        }
        identity = it->second;
        glue::SetObjectActive(identity->gameObject(), true);
        glue::WritePlacement(identity->gameObject(), message.position, message.rotation);
    } else if (fresh) {
        identity =
            glue::InstantiateForClient(message.templateName, message.position, message.rotation);
        // A missing template or scene object costs only that object, not the connection; later
        // deltas and calls for its netId find nothing and are ignored.
        if (identity == nullptr) {
            NetLogError("[Client] Spawn of unknown template '" + message.templateName + "'");
            return;
        }
    }
    if (fresh) {
        // Filled in before the state is read, so change hooks that run during the read can already
        // use the identity.
        identity->netId_ = message.netId;
        identity->client_ = this;
        identity->CollectBehaviours();
        spawned_[message.netId] = identity;
    }
    identity->isOwned_ = message.isOwner;
    // Worked out before the flag is overwritten, so OnStartLocalPlayer runs only on a change from
    // false to true.
    bool becameLocalPlayer = message.isLocalPlayer && !identity->isLocalPlayer_;
    identity->isLocalPlayer_ = message.isLocalPlayer;
    NetworkReader reader(message.payload);
    for (auto* behaviour : identity->behaviours()) {
        // The states follow one another without separators, so both sides need the same
        // behaviours, with the same fields, in the same order.
        if (!behaviour->SerializeSyncVars(reader, true)) {
            return Close("malformed state of object " + std::to_string(message.netId));
        }
    }
    if (!reader.AtEnd()) return Close("malformed state of object " + std::to_string(message.netId));
    // Waits until all behaviours have read their state, so OnStartClient sees complete values,
    // including those of its siblings. Change hooks have run by then.
    if (fresh) {
        for (auto* behaviour : identity->behaviours()) behaviour->OnStartClient();
    }
    if (becameLocalPlayer) {
        localPlayer_ = identity;
        for (auto* behaviour : identity->behaviours()) behaviour->OnStartLocalPlayer();
    }
}

void NetworkClient::OnDespawn(const DespawnMessage& message) {
    NetworkIdentity* identity = FindSpawned(message.netId);
    if (identity == nullptr) return;
    // Removed from the lookup first, so code run by RemoveObject no longer finds the object by its
    // netId.
    spawned_.erase(message.netId);
    if (localPlayer_ == identity) localPlayer_ = nullptr;
    RemoveObject(*identity);
}

void NetworkClient::OnDeltaBatch(const DeltaBatchMessage& message) {
    for (const ObjectDelta& delta : message.objects) {
        if (closing_) return;  // a change hook closed the connection
        if (!ApplyDelta(delta)) {
            return Close(MalformedMessageReason(DeltaBatchMessage::kMessageName,
                                                MessageId<DeltaBatchMessage>()));
        }
    }
}

bool NetworkClient::ApplyDelta(const ObjectDelta& delta) {
    NetworkIdentity* identity = FindSpawned(delta.netId);
    if (identity == nullptr) return true;  // despawned meanwhile
    NetworkReader reader(delta.payload);
    uint64_t behaviourMask;
    if (!reader.ReadVarUInt(behaviourMask)) return false;
    const auto& behaviours = identity->behaviours();
    // Refuses bits without a behaviour: with three, a mask of 8 leaves 8 >> 3 = 1 and fails, while
    // 5 selects the first and third. The size test avoids an undefined shift by 64.
    if (behaviours.size() < 64 && (behaviourMask >> behaviours.size()) != 0) return false;
    for (size_t i = 0; i < behaviours.size() && i < 64; ++i) {
        if ((behaviourMask & (uint64_t{1} << i)) == 0) continue;
        if (!behaviours[i]->SerializeSyncVars(reader, false)) return false;
    }
    return reader.AtEnd();
}

void NetworkClient::OnCall(const CallMessage& message) {
    NetworkIdentity* identity = FindSpawned(message.netId);
    // The object may have been despawned or never created here, so the call is dropped without
    // closing the connection.
    if (identity == nullptr) return;
    const NetworkCalls::Entry* entry = NetworkCalls::Find(message.callId);
    // Commands run on the server only, so one arriving here counts as a protocol error, as does an
    // index past the last behaviour.
    if (entry == nullptr || entry->kind == NetworkCalls::Kind::kCommand ||
        message.behaviourIndex >= identity->behaviours().size()) {
        return Close("unknown call " + std::to_string(message.callId));
    }
    if (!entry->Run(*identity->behaviours()[message.behaviourIndex], message.arguments,
                    "[Client] Call")) {
        Close("malformed arguments of " + entry->name);
    }
}

NetworkIdentity* NetworkClient::FindSpawned(uint32_t netId) const {
    auto it = spawned_.find(netId);
    return it == spawned_.end() ? nullptr : it->second;
}

void NetworkClient::ForgetIdentity(NetworkIdentity& identity) {
    spawned_.erase(identity.netId_);
    if (localPlayer_ == &identity) localPlayer_ = nullptr;
    if (identity.sceneId != 0) {
        // Another object may have taken over this sceneId since, so the entry goes only if it
        // still points to this identity.
        auto it = sceneObjects_.find(identity.sceneId);
        if (it != sceneObjects_.end() && it->second == &identity) sceneObjects_.erase(it);
    }
}

void NetworkClient::SendCall(NetworkIdentity& identity, uint32_t behaviourIndex, uint32_t callId,
                             std::span<const uint8_t> arguments) {
    Send(CallMessage{identity.netId_, behaviourIndex, callId, arguments});
}

void NetworkClient::Poll() {
    if (transport_) transport_->Poll();
    // Checked after the transport's poll, so object messages received in this same poll are held
    // first and then replayed behind the older ones.
    if (loading_ && loadingScene_.isDone()) FinishSceneLoad();
}

void NetworkClient::Flush() {
    if (!transport_ || !connection_ || closing_) return;
    double now = glue::UnscaledNow();
    // Measured from the last ping sent, answered or not: with an interval of 2 and a ping at 10.0,
    // the first flush from 12.0 on sends the next. It joins the batch flushed below.
    if (now - connection_->lastPingTime >= settings.pingInterval) {
        connection_->lastPingTime = now;
        Send(PingMessage{now});
    }
    FlushBatch();
}

void NetworkClient::FlushBatch() {
    if (!connection_ || connection_->batch().empty()) return;
    bool sent = SendInFrames(connection_->batch().span(), transport_->limits.maxMessageSize,
                             [&](std::span<const uint8_t> frame) { transport_->Send(frame); });
    // Cleared even after a failed send, and before Close, which flushes again through Disconnect
    // and would otherwise meet the same oversized message.
    connection_->ClearBatch();
    if (!sent) Close("a message exceeds the frame size limit", CloseCode::kMessageTooBig);
}

}  // namespace zoo::net
