/*
 * Supplies the moves that the strategies have in common: tracking enemies, running postponed
 * actions, blocking and discharging. OnInitialize subscribes to the battlefield and fills the
 * enemy cache, the handlers keep it current, and Cleanup undoes both. The blocking steps read that
 * cache, choose a slot by the strategy's priority list, find a cell and deploy. A step returns
 * true once it has requested a deploy, which tells the caller that this think is spent.
 */
#include "bots/bot_strategy_steps.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/random.h"
#include "match/animal_entity.h"
#include "match/battle_field.h"
#include "match/player_api.h"

namespace zoo::bots {

// In a destructor the virtual call resolves to this class's Cleanup, not to an override further
// down. Running it again after an earlier Cleanup is harmless, since the field handle has been
// reset by then.
BotStrategySteps::~BotStrategySteps() {
    Cleanup();
}

float BotStrategySteps::GetThinkInterval() {
    return engine::Random::Range(1.0f, 2.0f);
}

void BotStrategySteps::OnInitialize() {
    match::BattleField* field = Field();
    if (field == nullptr) return;
    subscribedField_ = field;
    // The handlers capture a weak pointer because a shared copy would itself keep the token alive,
    // and the expiry test could then never succeed.
    std::weak_ptr<char> alive = alive_;
    addedToken_ = field->OnAnimalAdded.Subscribe([this, alive](match::AnimalEntity* e) {
        if (!alive.expired()) HandleAnimalAdded(e);
    });
    removedToken_ = field->OnAnimalRemoved.Subscribe([this, alive](match::AnimalEntity* e) {
        if (!alive.expired()) HandleAnimalRemoved(e);
    });
    // Units already on the board raised their added event before the subscription, so they are
    // passed through the same handler, which also drops duplicates.
    const match::BattleField::UnitList present = field->GetAnimals(Team() == 0 ? 1 : 0);
    for (const auto& ref : present)
        if (match::AnimalEntity* unit = ref.get(); unit != nullptr && !unit->IsDestroying())
            HandleAnimalAdded(unit);
}

void BotStrategySteps::Cleanup() {
    // The handle is empty if OnInitialize found no field or the field is gone, and then there is
    // nothing to unsubscribe from.
    if (match::BattleField* field = subscribedField_.get()) {
        field->OnAnimalAdded.Unsubscribe(addedToken_);
        field->OnAnimalRemoved.Unsubscribe(removedToken_);
    }
    subscribedField_.Reset();
    cachedEnemyAnimals.clear();
}

void BotStrategySteps::HandleAnimalAdded(match::AnimalEntity* entity) {
    if (entity == nullptr || entity->IsDestroying() || entity->team.get() == Team()) return;
    const bool known = std::any_of(cachedEnemyAnimals.begin(), cachedEnemyAnimals.end(),
                                   [entity](const auto& r) { return r.SameTarget(entity); });
    if (!known) cachedEnemyAnimals.emplace_back(entity);
}

void BotStrategySteps::HandleAnimalRemoved(match::AnimalEntity* entity) {
    if (entity == nullptr) return;
    std::erase_if(cachedEnemyAnimals, [entity](const auto& r) { return r.SameTarget(entity); });
}

std::vector<match::AnimalEntity*> BotStrategySteps::LiveEnemies() const {
    std::vector<match::AnimalEntity*> out;
    out.reserve(cachedEnemyAnimals.size());
    for (const auto& ref : cachedEnemyAnimals)
        if (match::AnimalEntity* unit = ref.get(); Alive(unit)) out.push_back(unit);
    return out;
}

bool BotStrategySteps::RunDeferredAction() {
    if (actionQueue.empty()) return false;
    // The action is taken off the queue before it runs, so it may queue further work itself; that
    // work waits for a later think.
    DeferredAction action = std::move(actionQueue.front());
    actionQueue.pop_front();
    if (action) action();
    return true;
}

// The order of the list beats the order of the slots: with priorities 7, 3 and a hand of 3, 7 the
// result is slot 1, not slot 0.
int32_t BotStrategySteps::FindBlockerSlot(const std::vector<int32_t>& priorityIds) const {
    for (int32_t id : priorityIds) {
        const int32_t slot = FirstSlotHolding(id);
        if (slot >= 0) return slot;
    }
    return -1;
}

bool BotStrategySteps::TryBlockEnemies() {
    return BlockStep(false);
}

bool BotStrategySteps::TryBlockBackFieldEnemies() {
    return BlockStep(true);
}

bool BotStrategySteps::BlockStep(bool backField) {
    match::BattleField* field = Field();
    if (field == nullptr) return false;
    const int32_t team = Team();
    struct Candidate {
        match::AnimalEntity* unit;
        engine::Vec2Int cell;
    };
    std::vector<Candidate> candidates;
    for (match::AnimalEntity* enemy : LiveEnemies()) {
        const engine::Vec2Int cell = CellOf(*field, *enemy);
        // The back field is the two rows at the bot's own end, 0 and 1 for team 0 or 8 and 9 for
        // team 1; the other mode takes the whole own territory.
        const bool wanted =
            backField ? (team == 0 ? cell.y == 0 || cell.y == 1 : cell.y == 8 || cell.y == 9)
                      : field->IsPlayerTerritory(cell, team);
        if (wanted) candidates.push_back({enemy, cell});
    }
    if (candidates.empty()) return false;
    // Blocking in the half: the enemy nearest the front first; in the back rows: the one
    // nearest the own goal first.
    const bool highFirst = backField ? team == 1 : team == 0;
    // For team 0, enemies at y 4 and y 1 are taken in that order in the half, while back rows 0
    // and 1 are taken with 0 first. The stable sort leaves enemies on the same row in cache order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [highFirst](const Candidate& a, const Candidate& b) {
                         return highFirst ? a.cell.y > b.cell.y : a.cell.y < b.cell.y;
                     });
    const std::vector<match::AnimalEntity*> own = OwnUnits(*field);
    for (const Candidate& c : candidates) {
        const engine::Vec2Int e = c.cell;
        const bool alreadyMet = std::any_of(own.begin(), own.end(), [&](match::AnimalEntity* u) {
            const engine::Vec2Int o = CellOf(*field, *u);
            return o.x == e.x && (team == 0 ? o.y >= e.y : o.y <= e.y);
        });
        if (alreadyMet) continue;
        const int32_t slot = FindBlockerSlot(BlockerIds());
        if (slot < 0) continue;
        engine::Vec2Int blockCell;
        if (!TryFindBlockCell(*field, e.x, e.y, D(), blockCell)) continue;
        // Read before Deploy, which may change the slot, because AfterBlock still needs the id.
        const int32_t blockerId = IdInSlot(slot);
        engine::Log::Info(backField ? BackFieldLogLine(e, slot)
                                    : BlockLogLine(e, blockerId, slot, blockCell));
        Deploy(slot, blockCell);
        if (!backField) AfterBlock(e, blockerId, blockCell);
        return true;
    }
    return false;
}

