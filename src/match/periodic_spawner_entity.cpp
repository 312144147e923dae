/*
 * Releases units on a server-side timer and shows the progress as a bar that clients animate
 * themselves. Update adds frame time to `timer` and, in normal running, releases one unit per full
 * interval; OnDragonSpawned pushes the timer ahead and can switch to a burst that pays off the
 * owed intervals one by one. The server sends a fill and a growth rate through barSent_, and each
 * client runs them forward in barShown_ between calls.
 */
#include "match/periodic_spawner_entity.h"

#include "engine/game_object.h"
#include "engine/net_roles.h"
#include "engine/time.h"
#include "net/network_connection.h"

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
    const double dt = engine::Time::deltaTime();
    if (barShown_.running()) SetBarScale(loadingBarPivot, barShown_.Advance(dt));
    if (!ServerStepActive()) {
        // The timer stands still while the server step is off, so the bar is reported at its
        // present fill.
        if (barSent_.Held(timer / spawnInterval) && IsSpawnedOnServer())
            OnLoadingBarChanged(barSent_.fill(), barSent_.rate());
        return;
    }
    timer += dt;
    if (!MultipleHatches) {
        if (IntervalReached(timer, spawnInterval)) {
            // Subtracting keeps the overshoot: 5.02 with an interval of 5 leaves 0.02 for the next
            // unit, where a reset to zero would make the releases drift late.
            timer -= spawnInterval;
            SpawnUnit();
        }
        ReportLoadingBar(timer / spawnInterval, 1.0 / spawnInterval, dt);
        return;
    }
    currentSpawnTimer += dt;
    if (currentSpawnTimer > multipleSpawnInterval) {
        SpawnUnit();
        timer -= spawnInterval;
        // Each burst release pays one interval. At interval 5, a timer pushed to 11 drops to about
        // 6 and the burst goes on; the next release leaves about 1 and ends it.
        if (!IntervalReached(timer, spawnInterval)) MultipleHatches = false;
        currentSpawnTimer = 0.0;
    }
}

void PeriodicSpawnerEntity::OnDragonSpawned(int32_t level) {
    timer += baseTimerReduction + TimerReductionInterval * static_cast<float>(level);
    if (timer > spawnInterval) {
        MultipleHatches = true;
        ReportLoadingBar(0.0, 0.0, 0.0);  // the bar holds empty through the burst
        // Starts the burst timer at its limit, so the first owed unit comes on the next server
        // step instead of one burst interval later.
        currentSpawnTimer = multipleSpawnInterval;
    } else {
        ReportLoadingBar(timer / spawnInterval, ServerStepActive() ? 1.0 / spawnInterval : 0.0,
                         0.0);
    }
}

void PeriodicSpawnerEntity::SpawnUnit() {
    // Without a prefab nothing is released, but the callers still take the interval off the timer.
    if (spawnPrefab.empty()) return;
    engine::GameObject* copy =
        PlaceInRoom(spawnPrefab, transform().position(), transform().rotation());
    if (copy == nullptr) return;
    if (const AnimalData* entry = CatalogEntry(spawnData)) {
        if (auto* unit = copy->GetComponent<AnimalEntity>())
            unit->Setup(unit->animalId, entry->power, entry->speed, team);
    }
    // The network spawn comes after Setup, so the unit already has its team, power and speed by
    // then.
    SpawnWithoutOwner(*copy);
}

void PeriodicSpawnerEntity::ReportLoadingBar(double fill, double rate, double dt) {
    if (barSent_.Changed(fill, rate, dt) && IsSpawnedOnServer())
        OnLoadingBarChanged(barSent_.fill(), barSent_.rate());
}

void PeriodicSpawnerEntity::OnLoadingBarChanged(float newAmount, float fillRate) {
    if (IsSpawnedOnServer()) SendRpc(kBarRpc, newAmount, fillRate);
}

void PeriodicSpawnerEntity::OnObserverAdded(net::NetworkConnectionToClient& conn) {
    // An observer who joins later missed the earlier calls, so it alone is sent the last report,
    // if there was one.
    if (barSent_.told()) SendTargetRpc(&conn, kBarRpc, barSent_.fill(), barSent_.rate());
}

void PeriodicSpawnerEntity::ClientLoadingBar(float newAmount, float fillRate) {
    barShown_.Set(newAmount, fillRate);
    // Drawn at once, because Update redraws the bar only while barShown_ is running.
    SetBarScale(loadingBarPivot, newAmount);
}

}  // namespace zoo::match
