#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/vec.h"
#include "match/animal.h"
#include "match/catalog_ids.h"

namespace zoo::match {
class AnimalEntity;
class BattleField;
class GameManager;
class PlayerAPI;
}  // namespace zoo::match

namespace zoo::bots {

namespace ids = match::ids;

class BotController;

/// Base of the bot strategies: the operations the controller calls, the notifications of the
/// event analyzer, and the board and hand reading both strategies share. A strategy acts only
/// through `PlayerAPI::DeployAnimal` and `PlayerAPI::Merge`, at most once per think.
class BotBehavior {
  public:
    virtual ~BotBehavior() = default;

    engine::Ref<match::PlayerAPI> api;
    engine::Ref<BotController> controller;

    void Initialize(match::PlayerAPI& playerAPI, BotController* botController);

    virtual void OnInitialize() {}
    virtual void OnTick() {}
    virtual float GetThinkInterval() = 0;
    virtual void ThinkAndAct(match::GameManager& gm) = 0;
    virtual void Cleanup() {}
    virtual void OnEnemyEnteredField(int column, match::AnimalEntity* enemy) {
        (void)column;
        (void)enemy;
    }
    virtual void OnEnemySpawnerDeployed(int column, match::AnimalEntity* spawner) {
        (void)column;
        (void)spawner;
    }
    virtual void OnInventoryChanged(const std::vector<std::optional<match::Animal>>& currentHand) {
        (void)currentHand;
    }
    virtual void OnHighThreatColumnDetected(int column, float threatLevel) {
        (void)column;
        (void)threatLevel;
    }

    /// Eggs, spawners, chics and cows: every enemy that keeps producing or holds its cell.
    bool IsSpawner(const match::AnimalEntity* enemy) const;
    /// Merges the first slot holding id1 into the first other slot holding id2. True once the
    /// merge has been asked for, whether or not the two records have a recipe.
    bool TryMergeSpecificPair(int32_t id1, int32_t id2);

  protected:
    // Board terms, from the bot's team.
    int32_t Team() const;
    int32_t FrontRow() const { return Team() == 0 ? 4 : 5; }
    int32_t BackRow() const { return Team() == 0 ? 0 : 9; }
    /// One row toward the own goal.
    int32_t D() const { return Team() == 0 ? -1 : 1; }
    bool InOwnHalf(int32_t row) const {
        return Team() == 0 ? row >= 0 && row <= 4 : row >= 5 && row <= 9;
    }

    /// The battlefield of the bot's room, or null.
    match::BattleField* Field() const;
    static engine::Vec2Int CellOf(const match::BattleField& field, const match::AnimalEntity& unit);
    /// First cell of the column from the own front row back that is in the grid and free.
    std::optional<engine::Vec2Int> FrontToBackScan(const match::BattleField& field,
                                                   int32_t col) const;
    /// The own team's living units, in the battlefield's order.
    std::vector<match::AnimalEntity*> OwnUnits(const match::BattleField& field) const;
    bool OwnUnitInColumnInOwnHalf(const match::BattleField& field, int32_t col) const;

    // Hand.
    int32_t FirstSlotHolding(int32_t id) const;
    int32_t CountInHand(int32_t id) const;
    int32_t CountInHand(std::initializer_list<int32_t> ids) const;
    int32_t EmptySlotCount() const;
    int32_t IdInSlot(int32_t slot) const;

    void Deploy(int32_t slot, engine::Vec2Int cell);
    void Merge(int32_t slot1, int32_t slot2);

    static bool Alive(const match::AnimalEntity* unit);
};

/// "(x, y)", the way bot log lines write a cell.
std::string CellText(engine::Vec2Int cell);

}  // namespace zoo::bots
