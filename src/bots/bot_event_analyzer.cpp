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
    // Most frames bring no news: the live list is read in place up to the first unit with
    // some, and the rest walked from a copy, since a handler may deploy and so change the list.
    const match::BattleField::UnitList& live = bf->GetAnimals(enemyTeam);
    const auto news = std::find_if(live.begin(), live.end(), [&](const auto& ref) {
        const match::AnimalEntity* unit = ref.get();
        if (unit == nullptr || unit->IsDestroying()) return false;
        return EntersField(*bf, *unit, bf->GetGridPosition(unit->transform().position())) ||
               IsNewSpawner(*unit);
    });
    if (news == live.end()) return;
    const match::BattleField::UnitList enemies(news, live.end());
    for (const auto& ref : enemies) {
        match::AnimalEntity* unit = ref.get();
        if (unit == nullptr || unit->IsDestroying()) continue;
        const engine::Vec2Int cell = bf->GetGridPosition(unit->transform().position());
        if (EntersField(*bf, *unit, cell)) {
            processedEnemies.emplace_back(unit);
            OnEnemyEnteredField.Invoke(cell.x, unit);
        }
        if (IsNewSpawner(*unit)) {
            processedSpawners.emplace_back(unit);
            OnEnemySpawnerDeployed.Invoke(cell.x, unit);
        }
    }
}

bool BotEventAnalyzer::EntersField(const match::BattleField& bf, const match::AnimalEntity& unit,
                                   engine::Vec2Int cell) const {
    return bf.IsPlayerTerritory(cell, team) && !Holds(processedEnemies, &unit);
}

bool BotEventAnalyzer::IsNewSpawner(const match::AnimalEntity& unit) const {
    return unit.speed.get() == 0.0f && !Holds(processedSpawners, &unit);
}

void BotEventAnalyzer::AnalyzeInventory() {
    const match::PlayerAPI* api = playerAPI.get();
    if (api == nullptr) return;
    const auto& hand = api->animals();
    // Compared in place: the hand changes a few times a minute and is read every frame.
    const bool same =
        std::equal(hand.begin(), hand.end(), lastInventory.begin(), lastInventory.end(),
                   [](const auto& a, int32_t id) { return (a ? a->id : 0) == id; });
    if (same) return;
    lastInventory.clear();
    for (const auto& a : hand) lastInventory.push_back(a ? a->id : 0);
    OnInventoryChanged.Invoke(hand);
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
        float d = team == 1 ? static_cast<float>(5 - cell.y) : static_cast<float>(cell.y - 4);
        if (d <= 0.0f) d = 0.5f;
        sums[cell.x] += static_cast<float>(unit->power.get()) / d;
    }
    for (int col = 0; col < 5; ++col) {
        if (sums[col] >= kHighThreat && lastColumnThreats[col] < kHighThreat)
            OnHighThreatColumnDetected.Invoke(col, sums[col]);
        lastColumnThreats[col] = sums[col];
    }
}

}  // namespace zoo::bots
