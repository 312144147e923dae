/*
 * Keeps a milk's power gain, its place in the scene's battle field and the clients' gain label in
 * step: Setup registers and announces it, a pickup raises the unit's power before the base class
 * handles the use, and death or destruction takes it out of the field.
 */
#include "match/milk.h"

#include "engine/game_object.h"
#include "match/animal_entity.h"
#include "match/battle_field.h"

namespace zoo::match {

namespace {
constexpr const char* kBuffRpc = "Milk.OnBuffCountChange";
}  // namespace

void Milk::RegisterNetworkCalls() {
    Consumeable::RegisterNetworkCalls();
    RegisterClientRpc<&Milk::ClientBuffCountChange>(kBuffRpc);
}

void Milk::Setup(int32_t newTeam, int32_t newCount) {
    team = newTeam;
    count = newCount;
    OnMilkCountChange(newCount);
    // Pickups add currBuffAmount, so OverrideBuff can change the gain while healthBuffAmount keeps
    // the starting value.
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
    // A repeated call ends here, before it reaches RemoveMilk.
    if (isDead) return;
    if (BattleField* bf = BattleField::GetForScene(gameObject().scene())) bf->RemoveMilk(this);
    DestroyOnNetwork();
}

void Milk::OnDestroy() {
    // A pickup destroyed by other means still leaves the field's per-cell count.
    if (BattleField* bf = BattleField::GetForScene(gameObject().scene())) bf->RemoveMilk(this);
}

void Milk::OverrideBuff(int32_t newHealth) {
    currBuffAmount = newHealth;
    OnBuffCountChange(newHealth);
}

void Milk::OnBuffCountChange(int32_t newAmount) {
    // Before the network spawn nothing is sent, though currBuffAmount already holds the new gain.
    if (IsSpawnedOnServer()) SendRpc(kBuffRpc, newAmount);
}

void Milk::ClientBuffCountChange(int32_t newAmount) {
    if (BoardText* label = powerText.get()) label->SetText(std::to_string(newAmount));
}

}  // namespace zoo::match
