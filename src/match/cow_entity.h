#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/vec.h"
#include "match/animal_entity.h"
#include "match/bar_fill.h"

namespace zoo::match {

class BattleField;
class Milk;

/// The cell an offset names from a producer's cell: dx toward higher columns for both teams,
/// dy forward (up for team 0, down for team 1).
engine::Vec2Int MilkTargetCell(engine::Vec2Int own, engine::Vec2Int offset, int32_t team);

/// Places a milk template at a cell centre in the producer's room, announces it and sets it up
/// for the producer's team with the count; null when the template is missing.
Milk* PlaceMilk(AnimalEntity& producer, BattleField& field, const std::string& milkPrefab,
                engine::Vec2Int gridPos, int32_t count);

/// A dragon of `level` joined the producer's team: milk of count level + 1 on every free
/// target; team milk already there is raised to that count (and, for a holy cow, to gain 5).
void PlaceDragonMilk(AnimalEntity& producer, const std::vector<engine::Vec2Int>& offsets,
                     const std::string& milkPrefab, int32_t level, bool holyCow);

/// A stationary unit that drops milk on nearby free cells at a fixed interval.
class CowEntity : public AnimalEntity {
  public:
    float spawnInterval = 5.0f;
    std::string milkPrefab;
    engine::Ref<engine::GameObject> loadingBarPivot;
    engine::Ref<engine::GameObject> loadingBarParent;
    std::vector<engine::Vec2Int> milkSpawnCoordinates;
    double timer = 0.0;
    int32_t additionalLives = 0;

    void Awake() override;
    void OnDeployed() override;
    void Move() override {}
    void Update() override;
    void OnDeath() override;
    void OnDragonSpawned(int32_t level) override;

    bool CheckMilkSpawn() const;
    bool CanSpawnMilk(const BattleField& field, engine::Vec2Int target) const;
    void SpawnMilk();
    void SpawnAt(BattleField& field, engine::Vec2Int gridPos, int32_t count);

    /// Server-to-all-clients call: the bar's fill and how fast it grows per second from
    /// there; the clients run it.
    void LoadingBarCallback(float newAmount, float fillRate);
    void OnObserverAdded(net::NetworkConnectionToClient& conn) override;

    static void RegisterNetworkCalls();

  private:
    void ClientLoadingBar(float newAmount, float fillRate);
    void ShowLoadingBar(float amount);
    /// Tells the clients where the fill stops following the last start they got.
    void ReportLoadingBar(double rate, double dt);

    BarFillSender barSent_;
    BarFillRunner barShown_;
    /// CheckMilkSpawn's last answer and what it depended on: asked every frame, it changes only
    /// when the cow's cell, its team, the board's size or the board's cells do (the target
    /// offsets are authored and stay).
    struct MilkCheck {
        const BattleField* field = nullptr;
        uint64_t cellsVersion = 0;
        engine::Vec2Int gridSize{};
        engine::Vec2Int own{};
        int32_t team = 0;
        bool canSpawn = false;
    };
    mutable MilkCheck milkCheck_;
};

}  // namespace zoo::match
