/*
 * Keeps the board's state for one scene: which cells are blocked, where milk lies, and which
 * units, eggs, dragons and holy cows each team has. Each field enters a process-wide map under its
 * scene on waking, and lookups by scene go through that map. Occupied cells and milk places are
 * held in containers, with flat per-cell grids beside them that answer questions about cells
 * inside the board. Unit lists are indexed by team, and most changes to them raise an event that
 * carries the unit, a level or a count.
 */
#include "match/battle_field.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "match/animal_entity.h"
#include "match/hatchable_entity.h"
#include "match/milk.h"

namespace zoo::match {

namespace {

// One shared empty list per list type, so that getters returning a reference have something valid
// to return for a team without a list.
template <class List>
const List& EmptyOf() {
    static const List kEmpty;
    return kEmpty;
}
const BattleField::UnitList& EmptyList() {
    return EmptyOf<BattleField::UnitList>();
}

// Removes the first match only; a unit that is not in the list leaves it unchanged.
template <class List, class T>
void EraseUnit(List& list, const T* a) {
    auto it =
        std::find_if(list.begin(), list.end(), [a](const auto& r) { return r.SameTarget(a); });
    if (it != list.end()) list.erase(it);
}

bool ContainsUnit(const BattleField::UnitList& list, const AnimalEntity* a) {
    return std::any_of(list.begin(), list.end(),
                       [a](const engine::Ref<AnimalEntity>& r) { return r.SameTarget(a); });
}

}  // namespace

std::unordered_map<const engine::Scene*, BattleField*>& BattleField::instances() {
    static std::unordered_map<const engine::Scene*, BattleField*> map;
    return map;
}

// Steps whenever the scene map changes, so a lookup remembered with an older number can be
// recognised as possibly stale.
uint64_t& BattleField::registryVersion() {
    static uint64_t version = 1;
    return version;
}

void BattleField::Awake() {
    // The scene is remembered because the destroy must look under the same key, wherever the
    // object is by then.
    registeredScene_ = gameObject().scene();
    instances()[registeredScene_] = this;
    ++registryVersion();
}

void BattleField::OnDestroy() {
    auto it = instances().find(registeredScene_);
    // A later field of the same scene may have taken the entry over; the older one must then leave
    // it alone.
    if (it != instances().end() && it->second == this) {
        instances().erase(it);
        ++registryVersion();
    }
}

BattleField* BattleField::GetForScene(const engine::Scene* scene) {
    auto it = instances().find(scene);
    return it == instances().end() ? nullptr : it->second;
}

BattleField* BattleField::GetForScene(const engine::Scene* scene, Link& link) {
    return link.Get(scene, registryVersion(),
                    [](const engine::Scene* s) { return GetForScene(s); });
}

BattleField* BattleField::Instance() {
    if (BattleField* active = GetForScene(engine::SceneManager::GetActiveScene())) return active;
    // Without a field in the active scene, a single registered one is unambiguous; with two or
    // more the answer is null.
    if (instances().size() == 1) return instances().begin()->second;
    return nullptr;
}

size_t BattleField::RegisteredCount() {
    return instances().size();
}

// Adds half a cell to reach the centre: with origin 0 and cell size 1, column 2 gives x = 2.5,
// which GetGridPosition turns back into 2.
engine::Vec3 BattleField::GetWorldPosition(engine::Vec2Int gridPos) const {
    return {origin.x + (static_cast<float>(gridPos.x) + 0.5f) * cellSize,
            origin.y + (static_cast<float>(gridPos.y) + 0.5f) * cellSize, 0.0f};
}

namespace {
/// A cell coordinate for a point coordinate; one that is not finite or lies beyond the integers
/// (a pointer ray far off the board) gives a coordinate outside every grid.
int CellCoordinate(float offset, float cellSize) {
    // Floor, not truncation: an offset of -0.3 with cell size 1 gives -1, which is off the board,
    // where truncation would give column 0.
    const double c = std::floor(offset / cellSize);
    if (!std::isfinite(c)) return std::numeric_limits<int>::min();
    // Converting a double beyond the int range is undefined, so it is pinned to a limit first.
    // Neither limit passes IsInBounds: the lowest is negative and the highest cannot be below an
    // int grid size.
    if (c <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (c >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(c);
}
}  // namespace

engine::Vec2Int BattleField::GetGridPosition(engine::Vec3 worldPos) const {
    return {CellCoordinate(worldPos.x - origin.x, cellSize),
            CellCoordinate(worldPos.y - origin.y, cellSize)};
}

bool BattleField::IsInBounds(engine::Vec2Int p) const {
    return p.x >= 0 && p.x < gridSize.x && p.y >= 0 && p.y < gridSize.y;
}

// Cell (3, 4) belongs to team 0 and (3, 5) to team 1; cells off the board and other team numbers
// belong to nobody.
bool BattleField::IsPlayerTerritory(engine::Vec2Int p, int32_t team) const {
    if (!IsInBounds(p)) return false;
    // The border row is fixed at 5 whatever the grid size.
    if (team == 0) return p.y < 5;
    if (team == 1) return p.y >= 5;
    return false;
}

// Row by row: on a board 6 wide, cell (2, 3) has index 3 * 6 + 2 = 20. Callers must test for -1
// before indexing a grid.
int BattleField::CellIndex(engine::Vec2Int cell) const {
    return IsInBounds(cell) ? cell.y * gridSize.x + cell.x : -1;
}

// Rebuilds the flat grids from the containers when their size differs from the board's cell count;
// otherwise it costs one comparison. A negative dimension counts as 0.
void BattleField::SizeGrids() const {
    const size_t cells = static_cast<size_t>(std::max(0, gridSize.x) * std::max(0, gridSize.y));
    if (occupiedGrid_.size() == cells) return;
    occupiedGrid_.assign(cells, 0);
    for (engine::Vec2Int c : occupiedCells)
        if (int i = CellIndex(c); i >= 0) occupiedGrid_[i] = 1;
    for (int32_t team = 0; team < 2; ++team) milkGrid_[team].assign(cells, 0);
    // Milk is counted per cell rather than flagged, since two milks may share one.
    for (const auto& [milk, place] : milkCells_)
        if (int i = CellIndex(place.cell); i >= 0) milkGrid_[place.team][i] += 1;
}

bool BattleField::IsOccupied(engine::Vec2Int pos) const {
    const int i = CellIndex(pos);
    // Cells off the board have no grid slot, so the container itself answers for them.
    if (i < 0) return occupiedCells.count(pos) != 0;
    SizeGrids();
    return occupiedGrid_[i] != 0;
}

void BattleField::RegisterOccupancy(engine::Vec2Int pos) {
    occupiedCells.insert(pos);
    ++cellsVersion_;
    SizeGrids();
    // A flag, not a count: a cell registered twice is freed by a single unregister.
    if (int i = CellIndex(pos); i >= 0) occupiedGrid_[i] = 1;
    engine::Log::Info("[BattleField] Grid ({}, {}) blocked. Total occupied: {}", pos.x, pos.y,
                      occupiedCells.size());
    OnOccupancyChanged.Invoke();
}

void BattleField::UnregisterOccupancy(engine::Vec2Int pos) {
    occupiedCells.erase(pos);
    ++cellsVersion_;
    SizeGrids();
    if (int i = CellIndex(pos); i >= 0) occupiedGrid_[i] = 0;
    engine::Log::Info("[BattleField] Grid ({}, {}) unblocked. Total occupied: {}", pos.x, pos.y,
                      occupiedCells.size());
    OnOccupancyChanged.Invoke();
}

std::vector<engine::Vec2Int> BattleField::GetOccupiedCells() const {
    return {occupiedCells.begin(), occupiedCells.end()};
}

// Replaces the whole state, so a cell missing from the list becomes free. The change shows in
// cellsVersion_ alone; OnOccupancyChanged is not raised here.
void BattleField::SyncOccupiedCells(const std::vector<engine::Vec2Int>& cells) {
    occupiedCells.clear();
    occupiedCells.insert(cells.begin(), cells.end());
    occupiedGrid_.clear();  // rebuilt from the new set on the next question
    ++cellsVersion_;
    engine::Log::Info("[BattleField] Synced {} occupied cells from server.", cells.size());
}

const BattleField::UnitList& BattleField::GetAnimals(int32_t team) const {
    return ValidTeam(team) ? animals[team] : EmptyList();
}

void BattleField::AddAnimal(AnimalEntity* a) {
    if (a == nullptr) return;
    // The team must be set before this call and stay the same until RemoveAnimal, which picks the
    // list by the team it reads then. The event goes out even for a unit whose team has no list.
    if (ValidTeam(a->team)) animals[a->team].emplace_back(a);
    OnAnimalAdded.Invoke(a);
}

void BattleField::RemoveAnimal(AnimalEntity* a) {
    if (a == nullptr) return;
    if (ValidTeam(a->team)) EraseUnit(animals[a->team], a);
    OnAnimalRemoved.Invoke(a);
}

const BattleField::MilkList& BattleField::GetMilks(int32_t team) const {
    return ValidTeam(team) ? spawnedMilk[team] : EmptyOf<MilkList>();
}

void BattleField::AddMilk(Milk* m) {
    // The milkCells_ entry also guards against adding the same milk twice.
    if (m == nullptr || !ValidTeam(m->GetTeam()) || milkCells_.count(m) != 0) return;
    spawnedMilk[m->GetTeam()].emplace_back(m);
    const engine::Vec2Int cell = GetGridPosition(m->transform().position());
    // Cell and team are stored as they are now, and RemoveMilk works from these stored values, not
    // from the milk's later state.
    milkCells_[m] = {cell, m->GetTeam()};
    ++cellsVersion_;
    SizeGrids();
    if (int i = CellIndex(cell); i >= 0) milkGrid_[m->GetTeam()][i] += 1;
}

void BattleField::RemoveMilk(Milk* m) {
    if (m == nullptr) return;
    auto it = milkCells_.find(m);
    if (it == milkCells_.end()) return;
    const MilkPlace place = it->second;
    milkCells_.erase(it);
    EraseUnit(spawnedMilk[place.team], m);
    ++cellsVersion_;
    SizeGrids();
    if (int i = CellIndex(place.cell); i >= 0) milkGrid_[place.team][i] -= 1;
}

const BattleField::EggList& BattleField::GetHatchables(int32_t team) const {
    return ValidTeam(team) ? hatchableEntities[team] : EmptyOf<EggList>();
}

void BattleField::AddHatchable(HatchableEntity* he) {
    if (he != nullptr && ValidTeam(he->team)) hatchableEntities[he->team].emplace_back(he);
}

void BattleField::RemoveHatchable(HatchableEntity* he) {
    if (he != nullptr && ValidTeam(he->team)) EraseUnit(hatchableEntities[he->team], he);
}

bool BattleField::HasMilkAt(engine::Vec2Int gridPos, int32_t team) const {
    const int i = CellIndex(gridPos);
    // GetMilk calls back here only for a valid team and a cell on the board, the opposite of this
    // condition, so the two cannot recurse endlessly.
    if (!ValidTeam(team) || i < 0) return GetMilk(gridPos, team) != nullptr;
    SizeGrids();
    return milkGrid_[team][i] != 0;
}

Milk* BattleField::GetMilk(engine::Vec2Int gridPos, int32_t team) const {
    // The counter rules out empty cells cheaply; only then is the team's list scanned by current
    // positions.
    if (ValidTeam(team) && CellIndex(gridPos) >= 0 && !HasMilkAt(gridPos, team)) return nullptr;
    for (const auto& r : GetMilks(team)) {
        Milk* m = r.get();
        if (m != nullptr && GetGridPosition(m->transform().position()) == gridPos) return m;
    }
    return nullptr;
}

const BattleField::UnitList& BattleField::GetDragons(int32_t team) const {
    return ValidTeam(team) ? dragonEntities[team] : EmptyList();
}

void BattleField::AddDragon(AnimalEntity* de) {
    if (de == nullptr || !ValidTeam(de->team)) return;
    const int32_t team = de->team;
    // Listed before the events, so listeners already find the dragon. Adding a level 1 dragon
    // while the highest is 3 sends 3 with the level update and 1 with the spawn event.
    dragonEntities[team].emplace_back(de);
    const auto level = static_cast<int32_t>(de->level);
    if (currentHighestDragonLevel < level) currentHighestDragonLevel = level;
    onNewDragonLevelUpdate[team].Invoke(currentHighestDragonLevel);
    onDragonSpawned[team].Invoke(level);
    onDragonSpawnedEntity[team].Invoke(de);
}

void BattleField::RemoveDragon(AnimalEntity* de) {
    if (de == nullptr || !ValidTeam(de->team)) return;
    const int32_t team = de->team;
    // Must come before CheckDragonLevel, or the leaving dragon would still count toward the
    // highest level.
    EraseUnit(dragonEntities[team], de);
    onDragonRemoved[team].Invoke(de);
    CheckDragonLevel(team);
}

int32_t BattleField::CheckDragonLevel(int32_t team) {
    // Stays -1 when no dragon is left: with levels 1 and 3, removing the 3 reports 1, and removing
    // the 1 then reports -1.
    int32_t highest = -1;
    for (const auto& d : GetDragons(team)) {
        if (AnimalEntity* dragon = d.get())
            highest = std::max(highest, static_cast<int32_t>(dragon->level));
    }
    currentHighestDragonLevel = highest;
    if (ValidTeam(team)) onNewDragonLevelUpdate[team].Invoke(highest);
    return highest;
}

int32_t BattleField::GetHolyCowCount(int32_t team) const {
    // Counts entries without looking at their targets, so a cow counts until it is deregistered.
    return ValidTeam(team) ? static_cast<int32_t>(holyCowCounts[team].size()) : 0;
}

void BattleField::RegisterHolyCow(AnimalEntity* hce) {
    if (hce == nullptr || !ValidTeam(hce->team)) return;
    auto& list = holyCowCounts[hce->team];
    // A repeated registration adds nothing, yet the event still goes out with the unchanged count;
    // deregistering an unlisted cow behaves alike.
    if (!ContainsUnit(list, hce)) list.emplace_back(hce);
    onHolyCowCountChanged[hce->team].Invoke(static_cast<int32_t>(list.size()));
}

void BattleField::DeRegisterHolyCow(AnimalEntity* hce) {
    if (hce == nullptr || !ValidTeam(hce->team)) return;
    auto& list = holyCowCounts[hce->team];
    EraseUnit(list, hce);
    onHolyCowCountChanged[hce->team].Invoke(static_cast<int32_t>(list.size()));
}

}  // namespace zoo::match
