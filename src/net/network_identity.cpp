/*
 * Links a networked object to the server or client that holds it. Room and field changes are
 * forwarded to queues on the server, and are dropped while `server_` is null. `CollectBehaviours`
 * caches the object's components, and destruction notifies the holders before the links are
 * cleared.
 */
#include "net/network_identity.h"

#include "net/engine_glue.h"
#include "net/network_behaviour.h"
#include "net/network_client.h"
#include "net/network_match.h"
#include "net/network_server.h"

namespace zoo::net {

std::string NetworkIdentity::templateName() const {
    return glue::TemplateName(gameObject());
}

std::optional<engine::Guid> NetworkIdentity::roomId() const {
    // The cached pointer is null until `CollectBehaviours` runs and again after a reset, so the
    // component is looked up then.
    const NetworkMatch* match = match_ != nullptr ? match_ : glue::GetMatch(gameObject());
    // An empty id counts as no room, just like a missing component.
    if (match == nullptr || match->matchId == engine::Guid{}) return std::nullopt;
    return match->matchId.get();
}

NetworkIdentity::Observer* NetworkIdentity::FindObserver(
    const NetworkConnectionToClient* connection) {
    for (auto& observer : observers_) {
        if (observer.connection == connection) return &observer;
    }
    return nullptr;
}

const NetworkIdentity::Observer* NetworkIdentity::FindObserver(
    const NetworkConnectionToClient* connection) const {
    // The cast is sound because the non-const overload modifies nothing.
    return const_cast<NetworkIdentity*>(this)->FindObserver(connection);
}

void NetworkIdentity::RoomChanged() {
    if (server_ != nullptr) server_->QueueRoomChange(*this);
}

void NetworkIdentity::FieldsChanged() {
    if (server_ != nullptr) server_->QueueDirty(*this);
}

void NetworkMatch::RoomChanged() {
    // An object without an identity has no server to tell, so its room change ends here.
    if (auto* identity = glue::GetIdentity(gameObject())) identity->RoomChanged();
}

void NetworkIdentity::CollectBehaviours() {
    match_ = glue::GetMatch(gameObject());
    behaviours_ = glue::GetBehaviours(gameObject());
    for (size_t i = 0; i < behaviours_.size(); ++i) {
        // The index equals the list position: the third behaviour gets 2, which is bit 2 in
        // `PendingDelta::behaviours`.
        behaviours_[i]->behaviourIndex = static_cast<uint32_t>(i);
    }
}

// `behaviours_`, `sceneId` and `callSeq_` keep their values.
void NetworkIdentity::ResetNetworkState() {
    netId_ = 0;
    server_ = nullptr;
    client_ = nullptr;
    owner_ = nullptr;
    isOwned_ = false;
    isLocalPlayer_ = false;
    observers_.clear();
    lastRoom_.reset();
    room_ = nullptr;
    match_ = nullptr;
    dirtyQueued_ = false;
    roomChangeQueued_ = false;
    callsQueued_ = false;
}

void NetworkIdentity::AssignSceneIds(engine::Scene& scene) {
    glue::AssignSceneIds(scene);
}

void NetworkIdentity::OnDestroy() {
    // Destroyed by game code without going through the server: still tell the observers.
    if (server_ != nullptr) {
        server_->UnSpawn(gameObject());
    }
    if (client_ != nullptr) client_->ForgetIdentity(*this);
    // Must come last, since it nulls the `server_` and `client_` pointers used above.
    ResetNetworkState();
}

}  // namespace zoo::net
