#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/event.h"
#include "engine/object.h"
#include "match/animal.h"

namespace zoo::match {
class AnimalEntity;
class BattleField;
class PlayerAPI;
}  // namespace zoo::match

namespace zoo::bots {

/// A bot's sensor: turns what changed on the board and in the hand since its last tick into four
/// events. Holds units only through weak handles, so a unit that dies between ticks drops out.
class BotEventAnalyzer {
  public:
    static constexpr float kHighThreat = 20.0f;

    explicit BotEventAnalyzer(match::PlayerAPI& api);

    engine::Ref<match::PlayerAPI> playerAPI;
    engine::Ref<match::BattleField> field;
    int32_t team = 0;
    int32_t enemyTeam = 1;
    std::vector<engine::Ref<match::AnimalEntity>> processedEnemies;
    std::vector<engine::Ref<match::AnimalEntity>> processedSpawners;
    std::vector<int32_t> lastInventory;
    std::array<float, 5> lastColumnThreats{};

    engine::Event<int, match::AnimalEntity*> OnEnemyEnteredField;
    engine::Event<int, match::AnimalEntity*> OnEnemySpawnerDeployed;
    engine::Event<const std::vector<std::optional<match::Animal>>&> OnInventoryChanged;
    engine::Event<int, float> OnHighThreatColumnDetected;

    /// At each think of a live match, just before it.
    void Tick();
    void LazyInitializeField();
    void AnalyzeEnemies();
    void AnalyzeInventory();
    void AnalyzeThreats();
};

}  // namespace zoo::bots
