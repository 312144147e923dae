#include "match/periodic_spawner_entity.h"

#include "engine/game_object.h"
#include "engine/net_roles.h"
#include "engine/time.h"

namespace zoo::match {

namespace {
constexpr const char* kBarRpc = "PeriodicSpawnerEntity.OnLoadingBarChanged";
}  // namespace

void PeriodicSpawnerEntity::RegisterNetworkCalls() {
    RegisterClientRpc<&PeriodicSpawnerEntity::ClientLoadingBar>(kBarRpc, kNewestOnly);
}

void PeriodicSpawnerEntity::Awake() {
    AnimalEntity::Awake();
    if (loadingBarParent) loadingBarParent->SetActive(false);
    MultipleHatches = false;
}

void PeriodicSpawnerEntity::OnDeployed() {
    AnimalEntity::OnDeployed();
    if (loadingBarParent) loadingBarParent->SetActive(true);
}

void PeriodicSpawnerEntity::OnDeath() {
    if (loadingBarParent) loadingBarParent->SetActive(false);
    AnimalEntity::OnDeath();
}

void PeriodicSpawnerEntity::Update() {
    AnimalEntity::Update();
    if (!ServerStepActive()) return;
    const double dt = engine::Time::deltaTime();
    timer += dt;
    if (!MultipleHatches) {
        if (IntervalReached(timer, spawnInterval)) {
            timer -= spawnInterval;
            SpawnUnit();
        }
        OnLoadingBarChanged(static_cast<float>(timer / spawnInterval));
        return;
    }
    currentSpawnTimer += dt;
    if (currentSpawnTimer > multipleSpawnInterval) {
        SpawnUnit();
        timer -= spawnInterval;
        if (!IntervalReached(timer, spawnInterval)) MultipleHatches = false;
        currentSpawnTimer = 0.0;
    }
}

void PeriodicSpawnerEntity::OnDragonSpawned(int32_t level) {
    timer += baseTimerReduction + TimerReductionInterval * static_cast<float>(level);
    if (timer > spawnInterval) {
        MultipleHatches = true;
        OnLoadingBarChanged(0.0f);
        currentSpawnTimer = multipleSpawnInterval;
    } else {
        OnLoadingBarChanged(static_cast<float>(timer / spawnInterval));
    }
}

void PeriodicSpawnerEntity::SpawnUnit() {
    if (spawnPrefab.empty()) return;
    engine::GameObject* copy =
        PlaceInRoom(spawnPrefab, transform().position(), transform().rotation());
    if (copy == nullptr) return;
    if (const AnimalData* entry = CatalogEntry(spawnData)) {
        if (auto* unit = copy->GetComponent<AnimalEntity>())
            unit->Setup(unit->animalId, entry->power, entry->speed, team);
    }
    SpawnWithoutOwner(*copy);
}

void PeriodicSpawnerEntity::OnLoadingBarChanged(float newAmount) {
    if (IsSpawnedOnServer()) SendRpc(kBarRpc, newAmount);
}

void PeriodicSpawnerEntity::ClientLoadingBar(float newAmount) {
    SetBarScale(loadingBarPivot, newAmount);
}

}  // namespace zoo::match
