#pragma once

#include <cstdint>

#include "match/animal_entity.h"
#include "match/catalog_ids.h"

namespace zoo::match {

/// A walking unit that sweeps across the lanes (the calf), absorbs one hit after a dragon
/// joins its team, jumps once at its second tier and, at its top tier, pushes every moving
/// enemy one lane aside when it enters the field.
class BullEntity : public AnimalEntity {
  public:
    /// The catalog id of the only bull that changes lanes.
    static constexpr int32_t kLaneBullId = ids::kCalf;
    /// Seconds between the end of one lane change and the start of the next.
    static constexpr float kLaneChangeInterval = 1.0f;
    /// How far past an outer column's centre a lane may still lie (float slack).
    static constexpr float kLaneEdgeTolerance = 0.01f;

    int32_t laneDirection = 1;
    double laneTimer = 0.0;
    bool hasSetInitialDirection = false;
    float laneChangeSpeed = 2.0f;
    double currLaneSpeed = 0.0;
    float targetLaneXPos = 0.0f;
    float currLaneXPos = 0.0f;
    bool isChangingLane = false;
    int32_t ramCount = 0;
    /// Catalog id of the bull tier that gets a jump.
    int32_t levelTwoBull = 0;

    void Setup(int32_t id, int32_t power, float speed, int32_t team) override;
    void OnDragonSpawned(int32_t level) override;
    void OnTakeDamage(int32_t hp) override;
    using AnimalEntity::OnTakeDamage;
    void OnStartServer() override;
    void Update() override;

    void BulldozerStampede();
    void ChangeLane(int32_t direction);

  private:
    bool isSetUp_ = false;
    bool stampedePending_ = false;
};

}  // namespace zoo::match
