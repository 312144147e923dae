/*
 * Tests single decisions of two bots on hand-made boards: which enemy to block and from which
 * cell, and which animal to give up to release space. Most cases are table rows that state a
 * board, a hand and the expected cell or log line, and a shared test body plays each row through.
 * Direct calls to a step test its return value, while a full Think also tests that the step is
 * reached.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bot_fixture.h"
#include "bots/cow_chic_bot_behavior.h"
#include "bots/sheep_capybara_bot_behavior.h"

namespace zoo::bots::testing {
namespace {

using engine::LogLevel;
using engine::Vec2Int;

struct OwnUnit {
    Vec2Int cell;
    // Chooses the unit's id: 13 stands still and 4 walks. A standing unit makes its cell unusable
    // for the blocker, while a walking one may share it.
    bool stationary;
};

struct BlockCase {
    const char* name;
    int32_t team;
    std::vector<Vec2Int> enemies;  // in the order they enter the battlefield
    std::vector<OwnUnit> own;
    std::optional<Vec2Int> blockedEnemy;
    std::optional<Vec2Int> blockCell;
};
void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

class BlockingTest : public BoardTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockingTest, PriorityListBotBlocksOnTheRightCell) {
    const BlockCase& c = GetParam();
    Seat("bot_sheepCapybara", c.team);
    const int32_t enemyTeam = 1 - c.team;
    for (const OwnUnit& u : c.own) Place(u.stationary ? 13 : 4, c.team, u.cell);
    for (Vec2Int e : c.enemies) Place(ids::kLamb, enemyTeam, e);
    Hand({ids::kElderCapybara});
    Think();
    // With no block expected, the capybara has to stay in slot 0, so no other step of the Think
    // may spend it either.
    if (!c.blockCell) {
        EXPECT_FALSE(log.ContainsSubstring(LogLevel::Info, "Blocking enemy"));
        EXPECT_EQ(HandIds()[0], 2);
        return;
    }
    EXPECT_TRUE(log.Contains(
        LogLevel::Info,
        fmt::format("[SheepCapybaraBot] Blocking enemy at {} in column {} with animal 2 from slot "
                    "0 to {}",
                    CellText(*c.blockedEnemy), c.blockedEnemy->x, CellText(*c.blockCell))));
    EXPECT_TRUE(HasUnit(c.team, *c.blockCell, 2));
    EXPECT_EQ(HandIds()[0], 0);
}

// For team 0 the blocker goes one row nearer to row 0 than the enemy, for team 1 one row nearer to
// row 9: an enemy at (2, 7) is met at (2, 8). A standing unit in that cell moves the block one
// further back, so (3, 2) with a unit at (3, 1) gives (3, 0). When no cell behind is left, the
// search starts at the front row, as for (2, 0), which gives (2, 4).
INSTANTIATE_TEST_SUITE_P(
    Cells, BlockingTest,
    ::testing::Values(
        BlockCase{"OwnUnitAheadSkips", 0, {{3, 2}}, {{{3, 4}, false}}, {}, {}},
        BlockCase{"OwnUnitOnSameRowSkips", 0, {{3, 2}}, {{{3, 2}, false}}, {}, {}},
        BlockCase{"StationaryBehindPushesBack",
                  0,
                  {{3, 2}},
                  {{{3, 1}, true}},
                  Vec2Int{3, 2},
                  Vec2Int{3, 0}},
        BlockCase{"WalkingBehindSharesCell",
                  0,
                  {{3, 2}},
                  {{{3, 1}, false}},
                  Vec2Int{3, 2},
                  Vec2Int{3, 1}},
        BlockCase{"Team1FullColumnFallsBackToScan",
                  1,
                  {{1, 6}},
                  {{{1, 7}, true}, {{1, 8}, true}, {{1, 9}, true}},
                  Vec2Int{1, 6},
                  Vec2Int{1, 5}},
        BlockCase{"Team1BlocksTowardRow9", 1, {{2, 7}}, {}, Vec2Int{2, 7}, Vec2Int{2, 8}},
        BlockCase{
            "Team0FarthestFromGoalFirst", 0, {{1, 1}, {4, 3}}, {}, Vec2Int{4, 3}, Vec2Int{4, 2}},
        BlockCase{
            "Team1FarthestFromGoalFirst", 1, {{0, 8}, {2, 6}}, {}, Vec2Int{2, 6}, Vec2Int{2, 7}},
        BlockCase{"SameRowKeepsEntryOrder", 0, {{4, 3}, {1, 3}}, {}, Vec2Int{4, 3}, Vec2Int{4, 2}},
        BlockCase{
            "EnemyOnBackRowBlocksFromTheFront", 0, {{2, 0}}, {}, Vec2Int{2, 0}, Vec2Int{2, 4}},
        BlockCase{"EnemyOutsideTheHalfIsIgnored", 0, {{2, 5}}, {}, {}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(BoardTest, GoalDrivenBlockLineAndNoBlockerMeansNoLog) {
    Seat("bot_cowChic", 0);
    Place(ids::kLamb, 1, {3, 2});
    // The lamb in slot 7 is expected over the calf in slot 0, so the choice goes by id and not by
    // slot.
    Hand({ids::kCalf, 0, 0, 0, 0, 0, 0, ids::kLamb});
    EXPECT_TRUE(Strategy<CowChicBotBehavior>()->TryBlockEnemies());
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, "[CowChicBot] Blocking enemy at (3, 2) col 3 with slot 7"));
    log.Clear();
    Hand({ids::kBull, ids::kBulldozer});
    EXPECT_FALSE(Strategy<CowChicBotBehavior>()->TryBlockEnemies());
    EXPECT_FALSE(Strategy<CowChicBotBehavior>()->TryBlockBackFieldEnemies());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(BoardTest, BackFieldBlockTakesTheEnemyNearestTheGoal) {
    Seat("bot_sheepCapybara", 1);
    Place(ids::kLamb, 0, {2, 8});
    Place(ids::kLamb, 0, {3, 9});
    Hand({0, 0, ids::kSheep});
    // The choice is the reverse of the ordinary block: for team 1 the enemy at row 9 comes before
    // the one at row 8. No row lies behind row 9, so the sheep lands on the front cell (3, 5).
    EXPECT_TRUE(Strategy<SheepCapybaraBotBehavior>()->TryBlockBackFieldEnemies());
    EXPECT_TRUE(log.Contains(
        LogLevel::Info,
        "[SheepCapybaraBot] Low-priority back-field block: Blocking enemy at (3, 9) col 3 with "
        "slot 2"));
    EXPECT_TRUE(HasUnit(1, {3, 5}, 5));
}

struct DischargeCase {
    const char* name;
    const char* botId;
    std::vector<int32_t> hand;
    std::vector<Vec2Int> fullCells;  // own stationary units
    int32_t slot;
    Vec2Int cell;
    const char* line;
};
void PrintTo(const DischargeCase& c, std::ostream* os) {
    *os << c.name;
}

class DischargeTest : public BoardTest, public ::testing::WithParamInterface<DischargeCase> {};

TEST_P(DischargeTest, DeploysTheFirstListedIdOnTheFirstFreeFrontCell) {
    const DischargeCase& c = GetParam();
    Seat(c.botId, 0);
    // Strategy gives null when the seated bot is of the other kind, so this flag is set for the
    // goal-driven bot alone.
    if (auto* cow = Strategy<CowChicBotBehavior>()) cow->initialPressureDone = true;
    Occupy(c.fullCells, 0);
    // No animal id occurs twice in a hand, so a merge can't use up the Think before the discharge.
    Hand(c.hand);
    const int32_t id = c.hand[c.slot];
    Think();
    EXPECT_TRUE(log.Contains(LogLevel::Info, c.line)) << c.line;
    EXPECT_TRUE(HasUnit(0, c.cell, id));
    EXPECT_EQ(HandIds()[c.slot], 0);
}

// With 10 in slot 0 and 12 further on, bot_cowChic gives up the 12 but bot_sheepCapybara the 10,
// since each works from its own list. Cells are tried from column 0 along the front row and then
// one row back: five full cells at row 4 lead to (0, 3).
INSTANTIATE_TEST_SUITE_P(
    Order, DischargeTest,
    ::testing::Values(
        DischargeCase{
            "ListOrderNotSlotOrder",
            "bot_cowChic",
            {10, 0, 0, 0, 0, 12},
            {},
            5,
            {0, 4},
            "[CowChicBot] Discharging slot 5 (ID:12) to release space (Goal:AcquireChic)"},
        DischargeCase{
            "FullHandGivesUpTheSpareCapybara",
            "bot_cowChic",
            {2, 4, 13, 14, 5, 8, 6},
            {},
            0,
            {0, 4},
            "[CowChicBot] Discharging slot 0 (ID:2) to release space (Goal:ConstructCow)"},
        DischargeCase{
            "FrontRowFullUsesNextRow",
            "bot_cowChic",
            {0, 11},
            {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}},
            1,
            {0, 3},
            "[CowChicBot] Discharging slot 1 (ID:11) to release space (Goal:AcquireChic)"},
        DischargeCase{"PriorityListChicsFirst",
                      "bot_sheepCapybara",
                      {10, 0, 0, 7},
                      {},
                      3,
                      {0, 4},
                      "[SheepCapybaraBot] Discharging slot 3 (ID:7) to release space"},
        DischargeCase{"PriorityListFullHandBullsLast",
                      "bot_sheepCapybara",
                      {10, 2, 5, 6, 12, 1, 4},
                      {{0, 4}},
                      0,
                      {1, 4},
                      "[SheepCapybaraBot] Discharging slot 0 (ID:10) to release space"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zoo::bots::testing
