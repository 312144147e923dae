#pragma once

#include <cstdint>
#include <string>

#include "engine/object.h"
#include "match/animal_entity.h"
#include "match/bar_fill.h"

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
    /// Server-to-all-clients call: the bar's fill and how fast it grows per second from there;
    /// the clients run it.
    void OnLoadingBarChanged(float newAmount, float fillRate);
    void OnObserverAdded(net::NetworkConnectionToClient& conn) override;

    static void RegisterNetworkCalls();

  private:
    void ClientLoadingBar(float newAmount, float fillRate);
    /// Tells the clients where the fill stops following the last start they got.
    void ReportLoadingBar(double fill, double rate, double dt);

    BarFillSender barSent_;
    BarFillRunner barShown_;
};

}  // namespace zoo::match
