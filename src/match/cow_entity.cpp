/*
 * Fills a timer while at least one target cell can take milk, drops milk on the free targets when
 * the interval is reached, and mirrors the fill as a bar on the clients. Update drives this:
 * CheckMilkSpawn decides whether the timer runs, SpawnMilk places the pickups, and
 * ReportLoadingBar sends a fill and a growth rate that the clients advance by themselves. Dragons
 * joining the team place milk by a separate path that leaves the timer alone.
 */
#include "match/cow_entity.h"

#include "engine/game_object.h"
#include "engine/net_roles.h"
#include "engine/time.h"
#include "match/battle_field.h"
#include "match/milk.h"
#include "net/network_connection.h"

namespace zoo::match {

namespace {
constexpr const char* kBarRpc = "CowEntity.LoadingBarCallback";
}  // namespace

// From cell (2, 3) the offset (1, 1) names (3, 4) for team 0 and (3, 2) for team 1.
engine::Vec2Int MilkTargetCell(engine::Vec2Int own, engine::Vec2Int offset, int32_t team) {
    return {own.x + offset.x, team == 0 ? own.y + offset.y : own.y - offset.y};
}

Milk* PlaceMilk(AnimalEntity& producer, BattleField& field, const std::string& milkPrefab,
                engine::Vec2Int gridPos, int32_t count) {
    engine::Vec3 at = field.GetWorldPosition(gridPos);
    at.z = 0.0f;
    engine::GameObject* copy = producer.PlaceInRoom(milkPrefab, at, 0.0f);
    if (copy == nullptr) return nullptr;
    AnimalEntity::SpawnWithoutOwner(*copy);
    Milk* milk = copy->GetComponent<Milk>();
    if (milk != nullptr) milk->Setup(producer.team, count);
    return milk;
}

void PlaceDragonMilk(AnimalEntity& producer, const std::vector<engine::Vec2Int>& offsets,
                     const std::string& milkPrefab, int32_t level, bool holyCow) {
    BattleField* field = BattleField::GetForScene(producer.gameObject().scene());
    if (field == nullptr) return;
    const int32_t newCount = level + 1;
    const engine::Vec2Int own = field->GetGridPosition(producer.transform().position());
    for (const engine::Vec2Int offset : offsets) {
        const engine::Vec2Int target = MilkTargetCell(own, offset, producer.team);
        if (target.x < 0 || target.y < 0 || !field->IsInBounds(target) || field->IsOccupied(target))
            continue;
        // The team's pickup on the cell is updated in place, so a dragon does not stack a second
        // one there. A level 2 dragon brings count 3 either way.
        if (Milk* existing = field->GetMilk(target, producer.team)) {
            existing->ChangeCount(newCount);
            if (holyCow) existing->OverrideBuff(5);
        } else {
            PlaceMilk(producer, *field, milkPrefab, target, newCount);
        }
    }
}

void CowEntity::RegisterNetworkCalls() {
    RegisterClientRpc<&CowEntity::ClientLoadingBar>(kBarRpc, kNewestOnly);
}

void CowEntity::Awake() {
    AnimalEntity::Awake();
    SetBarScale(loadingBarPivot, 0.0f);
    if (loadingBarParent) loadingBarParent->SetActive(false);
}

void CowEntity::OnDeployed() {
    AnimalEntity::OnDeployed();
    if (loadingBarParent) loadingBarParent->SetActive(true);
}

void CowEntity::Update() {
    AnimalEntity::Update();
    const double dt = engine::Time::deltaTime();
    if (barShown_.running()) ShowLoadingBar(barShown_.Advance(dt));
    // The timer keeps its value while the step is off, but clients would go on growing the bar
    // from the last rate, so they are told where it stands.
    if (!ServerStepActive()) {
        if (barSent_.Held(timer / spawnInterval) && IsSpawnedOnServer())
            LoadingBarCallback(barSent_.fill(), barSent_.rate());
        return;
    }
    // Empty after a drop: the new milk may block the next fill, so it starts once it runs.
    double rate = 0.0;
    if (CheckMilkSpawn()) {
        timer += dt;
        if (IntervalReached(timer, spawnInterval)) {
            timer = 0.0;
            SpawnMilk();
        } else {
            // The rate is in fills per second: an interval of 5 seconds gives 0.2.
            rate = 1.0 / spawnInterval;
        }
    } else {
        // A blocked cow loses its progress instead of pausing: with every target taken at 4 of 5
        // seconds, it needs the full 5 again once a cell frees up.
        timer = 0.0;
    }
    ReportLoadingBar(rate, dt);
}

void CowEntity::ReportLoadingBar(double rate, double dt) {
    if (barSent_.Changed(timer / spawnInterval, rate, dt) && IsSpawnedOnServer())
        LoadingBarCallback(barSent_.fill(), barSent_.rate());
}

// Only milk of the cow's own team blocks a cell here; the other team's pickups are not asked
// about.
bool CowEntity::CanSpawnMilk(const BattleField& field, engine::Vec2Int target) const {
    return field.IsInBounds(target) && !field.IsOccupied(target) && !field.HasMilkAt(target, team);
}

bool CowEntity::CheckMilkSpawn() const {
    BattleField* field = SceneBattleField();
    if (field == nullptr) return false;
    const engine::Vec2Int own = field->GetGridPosition(transform().position());
    MilkCheck& kept = milkCheck_;
    // The version covers occupancy and milk, and means something only for the field it was read
    // from. gridSize is compared separately because it is a plain public member, and writing it
    // does not move the version.
    if (kept.field == field && kept.cellsVersion == field->cellsVersion() &&
        kept.gridSize == field->gridSize && kept.own == own && kept.team == team) {
        return kept.canSpawn;
    }
    bool canSpawn = false;
    for (const engine::Vec2Int offset : milkSpawnCoordinates) {
        if (CanSpawnMilk(*field, MilkTargetCell(own, offset, team))) {
            canSpawn = true;
            break;
        }
    }
    kept = {field, field->cellsVersion(), field->gridSize, own, team, canSpawn};
    return canSpawn;
}

void CowEntity::SpawnMilk() {
    BattleField* field = SceneBattleField();
    if (milkPrefab.empty() || field == nullptr) return;
    const int32_t before = additionalLives;
    // One is used per drop, however many cells get milk, and the count goes on below zero.
    // Starting from 2, the first two drops each add 1 power and later ones add none.
    additionalLives -= 1;
    if (before > 0) power = power + 1;
    const engine::Vec2Int own = field->GetGridPosition(transform().position());
    for (const engine::Vec2Int offset : milkSpawnCoordinates) {
        const engine::Vec2Int target = MilkTargetCell(own, offset, team);
        // CheckMilkSpawn promises just one free target, so each cell is tested again before it
        // gets its milk.
        if (CanSpawnMilk(*field, target)) SpawnAt(*field, target, 1);
    }
}

void CowEntity::SpawnAt(BattleField& field, engine::Vec2Int gridPos, int32_t count) {
    PlaceMilk(*this, field, milkPrefab, gridPos, count);
}

void CowEntity::OnDeath() {
    if (loadingBarParent) loadingBarParent->SetActive(false);
    AnimalEntity::OnDeath();
}

void CowEntity::OnDragonSpawned(int32_t level) {
    // The milk placed here can still reset the timer: if it fills the last free target, the next
    // CheckMilkSpawn answers false.
    PlaceDragonMilk(*this, milkSpawnCoordinates, milkPrefab, level, false);
}

void CowEntity::LoadingBarCallback(float newAmount, float fillRate) {
    if (IsSpawnedOnServer()) SendRpc(kBarRpc, newAmount, fillRate);
}

void CowEntity::OnObserverAdded(net::NetworkConnectionToClient& conn) {
    // A client that starts observing later missed the earlier broadcasts, so it gets the last
    // reported state, if there was one.
    if (barSent_.told()) SendTargetRpc(&conn, kBarRpc, barSent_.fill(), barSent_.rate());
}

void CowEntity::ClientLoadingBar(float newAmount, float fillRate) {
    barShown_.Set(newAmount, fillRate);
    // Drawn at once as well, because Update redraws the bar only while the fill is running.
    ShowLoadingBar(newAmount);
}

void CowEntity::ShowLoadingBar(float amount) {
    if (!loadingBarPivot) return;
    // An empty fill hides the whole bar, so it disappears after a drop or while the cow is
    // blocked.
    if (loadingBarParent) loadingBarParent->SetActive(amount > 0.0f);
    SetBarScale(loadingBarPivot, amount);
}

}  // namespace zoo::match
