#pragma once

#include <cstdint>
#include <string>

#include "engine/object.h"
#include "match/animal_entity.h"

namespace zoo::match {

/// The egg: a stationary unit that counts down its hatching time (or hatches at once when a
/// dragon joins its team), releases its results and dies.
class HatchableEntity : public AnimalEntity {
  public:
    int32_t baseHealth = 1;
    float hatchDuration = 5.0f;
    std::string resultPrefab;
    int32_t resultAnimalId = 0;
    int32_t spawnCount = 1;
    float spawnInterval = 0.5f;
    engine::Ref<engine::GameObject> loadingBarPivot;
    engine::Ref<engine::GameObject> loadingBarParent;
    double timer = 0.0;
    bool isHatching = false;
    int32_t spawnedCount = 0;
    double spawnTimer = 0.0;
    std::string poofPrefab;

    void Awake() override;
    void Start() override;
    void OnDeployed() override;
    void Move() override {}
    void Setup(int32_t id, int32_t power, float speed, int32_t team) override;
    void OnDragonSpawned(int32_t level) override;
    void OnDeath() override;
    void Update() override;

    void SpawnResult();

    // Server-to-all-clients calls.
    void OnHatchingProgressUpdate(float newAmount);
    void TurnOffLoadingBar();
    void RpcSpawnPoof();

    static void RegisterNetworkCalls();

  private:
    void ClientProgress(float newAmount);
    void ClientTurnOffBar();
    void ClientSpawnPoof();
};

}  // namespace zoo::match
