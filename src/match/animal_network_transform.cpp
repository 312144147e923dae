#include "match/animal_network_transform.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/net_roles.h"
#include "engine/time.h"
#include "match/animal_entity.h"
#include "match/player_api.h"
#include "match/player_controller.h"

namespace zoo::match {

bool AnimalNetworkTransform::IsPureClient() const {
    return isClient() && !isServer();
}

engine::Vec3 AnimalNetworkTransform::GetTargetPosition() const {
    const engine::Vec2 at = IsPureClient() ? runPosition_ : syncPosition.get();
    engine::Vec3 p{at.x, at.y, transform().position().z};
    const PlayerController* local = PlayerController::LocalFor(netIdentity());
    const PlayerAPI* state = local != nullptr ? local->clientAPI.get() : nullptr;
    if (state != nullptr && state->team == 1) {
        p.y = -p.y;
        if (invertXAsWell) p.x = -p.x;
    }
    return p;
}

void AnimalNetworkTransform::OnStartServer() {
    // A sibling: it lives exactly as long as this component.
    unit_ = GetComponent<AnimalEntity>();
    ReadMotion();
    // Every spawn carries the values of its moment.
    sender_.Told(lastPosition_, lastVelocity_, lastTime_);
    awaitingSend_ = false;
}

void AnimalNetworkTransform::OnObserverAdded(net::NetworkConnectionToClient&) {
    // Its spawn holds the values of now, but goes out with the room's next send: a moving
    // unit's values of that send follow it, so that the newcomer runs it from there.
    if (lastVelocity_ == engine::Vec2{} || awaitingSend_) return;
    SetSyncVarDirtyBit(syncPosition.dirtyBit() | syncVelocity.dirtyBit());
    awaitingSend_ = true;
}

void AnimalNetworkTransform::OnStartClient() {
    if (!IsPureClient()) return;
    Restart();
    transform().SetPosition(GetTargetPosition());
}

void AnimalNetworkTransform::Restart() {
    receivedPosition_ = syncPosition;
    receivedVelocity_ = syncVelocity;
    runPosition_ = receivedPosition_;
}

void AnimalNetworkTransform::ReadMotion() {
    lastPosition_ = transform().position().xy();
    lastVelocity_ =
        unit_ != nullptr ? unit_->velocity() * engine::Time::timeScale() : engine::Vec2{};
    lastTime_ = engine::Time::unscaledTime();
    syncPosition = lastPosition_;
    syncVelocity = lastVelocity_;
}

void AnimalNetworkTransform::ServerUpdate() {
    // The marks are cleared where the send takes the fields: it took last frame's values.
    if (awaitingSend_ && syncVarDirtyBits() == 0) {
        awaitingSend_ = false;
        sender_.Told(lastPosition_, lastVelocity_, lastTime_);
    }
    ReadMotion();
    if (!awaitingSend_ && sender_.Due(lastPosition_, lastVelocity_, lastTime_)) {
        SetSyncVarDirtyBit(syncPosition.dirtyBit() | syncVelocity.dirtyBit());
        awaitingSend_ = true;
    }
}

void AnimalNetworkTransform::Update() {
    if (isServer()) return ServerUpdate();
    if (!IsPureClient()) return;
    if (!(syncPosition.get() == receivedPosition_) || !(syncVelocity.get() == receivedVelocity_)) {
        Restart();
    } else {
        runPosition_ += receivedVelocity_ * engine::Time::unscaledDeltaTime();
    }
    const engine::Vec3 p = transform().position();
    const float f = std::clamp(engine::Time::deltaTime() * interpolationSpeed, 0.0f, 1.0f);
    transform().SetPosition(p + (GetTargetPosition() - p) * f);
}

}  // namespace zoo::match
