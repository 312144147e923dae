/*
 * Copies a unit's position on the server into syncPosition and lets clients that are not also the
 * server ease their own object toward it.
 */
#include "match/animal_network_transform.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/net_roles.h"
#include "engine/time.h"
#include "match/player_api.h"
#include "match/player_controller.h"

namespace zoo::match {

bool AnimalNetworkTransform::IsPureClient() const {
    return isClient() && !isServer();
}

engine::Vec3 AnimalNetworkTransform::GetTargetPosition() const {
    engine::Vec3 p{syncPosition->x, syncPosition->y, transform().position().z};
    const PlayerController* local = PlayerController::LocalFor(netIdentity());
    const PlayerAPI* state = local != nullptr ? local->clientAPI.get() : nullptr;
    // Team 1 sees (2, 3) at (-2, -3), or at (2, -3) when invertXAsWell is off.
    if (state != nullptr && state->team == 1) {
        p.y = -p.y;
        if (invertXAsWell) p.x = -p.x;
    }
    return p;
}

void AnimalNetworkTransform::OnStartServer() {
    syncPosition = transform().position().xy();
}

void AnimalNetworkTransform::OnStartClient() {
    if (IsPureClient()) transform().SetPosition(GetTargetPosition());
}

void AnimalNetworkTransform::Update() {
    if (isServer()) {
        // Set only marks the field when a component really changed, so standing units send nothing.
        syncPosition = transform().position().xy();
        // A host stops here too: a turned position set on its transform would be sent out as the
        // server's next frame.
        return;
    }
    if (!IsPureClient()) return;
    const engine::Vec3 p = transform().position();
    // A 0.02 s frame at speed 15 covers 0.3 of the gap; the clamp keeps a slow frame from
    // overshooting.
    const float f = std::clamp(engine::Time::deltaTime() * interpolationSpeed, 0.0f, 1.0f);
    transform().SetPosition(p + (GetTargetPosition() - p) * f);
}

}  // namespace zoo::match
