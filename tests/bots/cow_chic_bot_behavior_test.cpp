/*
 * Plays single thinks of the cow-chic strategy on prepared boards and checks its log lines, its
 * hand and the units it places. Each test seats the bot first, then sets up units and hand, and
 * then calls Think, since the helpers work on the room that Seat starts. The opening tests begin
 * with the strategy's initial goal, while the later ones set initialPressureDone so that the think
 * goes past the opening.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bot_fixture.h"
#include "bots/cow_chic_bot_behavior.h"

namespace zoo::bots::testing {
namespace {

using engine::LogLevel;
using engine::Vec2Int;
using Goal = CowChicBotBehavior::StrategyGoal;

constexpr const char* kCompleted =
    "[CowChicBot] Initial pressure completed! Starting strategy making.";

class CowChicTest : public BoardTest {
  protected:
    // Null if the seated bot has another strategy, so the bot id passed to Seat must select the
    // cow-chic one.
    CowChicBotBehavior* Bot() { return Strategy<CowChicBotBehavior>(); }
};

TEST_F(CowChicTest, OpeningMergesCapybarasUnlessALevelTwoExists) {
    Seat("bot_cowChic", 0);
    Hand({ids::kCapybara, ids::kCapybara});
    Think();
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, "[BotBehavior] Merging slot 0 (ID:1) and slot 1 (ID:1)"));
    // The merged animal lands in the second slot named in the log line.
    EXPECT_EQ(HandIds()[1], 2);

    // A 2 in hand: only the sheep-capybara pair is tried, so the ones stay.
    log.Clear();
    // Replaces the whole hand, so the first merge has no effect on this part.
    Hand({ids::kCapybara, ids::kCapybara, 0, ids::kLamb, ids::kElderCapybara});
    Think();
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, "[BotBehavior] Merging slot 3 (ID:4) and slot 0 (ID:1)"));
    // Slot 1 would hold a 2 if the two ones had been merged again.
    EXPECT_EQ(HandIds()[1], 1);
    EXPECT_EQ(HandIds()[3], 0);
    EXPECT_EQ(Bot()->currentGoal, Goal::InitialPressure);
}

class CowChicOpeningTest : public CowChicTest, public ::testing::WithParamInterface<int32_t> {};

// The formation fills column 0 from the front row back, one unit per think: protector, egg, egg.
// That is rows 4, 3, 2 for team 0 and rows 5, 6, 7 for team 1.
TEST_P(CowChicOpeningTest, BuildsColumnZeroThenLeavesTheOpeningForGood) {
    const int32_t team = GetParam();
    const int32_t front = team == 0 ? 4 : 5;
    // Step from the front row towards the team's own back row.
    const int32_t d = team == 0 ? -1 : 1;
    Seat("bot_cowChic", team);
    // The egg sits in an earlier slot than the protector, so the order of deployment cannot come
    // from slot order.
    Hand({0, ids::kChicEgg, ids::kElderCapybara});
    Think();
    EXPECT_TRUE(log.Contains(LogLevel::Info,
                             "[CowChicBot] InitialPressure: Deploying L2 Capybara protector at " +
                                 CellText({0, front})));
    EXPECT_TRUE(HasUnit(team, {0, front}, 2));
    Think();
    EXPECT_TRUE(log.Contains(LogLevel::Info,
                             "[CowChicBot] InitialPressure: Deploying Chic behind protector at " +
                                 CellText({0, front + d})));
    // Handed over only now, so the previous think had a single egg to place.
    bot->GiveAnimal(5, match::Animal(ids::kChicEgg));
    Think();
    EXPECT_TRUE(HasUnit(team, {0, front + 2 * d}, 7));
    // Placing the last unit does not end the opening by itself; the goal changes when a later
    // think finds the formation complete.
    EXPECT_EQ(Bot()->currentGoal, Goal::InitialPressure);
    EXPECT_FALSE(log.Contains(LogLevel::Info, kCompleted));

    // The formation stands: the next think notices once and never again.
    Think();
    EXPECT_EQ(log.Count(LogLevel::Info, kCompleted), 1);
    EXPECT_EQ(Bot()->currentGoal, Goal::AcquireChic);
    // Iterates over a copy, so the loop does not depend on what OnDeath does to the field's list.
    // With the formation gone, a strategy that judged by the board alone would start the opening
    // again.
    for (const auto& ref : std::vector(field->GetAnimals(team)))
        if (auto* u = ref.get()) u->OnDeath();
    // The same pair that the opening merges in the first test.
    Hand({ids::kCapybara, ids::kCapybara});
    Think();
    EXPECT_EQ(log.Count(LogLevel::Info, kCompleted), 1);
    EXPECT_NE(Bot()->currentGoal, Goal::InitialPressure);
}

INSTANTIATE_TEST_SUITE_P(Teams, CowChicOpeningTest, ::testing::Values(0, 1),
                         [](const auto& p) { return "Team" + std::to_string(p.param); });

// Blocked cells are filled with the bot's own units; cell is where the holy cow must end up, and
// line is the exact log text.
struct HolyCowCase {
    const char* name;
    int32_t team;
    std::vector<Vec2Int> blocked;
    Vec2Int cell;
    const char* line;
};
void PrintTo(const HolyCowCase& c, std::ostream* os) {
    *os << c.name;
}

class HolyCowTest : public CowChicTest, public ::testing::WithParamInterface<HolyCowCase> {};

TEST_P(HolyCowTest, HolyCowInHandSwitchesGoalAndGoesToTheMiddleBackRow) {
    const HolyCowCase& c = GetParam();
    Seat("bot_cowChic", c.team);
    // Without this the think would still be in the opening.
    Bot()->initialPressureDone = true;
    Occupy(c.blocked, c.team);
    Hand({0, 0, ids::kHolyCow});
    Think();
    EXPECT_EQ(Bot()->currentGoal, Goal::PostStrategy);
    EXPECT_TRUE(log.Contains(LogLevel::Info, c.line)) << c.line;
    EXPECT_TRUE(HasUnit(c.team, c.cell, 15));
}

// The back row is row 0 for team 0 and row 9 for team 1. If it is taken, the search moves forward
// within column 2: with (2, 0) and (2, 1) filled, team 0 lands on (2, 2).
INSTANTIATE_TEST_SUITE_P(
    Cells, HolyCowTest,
    ::testing::Values(HolyCowCase{"Team0BackRow",
                                  0,
                                  {},
                                  {2, 0},
                                  "[CowChicBot] Deploying Holy Cow to middle lane back row (2, 0)"},
                      HolyCowCase{"Team1BackRow",
                                  1,
                                  {},
                                  {2, 9},
                                  "[CowChicBot] Deploying Holy Cow to middle lane back row (2, 9)"},
                      HolyCowCase{"Team0Fallback",
                                  0,
                                  {{2, 0}, {2, 1}},
                                  {2, 2},
                                  "[CowChicBot] Deploying Holy Cow to column 2 fallback at (2, 2)"},
                      HolyCowCase{
                          "Team1Fallback",
                          1,
                          {{2, 9}},
                          {2, 8},
                          "[CowChicBot] Deploying Holy Cow to column 2 fallback at (2, 8)"}),
    [](const auto& p) { return std::string(p.param.name); });

// The columns hold the total enemy power placed in lanes 1 and 3.
struct LaneCase {
    const char* name;
    int32_t column1;
    int32_t column3;
    int32_t lane;  // -1: none
};
void PrintTo(const LaneCase& c, std::ostream* os) {
    *os << c.name;
}

class HighThreatTest : public CowChicTest, public ::testing::WithParamInterface<LaneCase> {};

// Power counts at face value whatever the row, unlike the distance-weighted threat in the
// analyzer, and a lane must exceed 60 to be blocked.
TEST_P(HighThreatTest, BlocksTheStrongestLaneAboveSixty) {
    const LaneCase& c = GetParam();
    Seat("bot_cowChic", 0);
    Bot()->initialPressureDone = true;
    Place(ids::kChic, 1, {1, 7}, std::nullopt, c.column1);
    // Lane 3 is split over two units, so the result depends on adding them: a total of 61 is 60 +
    // 1, and neither unit passes the limit alone.
    Place(ids::kChic, 1, {3, 8}, std::nullopt, c.column3 - 1);
    Place(ids::kChic, 1, {3, 9}, std::nullopt, 1);
    // At 90 this lane would win every case if stationary units were counted.
    Place(ids::kCow, 1, {0, 9}, std::nullopt, 90);  // stationary: never a threat
    Hand({0, ids::kElderCapybara});
    Think();
    // With no lane to block, the capybara must still be in its slot.
    if (c.lane < 0) {
        EXPECT_FALSE(log.ContainsSubstring(LogLevel::Info, "High-threat lane"));
        EXPECT_EQ(HandIds()[1], 2);
        return;
    }
    const int32_t power = c.lane == 1 ? c.column1 : c.column3;
    EXPECT_TRUE(
        log.Contains(LogLevel::Info,
                     fmt::format("[CowChicBot] High-threat lane {} (power:{}). Blocking at ({}, 4)",
                                 c.lane, power, c.lane)));
    // Row 4 is the front row of team 0, so the blocker stands at the edge of its own half.
    EXPECT_TRUE(HasUnit(0, {c.lane, 4}, 2));
}

// Lanes with equal sums go to the lower column, and exactly 60 is not enough.
INSTANTIATE_TEST_SUITE_P(Sums, HighThreatTest,
                         ::testing::Values(LaneCase{"EqualSumsKeepTheLowerLane", 61, 61, 1},
                                           LaneCase{"GreaterSumWins", 61, 62, 3},
                                           LaneCase{"SixtyIsNoThreat", 60, 60, -1},
                                           LaneCase{"OnlyOneLaneAboveSixty", 20, 61, 3}),
                         [](const auto& p) { return std::string(p.param.name); });

// The intercept aims one row in front of the enemy, at (2, 7), while team 0's half ends at row 4.
// The log line is written although the deploy is then refused.
TEST_F(CowChicTest, BullInterceptOutsideTheHalfSpendsTheThink) {
    Seat("bot_cowChic", 0);
    Bot()->initialPressureDone = true;
    Place(ids::kCalf, 1, {2, 8});
    // The holy cow could go to the free cell (2, 0), so its staying in hand shows that the think
    // ended with the intercept.
    Hand({ids::kElderCapybara, ids::kHolyCow});
    Think();
    EXPECT_TRUE(log.Contains(
        LogLevel::Info, "[CowChicBot] Intercepting Bull at (2, 8) with L2 Capybara at (2, 7)"));
    // Refused by the deploy: nothing changed, and no later step (the holy cow) acted.
    EXPECT_EQ(HandIds()[0], 2);
    EXPECT_EQ(HandIds()[1], 15);
    EXPECT_EQ(UnitCount(0), 0u);
}

TEST_F(CowChicTest, SideLaneKeepsTheCapybaraReserve) {
    Seat("bot_cowChic", 0);
    Bot()->initialPressureDone = true;
    Place(ids::kHolyCow, 0, {2, 0});
    Place(ids::kElderCapybara, 0, {2, 1});  // covers the holy cow
    // Together with the holy cow's lane, these units occupy columns 1 to 4 and leave column 0
    // empty.
    Place(ids::kChic, 0, {3, 2});
    Place(ids::kChic, 0, {4, 2});
    Place(ids::kRooster, 0, {1, 2});
    // The hand holds both a chic and a capybara that could protect it.
    Hand({ids::kChic, 0, ids::kElderCapybara});
    Think();
    // The chic goes to row 3, behind the front cell (0, 4), even though no protector stands there.
    EXPECT_TRUE(log.Contains(LogLevel::Info,
                             "[CowChicBot] Deploying Chic 8 behind protector cell at (0, 3)"));
    // A capybara spent on the side lane would have left this slot empty.
    EXPECT_EQ(HandIds()[2], 2);
}

}  // namespace
}  // namespace zoo::bots::testing
