#pragma once

#include <string>
#include <vector>

#include "engine/vec.h"
#include "match/animal_entity.h"

namespace zoo::match {

/// A stationary unit that gives every unit of its team 1 power and, when a dragon joins the
/// team, puts strong milk around itself.
class HolyCowEntity : public AnimalEntity {
  public:
    std::vector<engine::Vec2Int> milkSpawnCoordinates;
    std::string milkPrefab;

    void Move() override {}
    void Setup(int32_t id, int32_t power, float speed, int32_t team) override;
    void OnDeath() override;
    void OnDragonSpawned(int32_t level) override;
};

}  // namespace zoo::match
