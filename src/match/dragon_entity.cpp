/*
 * Registers the unit with the battle field at setup, takes it off at death, and picks the rule for
 * a fight by opponent: capybara first, then the configured sheep, then the base behaviour.
 */
#include "match/dragon_entity.h"

#include <cmath>

#include "engine/net_roles.h"
#include "match/battle_field.h"
#include "match/capybara_entity.h"

namespace zoo::match {

void ResolveSheepDragon(AnimalEntity& sheep, AnimalEntity& dragon) {
    const int32_t sheepPower = sheep.power;
    const int32_t dragonPower = dragon.power;
    // The halving rounds down: sheep power 5 against dragon power 3 costs the dragon 2 and the
    // sheep 6.
    dragon.OnTakeDamage(static_cast<int32_t>(std::floor(0.5 * sheepPower)));
    sheep.OnTakeDamage(2 * dragonPower);
}

void DragonEntity::Setup(int32_t id, int32_t newPower, float newSpeed, int32_t newTeam) {
    if (!engine::ServerOnlyGuard::Check("void DragonEntity::Setup(int, int, float, int)")) return;
    team = newTeam;
    if (BattleField* field = SceneBattleField()) field->AddDragon(this);
    AnimalEntity::Setup(id, newPower, newSpeed, newTeam);
}

void DragonEntity::OnDeath() {
    // A unit already marked dead skips the removal.
    if (!isDead && engine::NetRoles::IsServerActive()) {
        if (BattleField* field = SceneBattleField()) field->RemoveDragon(this);
    }
    AnimalEntity::OnDeath();
}

void DragonEntity::OnEncounterEnemy(AnimalEntity& enemy) {
    if (!engine::ServerOnlyGuard::Check("void DragonEntity::OnEncounterEnemy(AnimalEntity)"))
        return;
    // Team 1 leaves the fight to its opponent's handler, so a pair is not resolved twice.
    if (team != 0) return;
    if (dynamic_cast<CapybaraEntity*>(&enemy) != nullptr) {
        ResolveCapybaraDragon(enemy, *this);
        return;
    }
    // A sheepData of 0 means no sheep matchup is configured.
    if (sheepData != 0 && enemy.animalId == sheepData) {
        ResolveSheepDragon(enemy, *this);
        return;
    }
    AnimalEntity::OnEncounterEnemy(enemy);
}

}  // namespace zoo::match
