#pragma once

#include <cstdint>

#include "match/animal_entity.h"

namespace zoo::match {

/// A walking unit that announces itself to its team on arrival (sheep run faster, capybaras
/// feed, eggs hatch, spawners advance, cows place milk, bulls gain a ram) and has its own
/// matchups against capybaras and the top sheep.
class DragonEntity : public AnimalEntity {
  public:
    /// Catalog id of the sheep tier this dragon has a matchup with.
    int32_t sheepData = 0;

    void Setup(int32_t id, int32_t power, float speed, int32_t team) override;
    void OnDeath() override;
    void OnEncounterEnemy(AnimalEntity& enemy) override;
};

/// The top sheep-dragon matchup, resolved by whichever of the two is on team 0: the dragon
/// takes floor(0.5 x the sheep's power), then the sheep 2 x the dragon's, both from the powers
/// before the fight.
void ResolveSheepDragon(AnimalEntity& sheep, AnimalEntity& dragon);

}  // namespace zoo::match
