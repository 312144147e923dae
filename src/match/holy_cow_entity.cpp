/*
 * Keeps the battlefield's register of this unit in step with its life on the server, and hands a
 * dragon's arrival to the milk placement shared with the cow.
 */
#include "match/holy_cow_entity.h"

#include "engine/net_roles.h"
#include "match/battle_field.h"
#include "match/cow_entity.h"

namespace zoo::match {

void HolyCowEntity::Setup(int32_t id, int32_t newPower, float newSpeed, int32_t newTeam) {
    AnimalEntity::Setup(id, newPower, newSpeed, newTeam);
    if (!engine::NetRoles::IsServerActive()) return;
    if (BattleField* field = SceneBattleField()) field->RegisterHolyCow(this);
}

void HolyCowEntity::OnDeath() {
    // Checked before the base call, so a repeated death does not deregister twice.
    if (!isDead && engine::NetRoles::IsServerActive()) {
        if (BattleField* field = SceneBattleField()) field->DeRegisterHolyCow(this);
    }
    AnimalEntity::OnDeath();
}

void HolyCowEntity::OnDragonSpawned(int32_t level) {
    PlaceDragonMilk(*this, milkSpawnCoordinates, milkPrefab, level, true);
}

}  // namespace zoo::match
