#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/object.h"
#include "engine/vec.h"
#include "match/scene_index.h"

namespace zoo::engine {
class Scene;
}

namespace zoo::match {

class AnimalEntity;
class HatchableEntity;
class Milk;

struct CellLess {
    bool operator()(engine::Vec2Int a, engine::Vec2Int b) const {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    }
};

/// The board of one match: cell conversions, territory, cells held by stationary units, and the
/// per-team registries through which the units of one room find each other. One per scene,
/// looked up by scene on the server.
class BattleField : public engine::Component {
  public:
    using UnitList = std::vector<engine::Ref<AnimalEntity>>;
    using EggList = std::vector<engine::Ref<HatchableEntity>>;
    using MilkList = std::vector<engine::Ref<Milk>>;

    /// The battlefield of the scene, or null.
    static BattleField* GetForScene(const engine::Scene* scene);
    /// The same, remembered in `link` for the callers that ask every frame.
    using Link = SceneLookupCache<const engine::Scene*, BattleField*>;
    static BattleField* GetForScene(const engine::Scene* scene, Link& link);
    /// Client side: the battlefield of the active scene, else the only one registered.
    static BattleField* Instance();
    static size_t RegisteredCount();

    // Per-team events (index = team).
    std::array<engine::Event<int32_t>, 2> onNewDragonLevelUpdate;
    std::array<engine::Event<int32_t>, 2> onDragonSpawned;
    std::array<engine::Event<AnimalEntity*>, 2> onDragonRemoved;
    std::array<engine::Event<AnimalEntity*>, 2> onDragonSpawnedEntity;
    std::array<engine::Event<int32_t>, 2> onHolyCowCountChanged;
    engine::Event<AnimalEntity*> OnAnimalAdded;
    engine::Event<AnimalEntity*> OnAnimalRemoved;

    engine::Event<> OnOccupancyChanged;

    // Authored on the scene.
    engine::Vec2Int gridSize{5, 10};
    float cellSize = 1.0f;
    engine::Vec2 origin{};

    engine::Vec3 GetWorldPosition(engine::Vec2Int gridPos) const;
    engine::Vec2Int GetGridPosition(engine::Vec3 worldPos) const;
    bool IsInBounds(engine::Vec2Int gridPos) const;
    bool IsPlayerTerritory(engine::Vec2Int gridPos, int32_t team) const;

    void RegisterOccupancy(engine::Vec2Int pos);
    void UnregisterOccupancy(engine::Vec2Int pos);
    bool IsOccupied(engine::Vec2Int pos) const;
    /// Changes whenever a cell's occupancy or a team's milk on a cell may have changed, so a
    /// caller can keep an answer about cells until it does.
    uint64_t cellsVersion() const { return cellsVersion_; }
    std::vector<engine::Vec2Int> GetOccupiedCells() const;
    void SyncOccupiedCells(const std::vector<engine::Vec2Int>& cells);

    /// The live list of the team (callers must not change it). Teams other than 0 and 1 get an
    /// empty list.
    const UnitList& GetAnimals(int32_t team) const;
    void AddAnimal(AnimalEntity* a);
    void RemoveAnimal(AnimalEntity* a);

    const MilkList& GetMilks(int32_t team) const;
    void AddMilk(Milk* m);
    void RemoveMilk(Milk* m);
    const EggList& GetHatchables(int32_t team) const;
    void AddHatchable(HatchableEntity* he);
    void RemoveHatchable(HatchableEntity* he);
    /// Whether a milk pickup of the team stands on the cell. Cows ask this every frame for each
    /// target, so it reads the per-cell count the field keeps, not the pickups.
    bool HasMilkAt(engine::Vec2Int gridPos, int32_t team) const;
    /// The first such pickup in list order, or null.
    Milk* GetMilk(engine::Vec2Int gridPos, int32_t team) const;

    const UnitList& GetDragons(int32_t team) const;
    void AddDragon(AnimalEntity* de);
    void RemoveDragon(AnimalEntity* de);
    int32_t CheckDragonLevel(int32_t team);

    int32_t GetHolyCowCount(int32_t team) const;
    void RegisterHolyCow(AnimalEntity* hce);
    void DeRegisterHolyCow(AnimalEntity* hce);

    /// From the declared result on, no unit of the room moves, acts or scores (units placed later
    /// included); the rules call it when they declare the winner.
    void StopPlay() { playStopped_ = true; }
    bool PlayStopped() const { return playStopped_; }

    void Awake() override;
    void OnDestroy() override;

  private:
    static std::unordered_map<const engine::Scene*, BattleField*>& instances();
    static uint64_t& registryVersion();
    static bool ValidTeam(int32_t team) { return team == 0 || team == 1; }

    // Per team (index = team). Dragons and holy cows are units of those kinds.
    std::array<UnitList, 2> dragonEntities;
    std::array<EggList, 2> hatchableEntities;
    std::array<UnitList, 2> animals;
    std::array<MilkList, 2> spawnedMilk;
    std::array<UnitList, 2> holyCowCounts;
    int32_t currentHighestDragonLevel = -1;
    std::set<engine::Vec2Int, CellLess> occupiedCells;
    /// The same cells (and the teams' milk pickups per cell) as flat grids, for the per-frame
    /// questions; sized to the grid on first use, since the scene sets the size after creation.
    mutable std::vector<uint8_t> occupiedGrid_;
    mutable std::array<std::vector<uint16_t>, 2> milkGrid_;
    /// The cell and team each pickup was counted on (pickups never move).
    struct MilkPlace {
        engine::Vec2Int cell;
        int32_t team;
    };
    std::unordered_map<const Milk*, MilkPlace> milkCells_;
    /// Index of an in-grid cell in the flat grids, or -1.
    int CellIndex(engine::Vec2Int cell) const;
    void SizeGrids() const;
    const engine::Scene* registeredScene_ = nullptr;
    uint64_t cellsVersion_ = 0;
    bool playStopped_ = false;
};

}  // namespace zoo::match
