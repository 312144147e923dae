/*
 * Runs team pickups on the server and mirrors their remaining uses and gain to the clients. A
 * trigger contact that passes the checks is recorded and handed to the virtual
 * OnConsumeablePickUp, where Milk adds its gain before the base class takes one use off. The last
 * use goes through OnDeath to DestroyOnNetwork, which sets isDead and so closes the pickup to
 * further contacts. Count and gain changes reach the clients as calls, sent only while the object
 * is spawned.
 */
#include "match/milk_pickup.h"

#include "engine/collider_2d.h"
#include "engine/game_object.h"
#include "engine/net_roles.h"
#include "match/animal_entity.h"
#include "match/battle_field.h"
#include "net/network_identity.h"
#include "net/network_server.h"

namespace zoo::match {

namespace {
constexpr const char* kCountRpc = "Consumeable.OnMilkCountChange";
constexpr const char* kBuffRpc = "Milk.OnBuffCountChange";
}  // namespace

void Consumeable::RegisterNetworkCalls() {
    RegisterClientRpc<&Consumeable::ClientMilkCountChange>(kCountRpc);
}

void Milk::RegisterNetworkCalls() {
    Consumeable::RegisterNetworkCalls();
    RegisterClientRpc<&Milk::ClientBuffCountChange>(kBuffRpc);
}

bool Consumeable::IsSpawnedOnServer() const {
    // A netId of 0 means the object is not spawned yet, so a Setup made before the spawn stores
    // its values without sending them.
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
    if (unit == nullptr || unit->isDead || unit->team != team || HasTaken(unit)) return;
    // Recorded before the effect runs, so a unit that leaves and re-enters the trigger is turned
    // away by HasTaken.
    animals.emplace_back(unit);
    OnConsumeablePickUp(*unit);
}

void Consumeable::OnConsumeablePickUp(AnimalEntity&) {
    // With count 2, the first unit leaves 1 and the clients are told; the second leaves 0 and ends
    // the pickup.
    count -= 1;
    if (count < 1) {
        OnDeath();
    } else {
        OnMilkCountChange(count);
    }
}

void Consumeable::DestroyOnNetwork() {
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
    // The count can only be raised here: with 3 uses left, a call with 2 changes nothing.
    if (newCount <= count) return;
    count = newCount;
    OnMilkCountChange(newCount);
}

void Consumeable::OnMilkCountChange(int32_t newCount) {
    if (IsSpawnedOnServer()) SendRpc(kCountRpc, newCount);
}

void Consumeable::ClientMilkCountChange(int32_t newCount) {
    // The badge shows only for two or more uses; at 1 its parent is hidden although the text
    // becomes "X1".
    if (multiplierParent) multiplierParent->SetActive(newCount > 1);
    multiplierText = "X" + std::to_string(newCount);
}

void Milk::Setup(int32_t newTeam, int32_t newCount) {
    team = newTeam;
    count = newCount;
    OnMilkCountChange(newCount);
    currBuffAmount = healthBuffAmount;
    if (BattleField* bf = BattleField::GetForScene(gameObject().scene())) bf->AddMilk(this);
    OnBuffCountChange(healthBuffAmount);
}

void Milk::OnConsumeablePickUp(AnimalEntity& other) {
    other.power = other.power + currBuffAmount;
    other.milkBuffCount = other.milkBuffCount + 1;
    Consumeable::OnConsumeablePickUp(other);
}

void Milk::OnDeath() {
    // Tested here as well as in DestroyOnNetwork, whose check comes too late to stop a second
    // RemoveMilk. The flag must not be set here, or DestroyOnNetwork would return without
    // destroying the object.
    if (isDead) return;
    if (BattleField* bf = BattleField::GetForScene(gameObject().scene())) bf->RemoveMilk(this);
    DestroyOnNetwork();
}

void Milk::OverrideBuff(int32_t newHealth) {
    currBuffAmount = newHealth;
    OnBuffCountChange(newHealth);
}

void Milk::OnBuffCountChange(int32_t newAmount) {
    if (IsSpawnedOnServer()) SendRpc(kBuffRpc, newAmount);
}

void Milk::ClientBuffCountChange(int32_t newAmount) {
    powerText = std::to_string(newAmount);
}

}  // namespace zoo::match
