/*
 * Keeps the set-up speed aside as the base for the dragon speed boost, and picks on the server
 * which combat rule an encounter uses.
 */
#include "match/sheep_entity.h"

#include "engine/net_roles.h"
#include "match/dragon_entity.h"

namespace zoo::match {

void SheepEntity::Setup(int32_t id, int32_t newPower, float newSpeed, int32_t newTeam) {
    ogSpd = newSpeed;
    AnimalEntity::Setup(id, newPower, newSpeed, newTeam);
}

void SheepEntity::OnDragonLevelUpdate(int32_t newLevel) {
    // Computed from the base rather than the current speed, so repeated updates don't compound:
    // with 2.0 and the default factor 1.5, levels 0 and 1 both give 3.0, and -1 restores 2.0.
    speed = newLevel >= 0 ? ogSpd * speedIncrease : ogSpd;
}

void SheepEntity::OnEncounterEnemy(AnimalEntity& enemy) {
    if (!engine::ServerOnlyGuard::Check("void SheepEntity::OnEncounterEnemy(AnimalEntity)")) return;
    if (team != 0) return;
    // A levelThreeSheep of 0 means no tier is configured and switches the dragon matchup off, even
    // for a sheep whose animalId is 0.
    if (levelThreeSheep != 0 && animalId == levelThreeSheep &&
        dynamic_cast<DragonEntity*>(&enemy) != nullptr) {
        ResolveSheepDragon(*this, enemy);
        return;
    }
    AnimalEntity::OnEncounterEnemy(enemy);
}

}  // namespace zoo::match
