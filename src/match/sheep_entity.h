#pragma once

#include <cstdint>

#include "match/animal_entity.h"

namespace zoo::match {

/// A walking unit that runs faster while its team has a dragon; its top tier has a matchup
/// with dragons.
class SheepEntity : public AnimalEntity {
  public:
    /// Catalog id of this sheep's tier that has the matchup with dragons.
    int32_t levelThreeSheep = 0;
    float speedIncrease = 1.5f;
    float ogSpd = 0.0f;

    void Setup(int32_t id, int32_t power, float speed, int32_t team) override;
    void OnDragonLevelUpdate(int32_t newLevel) override;
    void OnEncounterEnemy(AnimalEntity& enemy) override;
};

}  // namespace zoo::match
