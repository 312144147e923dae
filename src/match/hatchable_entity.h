#pragma once

#include <cstdint>
#include <string>

#include "engine/object.h"
#include "match/animal_entity.h"
#include "match/bar_fill.h"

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

    // Server-to-all-clients calls. The progress carries how fast it grows per second from
    // there; the clients run it.
    void OnHatchingProgressUpdate(float newAmount, float fillRate);
    void TurnOffLoadingBar();
    void RpcSpawnPoof();

    void OnObserverAdded(net::NetworkConnectionToClient& conn) override;

    static void RegisterNetworkCalls();

  private:
    void ClientProgress(float newAmount, float fillRate);
    /// Tells the clients where the progress stops following the last start they got.
    void HoldProgress();

    BarFillSender barSent_;
    BarFillRunner barShown_;
    void ClientTurnOffBar();
    void ClientSpawnPoof();
};

}  // namespace zoo::match
