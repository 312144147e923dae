/*
 * Compares the board and the bot's hand with what was seen on earlier ticks and raises an event
 * for each relevant change. Tick finds the battlefield on first use and does nothing until there
 * is one, then looks at enemies, hand and column threats in that order. The processed lists, the
 * last hand and the last threat sums are the memory that keeps a lasting state from being reported
 * again on every tick.
 */
#include "bots/bot_event_analyzer.h"

#include <algorithm>

#include "engine/game_object.h"
#include "match/animal_entity.h"
#include "match/battle_field.h"
#include "match/player_api.h"

namespace zoo::bots {

namespace {

bool Gone(const engine::Ref<match::AnimalEntity>& ref) {
    const match::AnimalEntity* unit = ref.get();
    return unit == nullptr || unit->IsDestroying();
}

bool Holds(const std::vector<engine::Ref<match::AnimalEntity>>& set,
           const match::AnimalEntity* unit) {
    return std::any_of(set.begin(), set.end(),
                       [unit](const auto& r) { return r.SameTarget(unit); });
}

}  // namespace

BotEventAnalyzer::BotEventAnalyzer(match::PlayerAPI& api)
    : playerAPI(&api), team(api.team.get()), enemyTeam(api.team.get() == 0 ? 1 : 0) {}

void BotEventAnalyzer::Tick() {
    LazyInitializeField();
    if (!field) return;
    AnalyzeEnemies();
    AnalyzeInventory();
    AnalyzeThreats();
}

void BotEventAnalyzer::LazyInitializeField() {
    if (field) return;
    if (const match::PlayerAPI* api = playerAPI.get())
        field = match::BattleField::GetForScene(api->gameObject().scene());
}

void BotEventAnalyzer::AnalyzeEnemies() {
    std::erase_if(processedEnemies, Gone);
    std::erase_if(processedSpawners, Gone);
    const match::BattleField* bf = field.get();
    if (bf == nullptr) return;
    // A copy: a handler may deploy and so change the live list.
    const match::BattleField::UnitList enemies = bf->GetAnimals(enemyTeam);
    for (const auto& ref : enemies) {
        match::AnimalEntity* unit = ref.get();
        if (unit == nullptr || unit->IsDestroying()) continue;
        const engine::Vec2Int cell = bf->GetGridPosition(unit->transform().position());
        // A unit is reported once for as long as it lives, even if it leaves the territory and
        // comes back.
        if (bf->IsPlayerTerritory(cell, team) && !Holds(processedEnemies, unit)) {
            processedEnemies.emplace_back(unit);
            OnEnemyEnteredField.Invoke(cell.x, unit);
        }
        // Tested apart from the territory check, so a motionless enemy inside the bot's half
        // raises both events.
        if (unit->speed.get() == 0.0f && !Holds(processedSpawners, unit)) {
            processedSpawners.emplace_back(unit);
            OnEnemySpawnerDeployed.Invoke(cell.x, unit);
        }
    }
}

void BotEventAnalyzer::AnalyzeInventory() {
    const match::PlayerAPI* api = playerAPI.get();
    if (api == nullptr) return;
    std::vector<int32_t> current;
    current.reserve(api->animals().size());
    // An empty slot is recorded as 0 and positions count: going from 4, 0 to 0, 4 is a change
    // although the same animal is held.
    for (const auto& a : api->animals()) current.push_back(a ? a->id : 0);
    if (current == lastInventory) return;
    lastInventory = std::move(current);
    OnInventoryChanged.Invoke(api->animals());
}

void BotEventAnalyzer::AnalyzeThreats() {
    const match::BattleField* bf = field.get();
    if (bf == nullptr) return;
    std::array<float, 5> sums{};
    for (const auto& ref : bf->GetAnimals(enemyTeam)) {
        const match::AnimalEntity* unit = ref.get();
        if (unit == nullptr || unit->IsDestroying()) continue;
        const engine::Vec2Int cell = bf->GetGridPosition(unit->transform().position());
        if (cell.x < 0 || cell.x > 4) continue;
        // Distance to the bot's half, with 0.5 for units already inside. For team 0, power 30 at y
        // 6 adds 30 / 2 = 15, while power 10 at y 4 adds 10 / 0.5 = 20.
        float d = team == 1 ? static_cast<float>(5 - cell.y) : static_cast<float>(cell.y - 4);
        if (d <= 0.0f) d = 0.5f;
        sums[cell.x] += static_cast<float>(unit->power.get()) / d;
    }
    for (int col = 0; col < 5; ++col) {
        // Fires only on the way up through the threshold: sums of 12, 25, 30, 15, 22 on successive
        // ticks raise it at 25 and at 22.
        if (sums[col] >= kHighThreat && lastColumnThreats[col] < kHighThreat)
            OnHighThreatColumnDetected.Invoke(col, sums[col]);
        lastColumnThreats[col] = sums[col];
    }
}

}  // namespace zoo::bots
