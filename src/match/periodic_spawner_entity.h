#pragma once

#include <cstdint>
#include <string>

#include "engine/object.h"
#include "match/animal_entity.h"

namespace zoo::match {

/// A stationary unit that releases a unit every `spawnInterval` while it lives; a dragon
/// joining its team advances the timer and may release the owed units in a quick burst.
class PeriodicSpawnerEntity : public AnimalEntity {
  public:
    float spawnInterval = 5.0f;
    std::string spawnPrefab;
    /// Catalog id giving the released unit's power and speed; 0: released units are not set up.
    int32_t spawnData = 0;
    engine::Ref<engine::GameObject> loadingBarParent;
    engine::Ref<engine::GameObject> loadingBarPivot;
    float baseTimerReduction = 0.0f;
    float TimerReductionInterval = 0.0f;
    float multipleSpawnInterval = 0.0f;
    double timer = 0.0;
    bool MultipleHatches = false;
    double currentSpawnTimer = 0.0;

    void Awake() override;
    void OnDeployed() override;
    void Move() override {}
    void OnDragonSpawned(int32_t level) override;
    void Update() override;
    void OnDeath() override;

    void SpawnUnit();
    /// Server-to-all-clients call: the bar's progress.
    void OnLoadingBarChanged(float newAmount);

    static void RegisterNetworkCalls();

  private:
    void ClientLoadingBar(float newAmount);
};

}  // namespace zoo::match
