/*
 * Plays a strategy in stages: build a protected group in column 0, gather chics, work towards a
 * Holy Cow, then defend it and press on. Each think runs one postponed action if there is one;
 * otherwise UpdateGoal derives the current goal from board and hand, and ThinkAndAct tries that
 * goal's steps in order until one reports that it acted. The steps share no plan beyond
 * currentGoal and initialPressureDone, since each reads board and hand afresh. Their order within
 * a goal is therefore what sets the priorities.
 */
#include "bots/cow_chic_bot_behavior.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "engine/log.h"
#include "engine/random.h"
#include "match/animal_entity.h"
#include "match/battle_field.h"
#include "match/player_api.h"

namespace zoo::bots {

namespace {
// Inclusive bounds for counting chics. The counts test a range, so any other animal given an id
// between these two would be counted as well.
constexpr int32_t kChicMin = ids::kChicEgg;
constexpr int32_t kChicMax = ids::kRooster;
}  // namespace

const char* CowChicBotBehavior::GoalName(StrategyGoal goal) {
    switch (goal) {
        case StrategyGoal::InitialPressure:
            return "InitialPressure";
        case StrategyGoal::AcquireChic:
            return "AcquireChic";
        case StrategyGoal::ConstructCow:
            return "ConstructCow";
        case StrategyGoal::PostStrategy:
            return "PostStrategy";
    }
    return "";
}

// The order is the preference: kCow comes last and is spent only when none of the six before it is
// in the hand. The list is static because a reference to it is returned.
const std::vector<int32_t>& CowChicBotBehavior::BlockerIds() const {
    static const std::vector<int32_t> kBlockers{
        ids::kElderCapybara, ids::kCapybara, ids::kLamb, ids::kSheep,
        ids::kCalf,          ids::kChicEgg,  ids::kCow};
    return kBlockers;
}

std::string CowChicBotBehavior::BlockLogLine(engine::Vec2Int enemyCell, int32_t, int32_t slot,
                                             engine::Vec2Int) const {
    return fmt::format("[CowChicBot] Blocking enemy at {} col {} with slot {}", CellText(enemyCell),
                       enemyCell.x, slot);
}

std::string CowChicBotBehavior::BackFieldLogLine(engine::Vec2Int enemyCell, int32_t slot) const {
    return fmt::format(
        "[CowChicBot] Low-priority back-field block: Blocking enemy at {} col {} with slot {}",
        CellText(enemyCell), enemyCell.x, slot);
}

std::string CowChicBotBehavior::DischargeLogLine(int32_t slot, int32_t id) const {
    return fmt::format("[CowChicBot] Discharging slot {} (ID:{}) to release space (Goal:{})", slot,
                       id, GoalName(currentGoal));
}

int32_t CowChicBotBehavior::CountOwn(const match::BattleField* field, int32_t minId,
                                     int32_t maxId) const {
    // A missing field counts as no units, so callers that have not checked the pointer can still
    // ask.
    if (field == nullptr) return 0;
    int32_t n = 0;
    for (match::AnimalEntity* unit : OwnUnits(*field))
        if (unit->animalId >= minId && unit->animalId <= maxId) ++n;
    return n;
}

int32_t CowChicBotBehavior::CountOwnInColumn(const match::BattleField& field, int32_t col,
                                             int32_t minId, int32_t maxId) const {
    int32_t n = 0;
    for (match::AnimalEntity* unit : OwnUnits(field))
        if (unit->animalId >= minId && unit->animalId <= maxId && CellOf(field, *unit).x == col)
            ++n;
    return n;
}

// A cow in the hand counts too, so the goal moves to PostStrategy before she is deployed, and
// TryManageCowObjective brings her out from there.
bool CowChicBotBehavior::HolyCowExists(const match::BattleField* field) const {
    return CountOwn(field, L3_COW_ID, L3_COW_ID) > 0 || CountInHand(L3_COW_ID) > 0;
}

void CowChicBotBehavior::ThinkAndAct(match::GameManager&) {
    if (RunDeferredAction()) return;
    // Must come before the switch and the steps: TryMergeStep picks its pairs and DischargeLogLine
    // its text by currentGoal.
    UpdateGoal();
    using Step = bool (CowChicBotBehavior::*)();
    // Stops at the first step that returns true, so a think makes at most one move and a later
    // step gets its turn only when all earlier ones declined.
    auto run = [this](std::initializer_list<Step> steps) {
        for (Step step : steps)
            if ((this->*step)()) return;
    };
    using S = CowChicBotBehavior;
    switch (currentGoal) {
        case StrategyGoal::InitialPressure:
            run({&S::TryMergeStep, &S::TryDeployInitialPressure, &S::TryBlockEnemies,
                 &S::TryBlockBackFieldEnemies});
            break;
        // An egg on the board comes before everything else here, and hand space is released before
        // any blocking is considered.
        case StrategyGoal::AcquireChic:
            run({&S::TryMaintainEggOnField, &S::TryMergeStep, &S::TryDischargeNonStrategyUnit,
                 &S::TryBlockEnemies, &S::TryBlockHighThreatLane, &S::TryBlockBackFieldEnemies});
            break;
        case StrategyGoal::ConstructCow:
            run({&S::TryMaintainEggOnField, &S::TryMergeStep, &S::TryDischargeNonStrategyUnit,
                 &S::TryBlockEnemies, &S::TryBlockHighThreatLane, &S::TryManageCowObjective,
                 &S::TryBlockBackFieldEnemies});
            break;
        // Guarding the cow and the side lane come before merging and blocking. There is no
        // discharge step in this goal, and skirmishing is left for thinks in which nothing else
        // applies.
        case StrategyGoal::PostStrategy:
            run({&S::TryMaintainEggOnField, &S::TryInterceptBullWithCapy, &S::TryProtectHolyCow,
                 &S::TryDeployChicsSideLane, &S::TryMergeStep, &S::TryBlockEnemies,
                 &S::TryBlockHighThreatLane, &S::TryManageCowObjective,
                 &S::TryBlockBackFieldEnemies, &S::TrySkirmishPressure});
            break;
    }
}

void CowChicBotBehavior::UpdateGoal() {
    const match::BattleField* field = Field();
    // The opening is passed once: losing its units later does not bring InitialPressure back. The
    // other goals are worked out anew on each think and can go backwards, for example from
    // PostStrategy to AcquireChic when the cow is lost and no chic is in the hand.
    if (!initialPressureDone) {
        initialPressureDone = CheckInitialPressureCompleted(field);
        if (!initialPressureDone) {
            currentGoal = StrategyGoal::InitialPressure;
            return;
        }
        engine::Log::Info("[CowChicBot] Initial pressure completed! Starting strategy making.");
    }
    if (HolyCowExists(field)) {
        currentGoal = StrategyGoal::PostStrategy;
    } else if (CountInHand({ids::kChicEgg, ids::kChic, ids::kRooster}) > 0) {
        currentGoal = StrategyGoal::ConstructCow;
    } else {
        currentGoal = StrategyGoal::AcquireChic;
    }
}

bool CowChicBotBehavior::CheckInitialPressureCompleted(const match::BattleField* field) const {
    if (field == nullptr) return false;
    // All of it must stand in column 0: one L2 capybara with two eggs is enough, but the same eggs
    // with the capybara in column 1 are not.
    return CountOwnInColumn(*field, 0, L2_CAPYBARA_ID, L2_CAPYBARA_ID) > 0 &&
           CountOwnInColumn(*field, 0, kChicMin, kChicMax) >= 2;
}

bool CowChicBotBehavior::TryMergeStep() {
    const match::BattleField* field = Field();
    std::vector<std::pair<int32_t, int32_t>> pairs;
    if (currentGoal == StrategyGoal::InitialPressure) {
        // One L2 capybara, on the board or in the hand, is enough for the opening, so the pair
        // that merges two capybaras is offered only while there is none.
        if (CountOwn(field, L2_CAPYBARA_ID, L2_CAPYBARA_ID) > 0 ||
            CountInHand(L2_CAPYBARA_ID) > 0) {
            pairs = {{ids::kLamb, ids::kCapybara}};
        } else {
            pairs = {{ids::kCapybara, ids::kCapybara}, {ids::kLamb, ids::kCapybara}};
        }
    } else {
        pairs = {{ids::kChicEgg, ids::kCapybara},
                 {ids::kDairyCow, ids::kDairyCow},
                 {ids::kCow, ids::kCow},
                 {ids::kLamb, ids::kCapybara}};
        const int32_t handTwos = CountInHand(L2_CAPYBARA_ID);
        // With one L2 capybara on the board, one in the hand and two chics on the board, 1 + 1 >=
        // 2 and 2 < 3 hold, so the capybara pair is left out. With three chics on the board it is
        // left out only from three L2 capybaras in the hand upwards.
        const bool plentiful = CountOwn(field, L2_CAPYBARA_ID, L2_CAPYBARA_ID) + handTwos >= 2 &&
                               (CountOwn(field, kChicMin, kChicMax) < 3 || handTwos > 2);
        if (!plentiful) pairs.push_back({ids::kCapybara, ids::kCapybara});
        for (auto p : {std::pair{ids::kChic, ids::kChic},
                       {ids::kChicEgg, ids::kChicEgg},
                       {ids::kSheep, ids::kSheep},
                       {ids::kElderCapybara, ids::kElderCapybara}})
            pairs.push_back(p);
        // Calves and bulls are merged only in this goal; before it, DischargeList offers both for
        // release instead.
        if (currentGoal == StrategyGoal::PostStrategy) {
            pairs.push_back({ids::kCalf, ids::kCalf});
            pairs.push_back({ids::kBull, ids::kBull});
        }
    }
    // The order of the pairs is their priority, and the first merge that succeeds ends the step.
    for (const auto& [a, b] : pairs)
        if (TryMergeSpecificPair(a, b)) return true;
    return false;
}

bool CowChicBotBehavior::TryDeployInitialPressure() {
    match::BattleField* field = Field();
    if (field == nullptr) return false;
    const engine::Vec2Int front{0, FrontRow()};
    // If the protector is not in the hand or the front cell is taken, control falls through, so
    // chics may be placed before their protector.
    if (CountOwnInColumn(*field, 0, L2_CAPYBARA_ID, L2_CAPYBARA_ID) == 0) {
        const int32_t slot = FirstSlotHolding(L2_CAPYBARA_ID);
        if (slot >= 0 && !field->IsOccupied(front)) {
            engine::Log::Info("[CowChicBot] InitialPressure: Deploying L2 Capybara protector at {}",
                              CellText(front));
            Deploy(slot, front);
            return true;
        }
    }
    // Two chics in column 0 meet the opening's condition, so no more are spent on it.
    if (CountOwnInColumn(*field, 0, kChicMin, kChicMax) >= 2) return false;
    const int32_t chic = FirstSlotHolding(L1_CHIC_ID);
    if (chic < 0) return false;
    // Starts at 1 to leave the front cell free for the protector.
    for (int32_t step = 1; step < 5; ++step) {
        const engine::Vec2Int cell{0, FrontRow() + step * D()};
        if (!field->IsInBounds(cell) || field->IsOccupied(cell)) continue;
        engine::Log::Info("[CowChicBot] InitialPressure: Deploying Chic behind protector at {}",
                          CellText(cell));
        Deploy(chic, cell);
        return true;
    }
    return false;
}

bool CowChicBotBehavior::TryMaintainEggOnField() {
    match::BattleField* field = Field();
    if (field == nullptr) return false;
    // Any chic anywhere on the board satisfies this step, yet only an L1 chic from the hand is
    // used to restore one.
    if (CountOwn(field, kChicMin, kChicMax) > 0) return false;
    const int32_t slot = FirstSlotHolding(L1_CHIC_ID);
    if (slot < 0) return false;
    const std::optional<engine::Vec2Int> cell = FrontToBackScan(*field, 0);
    // With column 0 full the step declines, which leaves the think to the steps after it.
    if (!cell) return false;
    engine::Log::Info(
        "[CowChicBot] Deploying egg from slot {} to column 0 to maintain at least one egg on field",
        slot);
    Deploy(slot, *cell);
    return true;
}

std::vector<int32_t> CowChicBotBehavior::DischargeList(const match::BattleField& field) const {
    std::vector<int32_t> list{ids::kBulldozer, ids::kBull, ids::kCalf};
    const int32_t ones = CountInHand(L1_CAPYBARA_ID);
    const int32_t fours = CountInHand(L1_SHEEP_ID);
    // With fewer than two empty slots the list is generous; otherwise lambs and capybaras are
    // released only from four of a kind upwards.
    if (EmptySlotCount() < 2) {
        const int32_t twos = CountInHand(L2_CAPYBARA_ID);
        // With two L2 capybaras in the hand and three chics on the board, 2 < 4 and 3 > 2 hold, so
        // the L2 capybaras stay. With a Holy Cow, a single one is kept as well.
        const bool keepCapybaras = (twos < 4 && CountOwn(&field, kChicMin, kChicMax) > 2) ||
                                   (HolyCowExists(&field) && twos < 2);
        if (fours >= 3) list.push_back(ids::kLamb);
        // An id may be listed twice. The early entry moves it ahead of kElderCapybara when there
        // are three or more, and the later one has no further effect because FindBlockerSlot stops
        // at the first id it finds.
        if (ones >= 3) list.push_back(ids::kCapybara);
        if (!keepCapybaras) list.push_back(ids::kElderCapybara);
        list.push_back(ids::kCapybara);
        list.push_back(ids::kLamb);
    } else {
        if (fours >= 4) list.push_back(ids::kLamb);
        if (ones >= 4) list.push_back(ids::kCapybara);
    }
    return list;
}

bool CowChicBotBehavior::TryBlockHighThreatLane() {
    match::BattleField* field = Field();
    if (field == nullptr) return false;
    std::array<int32_t, 5> sums{};
    for (match::AnimalEntity* enemy : LiveEnemies()) {
        // Motionless enemies do not advance, so their power is left out of the lane's sum.
        if (enemy->speed.get() == 0.0f) continue;
        const int32_t col = CellOf(*field, *enemy).x;
        if (col >= 0 && col < 5) sums[col] += enemy->power.get();
    }
    int32_t lane = -1;
    for (int32_t col = 0; col < 5; ++col) {
        // A sum equal to the threshold is not enough. Between lanes with the same sum the lower
        // column wins, because a later one must be strictly greater to replace it.
        if (static_cast<float>(sums[col]) <= HIGH_THREAT_POWER_THRESHOLD) continue;
        if (lane < 0 || sums[col] > sums[lane]) lane = col;
    }
    if (lane < 0) return false;
    // Only the strongest lane is considered: if it already has a defender the step ends, even when
    // another lane is above the threshold.
    if (OwnUnitInColumnInOwnHalf(*field, lane)) return false;
    const int32_t slot = FindBlockerSlot({ids::kElderCapybara, ids::kCapybara});
    if (slot < 0) return false;
    // A full lane still gets the request; the deploy refuses the occupied front cell.
    const engine::Vec2Int cell =
        FrontToBackScan(*field, lane).value_or(engine::Vec2Int{lane, FrontRow()});
    engine::Log::Info("[CowChicBot] High-threat lane {} (power:{}). Blocking at {}", lane,
                      sums[lane], CellText(cell));
    Deploy(slot, cell);
    return true;
}

bool CowChicBotBehavior::TryManageCowObjective() {
    match::BattleField* field = Field();
    if (field == nullptr) return false;
    // One Holy Cow on the board at a time; another one in the hand stays there until the first is
    // gone.
    if (CountOwn(field, L3_COW_ID, L3_COW_ID) > 0) return false;
    const int32_t slot = FirstSlotHolding(L3_COW_ID);
    if (slot < 0) return false;
    const engine::Vec2Int back{2, BackRow()};
    if (!field->IsOccupied(back)) {
        engine::Log::Info("[CowChicBot] Deploying Holy Cow to middle lane back row {}",
                          CellText(back));
        Deploy(slot, back);
        return true;
    }
    // The back cell of column 2 is taken, so the next four cells of the same column are tried, the
    // closest to it first.
    for (int32_t step = 1; step < 5; ++step) {
        const engine::Vec2Int cell{2, BackRow() - step * D()};
        if (!field->IsInBounds(cell) || field->IsOccupied(cell)) continue;
        engine::Log::Info("[CowChicBot] Deploying Holy Cow to column 2 fallback at {}",
                          CellText(cell));
        Deploy(slot, cell);
        return true;
    }
    return false;
}

bool CowChicBotBehavior::TryInterceptBullWithCapy() {
    match::BattleField* field = Field();
    if (field == nullptr) return false;
    const int32_t slot = FirstSlotHolding(L2_CAPYBARA_ID);
    if (slot < 0) return false;
    for (match::AnimalEntity* enemy : LiveEnemies()) {
        const int32_t id = enemy->animalId;
        // Only ids 10 to 12 are answered, and only in columns 1 to 3; such units in columns 0 and
        // 4 are passed over and the search goes on.
        if (id < 10 || id > 12) continue;
        const engine::Vec2Int bull = CellOf(*field, *enemy);
        if (bull.x < 1 || bull.x > 3) continue;
        // The first bull in the middle lanes decides, whether or not a cell is found for it.
        for (int32_t step = 1; step <= 4; ++step) {
            // Starts with the cell next to the bull and goes up to four cells away, so a bull at y
            // 6 gets its blocker as close as the occupied cells allow.
            const engine::Vec2Int cell{bull.x, bull.y + step * D()};
            if (!field->IsInBounds(cell) || field->IsOccupied(cell)) continue;
            engine::Log::Info("[CowChicBot] Intercepting Bull at {} with L2 Capybara at {}",
                              CellText(bull), CellText(cell));
            Deploy(slot, cell);
            return true;
        }
        return false;
    }
    return false;
}

bool CowChicBotBehavior::TryProtectHolyCow() {
    match::BattleField* field = Field();
    if (field == nullptr) return false;
    match::AnimalEntity* cow = nullptr;
    for (match::AnimalEntity* unit : OwnUnits(*field)) {
        if (unit->animalId == L3_COW_ID) {
            cow = unit;
            break;
        }
    }
    if (cow == nullptr) return false;
    const engine::Vec2Int cowCell = CellOf(*field, *cow);
    const engine::Vec2Int front{cowCell.x, cowCell.y - D()};
    for (match::AnimalEntity* unit : OwnUnits(*field))
        if (unit->animalId == L2_CAPYBARA_ID && CellOf(*field, *unit) == front) return false;
    // Any unit on this cell ends the step, whichever side it belongs to; no other cell near the
    // cow is tried.
    if (field->IsOccupied(front)) return false;
    const int32_t slot = FirstSlotHolding(L2_CAPYBARA_ID);
    if (slot < 0) return false;
    engine::Log::Info("[CowChicBot] Deploying L2 Capybara in front of Holy Cow at {}",
                      CellText(front));
    Deploy(slot, front);
    return true;
}

bool CowChicBotBehavior::TryDeployChicsSideLane() {
    match::BattleField* field = Field();
    if (field == nullptr) return false;
    int32_t chicSlot = -1;
    const match::PlayerAPI* player = api.get();
    if (player == nullptr) return false;
    for (int32_t i = 0; i < static_cast<int32_t>(player->animals().size()); ++i) {
        const auto& a = player->animals()[i];
        // Takes the first slot with any chic id, unlike the opening and the egg step, which deploy
        // only L1 chics.
        if (a && a->id >= kChicMin && a->id <= kChicMax) {
            chicSlot = i;
            break;
        }
    }
    if (chicSlot < 0) return false;
    const engine::Vec2Int protector{0, FrontRow()};
    bool ownOnProtector = false;
    for (match::AnimalEntity* unit : OwnUnits(*field))
        if (CellOf(*field, *unit) == protector) ownOnProtector = true;
    if (!ownOnProtector && !field->IsOccupied(protector)) {
        int32_t reserve = 0;
        // Holds L2 capybaras back for other duties: with three chics on the board at least four
        // must be in the hand before one goes to the side lane, and with a Holy Cow and fewer
        // chics at least two.
        if (CountOwn(field, kChicMin, kChicMax) >= 3) {
            reserve = 3;
        } else if (HolyCowExists(field)) {
            reserve = 1;
        }
        if (CountInHand(L2_CAPYBARA_ID) > reserve) {
            engine::Log::Info(
                "[CowChicBot] Deploying L2 Capybara protector to Chic side lane at {}",
                CellText(protector));
            // The count above is greater than a reserve of at least 0, so a slot with this id
            // exists.
            Deploy(FirstSlotHolding(L2_CAPYBARA_ID), protector);
            return true;
        }
    }
    // Reached also when no protector could be spared; the front cell is left out so that one can
    // still be placed there later.
    for (int32_t step = 1; step < 5; ++step) {
        const engine::Vec2Int cell{0, FrontRow() + step * D()};
        if (!field->IsInBounds(cell) || field->IsOccupied(cell)) continue;
        engine::Log::Info("[CowChicBot] Deploying Chic {} behind protector cell at {}",
                          IdInSlot(chicSlot), CellText(cell));
        Deploy(chicSlot, cell);
        return true;
    }
    return false;
}

bool CowChicBotBehavior::TrySkirmishPressure() {
    match::BattleField* field = Field();
    if (field == nullptr) return false;
    const std::vector<match::AnimalEntity*> enemies = LiveEnemies();
    // A single live enemy in the bot's territory calls the skirmish off, so units are not spent on
    // attack while there is something to defend.
    for (match::AnimalEntity* enemy : enemies)
        if (field->IsPlayerTerritory(CellOf(*field, *enemy), Team())) return false;
    // Needs two from each group, so that after the deploy at least one capybara and one of the
    // lighter animals remain in the hand.
    if (CountInHand({ids::kCapybara, ids::kElderCapybara}) <= 1) return false;
    if (CountInHand({ids::kLamb, ids::kSheep, ids::kCalf}) <= 1) return false;
    // The count just checked covers the same three ids, so a slot is found; lambs go first, calves
    // last.
    const int32_t slot = FindBlockerSlot({ids::kLamb, ids::kSheep, ids::kCalf});
    std::vector<int32_t> columns;
    for (int32_t col = 0; col < 5; ++col) {
        bool blocked = false;
        // A motionless enemy that is not a spawner closes its column, while a spawner leaves it
        // open as a target.
        for (match::AnimalEntity* enemy : enemies)
            if (CellOf(*field, *enemy).x == col && enemy->speed.get() == 0.0f && !IsSpawner(enemy))
                blocked = true;
        if (!blocked) columns.push_back(col);
    }
    if (columns.empty()) return false;
    // The draw is an index into the open columns, not a column number: with columns 0, 2 and 4
    // open, index 1 means column 2.
    const int32_t col = columns[engine::Random::RangeInt(0, static_cast<int>(columns.size()))];
    const std::optional<engine::Vec2Int> cell = FrontToBackScan(*field, col);
    // If the drawn column has no free cell the step gives up for this think instead of drawing
    // again.
    if (!cell) return false;
    engine::Log::Info("[CowChicBot] Skirmish: ID {} to col {} at {}", IdInSlot(slot), col,
                      CellText(*cell));
    Deploy(slot, *cell);
    return true;
}

}  // namespace zoo::bots
