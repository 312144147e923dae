/*
 * Plays one think as a priority list in which the first step that reports an action ends the
 * think. The steps read the field, the live enemies and the hand afresh, so a plan carries over to
 * a later think only through the inherited action queue. Placing a capybara as a blocker puts a
 * chic placement in that queue, and its conditions are tested again when it runs. The overrides
 * supply blocker ids, discharge ids and log text for the steps inherited from the base class.
 */
#include "bots/sheep_capybara_bot_behavior.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "engine/log.h"
#include "engine/random.h"
#include "match/animal_entity.h"
#include "match/battle_field.h"
#include "match/player_api.h"

namespace zoo::bots {

namespace {
// Both ranges are inclusive: 4 to 6 and 10 to 12 pass, while 7 to 9 do not.
// TryOffensiveSpawnerDestroy() uses this to limit which hand animals it weighs against a lane.
bool IsAttacker(int32_t id) {
    return (id >= 4 && id <= 6) || (id >= 10 && id <= 12);
}
}  // namespace

const std::vector<int32_t>& SheepCapybaraBotBehavior::BlockerIds() const {
    // The list is static because the method returns a reference, which must stay valid after the
    // call.
    static const std::vector<int32_t> kBlockers{ids::kElderCapybara, ids::kCapybara, ids::kLamb,
                                                ids::kSheep,         ids::kRam,      ids::kChicEgg,
                                                ids::kChic,          ids::kRooster};
    return kBlockers;
}

std::string SheepCapybaraBotBehavior::BlockLogLine(engine::Vec2Int enemyCell, int32_t blockerId,
                                                   int32_t slot, engine::Vec2Int blockCell) const {
    return fmt::format(
        "[SheepCapybaraBot] Blocking enemy at {} in column {} with animal {} from slot {} to {}",
        CellText(enemyCell), enemyCell.x, blockerId, slot, CellText(blockCell));
}

std::string SheepCapybaraBotBehavior::BackFieldLogLine(engine::Vec2Int enemyCell,
                                                       int32_t slot) const {
    return fmt::format(
        "[SheepCapybaraBot] Low-priority back-field block: Blocking enemy at {} col {} with slot "
        "{}",
        CellText(enemyCell), enemyCell.x, slot);
}

std::string SheepCapybaraBotBehavior::DischargeLogLine(int32_t slot, int32_t id) const {
    return fmt::format("[SheepCapybaraBot] Discharging slot {} (ID:{}) to release space", slot, id);
}

void SheepCapybaraBotBehavior::AfterBlock(engine::Vec2Int enemyCell, int32_t blockerId,
                                          engine::Vec2Int blockCell) {
    // Only capybara blockers get a chic behind them. The chic shares the enemy's column, and
    // adding D() to the blocker's row gives the next cell towards this bot's back rows.
    if (blockerId == L1_CAPYBARA_ID || blockerId == L2_CAPYBARA_ID)
        TryDeployChicBehind(enemyCell.x, blockCell.y + D());
}

void SheepCapybaraBotBehavior::OnInitialize() {
    engine::Log::Info("[SheepCapybaraBotBehavior] Initialized on Team {}", Team());
    BotStrategySteps::OnInitialize();
}

void SheepCapybaraBotBehavior::ThinkAndAct(match::GameManager&) {
    // A deferred action that reports true uses up the whole think, so a queued chic and a regular
    // step do not both act in one call.
    if (RunDeferredAction()) return;
    using Step = bool (SheepCapybaraBotBehavior::*)();
    using S = SheepCapybaraBotBehavior;
    // Array order is the priority. A successful merge, for example, postpones blocking to a later
    // think, and the back-field block gets its turn only when the seven steps before it all return
    // false.
    static const std::array<Step, 8> kSteps{&S::TryMergeStep,
                                            &S::TryDischargeNonStrategyUnit,
                                            &S::TryBlockEnemies,
                                            &S::TryProactiveBlockSpawners,
                                            &S::TryOffensiveSpawnerDestroy,
                                            &S::TryDeployBullCounter,
                                            &S::TryDeploySheep,
                                            &S::TryBlockBackFieldEnemies};
    for (Step step : kSteps)
        if ((this->*step)()) return;
}

bool SheepCapybaraBotBehavior::TryMergeStep() {
    for (auto [a, b] : {std::pair{ids::kLamb, ids::kLamb},
                        {ids::kSheep, ids::kSheep},
                        {ids::kCapybara, ids::kCapybara},
                        {ids::kCalf, ids::kCalf},
                        {ids::kBull, ids::kBull}})
        if (TryMergeSpecificPair(a, b)) return true;
    // One roll covers both chic pairs and is made only when no pair above merged. At 0.25 or
    // higher neither is tried in this think, which leaves the chics available as blockers.
    if (engine::Random::Value() < 0.25f) {
        if (TryMergeSpecificPair(ids::kChicEgg, ids::kChicEgg)) return true;
        if (TryMergeSpecificPair(ids::kChic, ids::kChic)) return true;
    }
    return false;
}

std::vector<int32_t> SheepCapybaraBotBehavior::DischargeList(const match::BattleField&) const {
    std::vector<int32_t> list{ids::kChicEgg, ids::kChic,     ids::kRooster,
                              ids::kCow,     ids::kDairyCow, ids::kHolyCow};
    const int32_t fours = CountInHand(L1_SHEEP_ID);
    const int32_t ones = CountInHand(L1_CAPYBARA_ID);
    // A tight hand lowers the bar for giving up spares. Three lambs are listed with one empty slot
    // but not with two, where it takes four. Losing one of three still leaves a pair for
    // TryMergeStep(). Bulls and calves are listed only when space is short.
    if (EmptySlotCount() < 2) {
        if (fours >= 3) list.push_back(ids::kLamb);
        if (ones >= 3) list.push_back(ids::kCapybara);
        list.push_back(ids::kBull);
        list.push_back(ids::kCalf);
    } else {
        if (fours >= 4) list.push_back(ids::kLamb);
        if (ones >= 4) list.push_back(ids::kCapybara);
    }
    return list;
}

void SheepCapybaraBotBehavior::TryDeployChicBehind(int32_t col, int32_t targetY) {
    // The column and row are captured by value because the action runs after this call has
    // returned. Field, cell and slot are looked up inside it, since the cell may be taken or the
    // chic gone by then; in either case the action ends without deploying.
    actionQueue.push_back([this, col, targetY] {
        match::BattleField* field = Field();
        if (field == nullptr) return;
        const engine::Vec2Int cell{col, targetY};
        if (!field->IsInBounds(cell) || field->IsOccupied(cell)) return;
        const int32_t slot = FindBlockerSlot({ids::kChicEgg, ids::kChic, ids::kRooster});
        if (slot < 0) return;
        engine::Log::Info("[SheepCapybaraBot] Deploying Chic from slot {} behind Capybara at {}",
                          slot, CellText(cell));
        Deploy(slot, cell);
    });
}

bool SheepCapybaraBotBehavior::OwnHalfHasFreeCell(const match::BattleField& field,
                                                  int32_t col) const {
    return FrontToBackScan(field, col).has_value();
}

bool SheepCapybaraBotBehavior::TryProactiveBlockSpawners() {
    match::BattleField* field = Field();
    if (field == nullptr) return false;
    // The elder capybara is preferred and the level-1 one is the fallback. One slot is enough for
    // the whole call, because the method returns after its first deployment.
    int32_t slot = FirstSlotHolding(L2_CAPYBARA_ID);
    if (slot < 0) slot = FirstSlotHolding(L1_CAPYBARA_ID);
    if (slot < 0) return false;
    std::vector<int32_t> columns;
    for (match::AnimalEntity* enemy : LiveEnemies()) {
        if (!IsSpawner(enemy)) continue;
        const int32_t col = CellOf(*field, *enemy).x;
        // Each column is kept once, in the order its first spawner appears among the live enemies,
        // and that order decides which lane is served first.
        if (std::find(columns.begin(), columns.end(), col) == columns.end()) columns.push_back(col);
    }
    for (int32_t col : columns) {
        // A lane that already has an own unit in the own half is passed over, so capybaras spread
        // across spawner lanes instead of stacking in one.
        if (OwnUnitInColumnInOwnHalf(*field, col)) continue;
        std::optional<engine::Vec2Int> cell;
        const engine::Vec2Int front{col, FrontRow()};
        if (!field->IsOccupied(front)) {
            cell = front;
        } else {
            // With the front cell taken, up to four rows behind it are tried, nearest first, and
            // the loop stops at the first free cell in bounds.
            for (int32_t step = 1; step <= 4 && !cell; ++step) {
                const engine::Vec2Int c{col, FrontRow() + step * D()};
                if (field->IsInBounds(c) && !field->IsOccupied(c)) cell = c;
            }
        }
        if (!cell) continue;
        engine::Log::Info(
            "[SheepCapybaraBot] Proactively blocking spawner in column {} with Capybara ID {} at "
            "{}",
            col, IdInSlot(slot), CellText(*cell));
        Deploy(slot, *cell);
        TryDeployChicBehind(col, cell->y + D());
        return true;
    }
    return false;
}

bool SheepCapybaraBotBehavior::TryOffensiveSpawnerDestroy() {
    match::BattleField* field = Field();
    if (field == nullptr) return false;
    std::array<int32_t, 5> power{};
    std::array<bool, 5> hasSpawner{};
    for (match::AnimalEntity* enemy : LiveEnemies()) {
        const int32_t col = CellOf(*field, *enemy).x;
        // The column indexes two five-element arrays, so values outside 0 to 4 must be dropped
        // before they are used.
        if (col < 0 || col > 4) continue;
        // The sum covers every live enemy in the column, spawners included, so an attacker is
        // measured against the whole lane.
        power[col] += enemy->power.get();
        if (IsSpawner(enemy)) hasSpawner[col] = true;
    }
    const match::PlayerAPI* player = api.get();
    if (player == nullptr) return false;
    int32_t bestCol = -1, bestSlot = -1, bestPower = 0;
    for (int32_t col = 0; col < 5; ++col) {
        if (!hasSpawner[col] || !OwnHalfHasFreeCell(*field, col)) continue;
        for (int32_t slot = 0; slot < static_cast<int32_t>(player->animals().size()); ++slot) {
            const auto& a = player->animals()[slot];
            if (!a || !IsAttacker(a->id)) continue;
            const int32_t total = a->TotalPower();
            // Matching the lane's power is enough. Among all sufficient pairs the weakest attacker
            // wins: with lanes of 30 and 50 and attackers of 40 and 55, the 40 goes to the lane of
            // 30. The strict comparison below leaves ties with the lower column, then the lower
            // slot.
            if (total < power[col]) continue;
            if (bestSlot < 0 || total < bestPower) {
                bestCol = col;
                bestSlot = slot;
                bestPower = total;
            }
        }
    }
    if (bestSlot < 0) return false;
    const std::optional<engine::Vec2Int> cell = FrontToBackScan(*field, bestCol);
    if (!cell) return false;
    engine::Log::Info(
        "[SheepCapybaraBot] Destroy Spawner Lane {}! Deploying offensive animal ID {} (power: {}) "
        "from slot {} to {}",
        bestCol, IdInSlot(bestSlot), bestPower, bestSlot, CellText(*cell));
    Deploy(bestSlot, *cell);
    return true;
}

bool SheepCapybaraBotBehavior::TryDeployBullCounter() {
    int32_t slot = FirstSlotHolding(ids::kBulldozer);
    if (slot < 0) slot = FirstSlotHolding(ids::kBull);
    if (slot < 0) return false;
    match::BattleField* field = Field();
    if (field == nullptr) return false;
    const std::vector<match::AnimalEntity*> enemies = LiveEnemies();
    for (int32_t col = 0; col < 5; ++col) {
        int32_t spawners = 0, guards = 0;
        for (match::AnimalEntity* enemy : enemies) {
            if (CellOf(*field, *enemy).x != col) continue;
            if (IsSpawner(enemy)) {
                ++spawners;
            } else {
                ++guards;
            }
        }
        // Exactly one non-spawner must share the column with at least one spawner. Two spawners
        // and one guard qualify; one spawner with no guard or with two does not. Rows play no part
        // in the count.
        if (spawners == 0 || guards != 1) continue;
        const std::optional<engine::Vec2Int> cell = FrontToBackScan(*field, col);
        if (!cell) continue;
        engine::Log::Info(
            "[SheepCapybaraBot] Spawner blocked by exactly 1 unit in col {}. Deploying Bull {} to "
            "{}",
            col, IdInSlot(slot), CellText(*cell));
        Deploy(slot, *cell);
        return true;
    }
    return false;
}

int32_t SheepCapybaraBotBehavior::GetWeightedRandomColumn(const match::BattleField& field) const {
    std::array<int32_t, 5> spawners{}, capybaras{};
    for (match::AnimalEntity* enemy : LiveEnemies()) {
        const int32_t col = CellOf(field, *enemy).x;
        if (col < 0 || col > 4) continue;
        if (IsSpawner(enemy)) {
            ++spawners[col];
        } else if (enemy->animalId >= 1 && enemy->animalId <= 3) {
            ++capybaras[col];
        }
    }
    std::vector<std::pair<int32_t, float>> candidates;
    float total = 0.0f;
    for (int32_t col = 0; col < 5; ++col) {
        if (!OwnHalfHasFreeCell(field, col)) continue;
        const float s = static_cast<float>(spawners[col]);
        const float c = static_cast<float>(capybaras[col]);
        // Spawner lanes dominate the draw: two spawners and one capybara weigh 19, a lane with
        // neither weighs 1, and four capybaras alone weigh about 0.2. The floors of 0.5 and 0.1
        // keep weights positive, so a crowded lane can still be drawn.
        const float weight =
            s > 0.0f ? std::max(10.0f * s - c, 0.5f) : std::max(1.0f - 0.2f * c, 0.1f);
        candidates.emplace_back(col, weight);
        total += weight;
    }
    if (candidates.empty()) return -1;
    // The draw walks the cumulative weights. With weights 10, 1 and 1, an r of 10.5 passes the
    // first sum of 10 and stops at the second candidate, whose sum is 11.
    const float r = engine::Random::Range(0.0f, total);
    float running = 0.0f;
    for (const auto& [col, weight] : candidates) {
        running += weight;
        if (running >= r) return col;
    }
    return candidates.front().first;
}

bool SheepCapybaraBotBehavior::TryDeploySheep() {
    // Only level 3 is deployed here; lambs and sheep in hand do not trigger this step.
    const int32_t slot = FirstSlotHolding(L3_SHEEP_ID);
    if (slot < 0) return false;
    match::BattleField* field = Field();
    if (field == nullptr) return false;
    const int32_t col = GetWeightedRandomColumn(*field);
    // A negative column means that no lane has a free cell in the own half.
    if (col < 0) return false;
    const std::optional<engine::Vec2Int> cell = FrontToBackScan(*field, col);
    if (!cell) return false;
    engine::Log::Info(
        "[SheepCapybaraBot] Deploying Level 3 Sheep from slot {} to weighted column {} at {}", slot,
        col, CellText(*cell));
    Deploy(slot, *cell);
    return true;
}

}  // namespace zoo::bots
