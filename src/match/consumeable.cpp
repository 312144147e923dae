/*
 * Hands out a limited number of uses to units that touch the pickup. Setup stores the team and
 * count, the trigger filters contacts and records the taker, and OnConsumeablePickUp spends one
 * use, then either sends the new count or destroys the object. Count messages go out only while
 * the pickup is spawned on the server.
 */
#include "match/consumeable.h"

#include "engine/collider_2d.h"
#include "engine/game_object.h"
#include "engine/net_roles.h"
#include "match/animal_entity.h"
#include "net/network_identity.h"
#include "net/network_server.h"

namespace zoo::match {

namespace {
constexpr const char* kCountRpc = "Consumeable.OnMilkCountChange";
}  // namespace

void Consumeable::RegisterNetworkCalls() {
    RegisterClientRpc<&Consumeable::ClientMilkCountChange>(kCountRpc);
}

bool Consumeable::IsSpawnedOnServer() const {
    const net::NetworkIdentity* identity = netIdentity();
    return identity != nullptr && identity->server() != nullptr && identity->netId() != 0 &&
           !gameObject().IsDestroying();
}

bool Consumeable::HasTaken(const AnimalEntity* unit) const {
    for (const auto& r : animals)
        if (r.SameTarget(unit)) return true;
    return false;
}

void Consumeable::Setup(int32_t newTeam, int32_t newCount) {
    team = newTeam;
    count = newCount;
    OnMilkCountChange(newCount);
}

void Consumeable::OnTriggerEnter2D(engine::Collider2D& other) {
    if (!engine::NetRoles::IsServerActive() || isDead) return;
    AnimalEntity* unit = other.gameObject().GetComponent<AnimalEntity>();
    if (unit == nullptr || unit->IsDead() || unit->PlayStopped() || unit->team != team ||
        HasTaken(unit))
        return;
    // The unit is recorded before the use is spent, so leaving and re-entering the trigger can't
    // take a second one.
    animals.emplace_back(unit);
    OnConsumeablePickUp(*unit);
}

void Consumeable::OnConsumeablePickUp(AnimalEntity&) {
    count -= 1;
    // From 2 uses the count falls to 1 and is sent; from 1 it falls to 0 and the pickup goes
    // without a message.
    if (count < 1) {
        OnDeath();
    } else {
        OnMilkCountChange(count);
    }
}

void Consumeable::DestroyOnNetwork() {
    // The flag is set before either destroy call, so a second call returns here.
    if (isDead) return;
    isDead = true;
    net::NetworkServer* server = net::NetworkServer::active();
    if (server != nullptr && IsSpawnedOnServer()) {
        server->Destroy(gameObject());
    } else {
        engine::Destroy(&gameObject());
    }
}

void Consumeable::OnDeath() {
    DestroyOnNetwork();
}

void Consumeable::ChangeCount(int32_t newCount) {
    // The count can only be raised: with 3 left, 2 is ignored and 4 is taken. Earlier takers stay
    // excluded.
    if (newCount <= count) return;
    count = newCount;
    OnMilkCountChange(newCount);
}

void Consumeable::OnMilkCountChange(int32_t newCount) {
    if (IsSpawnedOnServer()) SendRpc(kCountRpc, newCount);
}

void Consumeable::ClientMilkCountChange(int32_t newCount) {
    // The badge shows from two uses up, so a single-use pickup has none.
    if (multiplierParent) multiplierParent->SetActive(newCount > 1);
    if (BoardText* label = multiplierText.get()) label->SetText("X" + std::to_string(newCount));
}

}  // namespace zoo::match
