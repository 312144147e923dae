/*
 * Runs an egg from placement to death: the server counts down, releases the results one by one and
 * then kills the egg, while the clients only draw the progress bar. Update drives the countdown,
 * and a dragon's arrival can cut it short by setting the same hatching flag. The bar is not sent
 * every frame: the server sends a fill and a growth rate, and each client advances it from there
 * until the next message.
 */
#include "match/hatchable_entity.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/net_roles.h"
#include "engine/templates.h"
#include "engine/time.h"
#include "match/battle_field.h"
#include "net/network_connection.h"

namespace zoo::match {

namespace {
constexpr const char* kProgressRpc = "HatchableEntity.OnHatchingProgressUpdate";
constexpr const char* kBarOffRpc = "HatchableEntity.TurnOffLoadingBar";
constexpr const char* kPoofRpc = "HatchableEntity.RpcSpawnPoof";
}  // namespace

void HatchableEntity::RegisterNetworkCalls() {
    // Each progress message carries both the fill and the rate, so an older one is worthless once
    // a newer one exists.
    RegisterClientRpc<&HatchableEntity::ClientProgress>(kProgressRpc, kNewestOnly);
    RegisterClientRpc<&HatchableEntity::ClientTurnOffBar>(kBarOffRpc);
    RegisterClientRpc<&HatchableEntity::ClientSpawnPoof>(kPoofRpc);
}

void HatchableEntity::Awake() {
    AnimalEntity::Awake();
    if (loadingBarParent) loadingBarParent->SetActive(false);
}

void HatchableEntity::Start() {
    AnimalEntity::Start();
    if (isClient() && !isServer()) SetBarScale(loadingBarPivot, 0.0f);
}

void HatchableEntity::OnDeployed() {
    AnimalEntity::OnDeployed();
    if (loadingBarParent) loadingBarParent->SetActive(true);
}

void HatchableEntity::Setup(int32_t id, int32_t newPower, float, int32_t newTeam) {
    if (!engine::ServerOnlyGuard::Check("void HatchableEntity::Setup(int, int, float, int)"))
        return;
    const AnimalData* entry = CatalogEntry(id);
    // The egg's power is its base health plus whatever the given power has above the catalogue's.
    // With base health 1, catalogue power 2 and given power 5 it is 1 + 3 = 4; a given power below
    // the catalogue's adds nothing.
    const int32_t p0 = entry != nullptr ? entry->power : 1;
    // Always speed 0, so the egg holds its cell.
    AnimalEntity::Setup(id, baseHealth + std::max(newPower - p0, 0), 0.0f, newTeam);
    if (BattleField* field = SceneBattleField()) field->AddHatchable(this);
}

void HatchableEntity::OnDragonSpawned(int32_t level) {
    // A second dragon, or one that comes after the countdown has ended, changes nothing, so the
    // spawn count doubles at most once.
    if (isHatching) return;
    isHatching = true;
    if (level == static_cast<int32_t>(LEVEL::PRIME)) spawnCount *= 2;
    // The timer starts full, so the first result appears on the next server step instead of one
    // interval later.
    spawnTimer = spawnInterval;
}

void HatchableEntity::OnDeath() {
    // Tested before the base call, so a repeated death does not remove the egg from the field
    // twice.
    if (!isDead && engine::NetRoles::IsServerActive()) {
        if (BattleField* field = SceneBattleField()) field->RemoveHatchable(this);
    }
    AnimalEntity::OnDeath();
}

void HatchableEntity::Update() {
    AnimalEntity::Update();
    const double dt = engine::Time::deltaTime();
    if (barShown_.running()) SetBarScale(loadingBarPivot, barShown_.Advance(dt));
    if (!ServerStepActive()) return HoldProgress();
    if (!isHatching) {
        timer += dt;
        if (IntervalReached(timer, hatchDuration)) {
            isHatching = true;
            spawnTimer = spawnInterval;
        }
        // The fill grows from 0 to 1 over the hatching time: 5 seconds give a rate of 0.2 per
        // second. Once hatching starts the rate is 0, which stops the bar on the clients.
        const double rate = isHatching ? 0.0 : 1.0 / hatchDuration;
        if (barSent_.Changed(timer / hatchDuration, rate, dt) && IsSpawnedOnServer())
            OnHatchingProgressUpdate(barSent_.fill(), barSent_.rate());
        return;
    }
    HoldProgress();  // a dragon may have started the hatching
    spawnTimer += dt;
    if (IntervalReached(spawnTimer, spawnInterval) && spawnedCount < spawnCount) {
        // With two results and an interval of 0.5 s, the first comes at once, the second half a
        // second later, and the egg dies in that same step.
        SpawnResult();
        spawnTimer = 0.0;
        spawnedCount += 1;
        TurnOffLoadingBar();
        if (spawnedCount >= spawnCount) OnDeath();
    }
}

void HatchableEntity::SpawnResult() {
    if (!engine::ServerOnlyGuard::Check("void HatchableEntity::SpawnResult()")) return;
    // Update counts the spawn even when nothing is placed here, so an egg without a result still
    // dies.
    if (resultPrefab.empty()) return;
    const AnimalData* entry = CatalogEntry(resultAnimalId);
    engine::GameObject* copy = PlaceInRoom(resultPrefab, transform().position(), 0.0f);
    if (copy == nullptr) return;
    if (auto* unit = copy->GetComponent<AnimalEntity>()) {
        // Power above the base health passes to every result: an egg of power 4 and base health 1
        // adds 3, so a result with catalogue power 2 gets 5.
        const int32_t bonus = std::max(power - baseHealth, 0);
        if (entry != nullptr) {
            unit->Setup(resultAnimalId, bonus + entry->power, entry->speed, team);
        } else {
            unit->Setup(resultAnimalId, bonus + 1, 1.0f, team);
        }
    }
    SpawnWithoutOwner(*copy);
    RpcSpawnPoof();
}

void HatchableEntity::HoldProgress() {
    if (barSent_.Held(timer / hatchDuration) && IsSpawnedOnServer())
        OnHatchingProgressUpdate(barSent_.fill(), barSent_.rate());
}

void HatchableEntity::OnHatchingProgressUpdate(float newAmount, float fillRate) {
    if (IsSpawnedOnServer()) SendRpc(kProgressRpc, newAmount, fillRate);
}
void HatchableEntity::OnObserverAdded(net::NetworkConnectionToClient& conn) {
    // A client that begins to see the egg later gets the last progress sent; before the first
    // message there is nothing to repeat.
    if (barSent_.told()) SendTargetRpc(&conn, kProgressRpc, barSent_.fill(), barSent_.rate());
}
void HatchableEntity::TurnOffLoadingBar() {
    if (IsSpawnedOnServer()) SendRpc(kBarOffRpc);
}
void HatchableEntity::RpcSpawnPoof() {
    if (IsSpawnedOnServer()) SendRpc(kPoofRpc);
}

void HatchableEntity::ClientProgress(float newAmount, float fillRate) {
    barShown_.Set(newAmount, fillRate);
    SetBarScale(loadingBarPivot, newAmount);
}
void HatchableEntity::ClientTurnOffBar() {
    if (loadingBarParent) loadingBarParent->SetActive(false);
}
void HatchableEntity::ClientSpawnPoof() {
    // A local copy only: the server does not announce this puff.
    if (!poofPrefab.empty()) engine::Instantiate(poofPrefab, transform().position(), 0.0f);
}

}  // namespace zoo::match