bool BotStrategySteps::TryFindBlockCell(const match::BattleField& field, int32_t col,
                                        int32_t enemyY, int32_t dir,
                                        engine::Vec2Int& blockCell) const {
    const int32_t back = BackRow();
    // Tries the cells beyond the enemy in the direction of dir, nearest first: with enemyY 4, dir
    // -1 and back row 0 these are rows 3, 2, 1 and 0. The column scan below is used only when all
    // of them are taken.
    for (int32_t row = enemyY + dir; dir < 0 ? row >= back : row <= back; row += dir) {
        const engine::Vec2Int cell{col, row};
        if (!field.IsOccupied(cell)) {
            blockCell = cell;
            return true;
        }
    }
    if (std::optional<engine::Vec2Int> scan = FrontToBackScan(field, col)) {
        blockCell = *scan;
        return true;
    }
    // This is also a real cell, so callers must go by the return value and not by blockCell.
    blockCell = {0, 0};
    return false;
}

bool BotStrategySteps::TryDischargeNonStrategyUnit() {
    match::BattleField* field = Field();
    if (field == nullptr) return false;
    const int32_t slot = FindBlockerSlot(DischargeList(*field));
    if (slot < 0) return false;
    // Fills row by row starting at the front row, columns 0 to 4 in each. The bounds test comes
    // first so that occupancy is asked only for cells on the board.
    for (int32_t step = 0; step < 5; ++step) {
        const int32_t row = FrontRow() + step * D();
        for (int32_t col = 0; col < 5; ++col) {
            const engine::Vec2Int cell{col, row};
            if (!field->IsInBounds(cell) || field->IsOccupied(cell)) continue;
            engine::Log::Info(DischargeLogLine(slot, IdInSlot(slot)));
            Deploy(slot, cell);
            return true;
        }
    }
    return false;
}

}  // namespace zoo::bots
