/*
 * Checks the column choices and single-step decisions of a bot on a board set up by hand. Each
 * test takes a seat, places units and deals a hand, then either runs a whole Think or calls one
 * strategy step directly. The outcome is read from the log, the board cells and the slots left in
 * the hand. Team 0 holds rows 0 to 4 with its front at row 4, and team 1 holds rows 5 to 9 with
 * its front at row 5.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bot_fixture.h"
#include "bots/sheep_capybara_bot_behavior.h"

namespace zoo::bots::testing {
namespace {

using engine::LogLevel;
using engine::Vec2Int;

class SheepCapybaraTest : public BoardTest {
  protected:
    SheepCapybaraBotBehavior* Bot() { return Strategy<SheepCapybaraBotBehavior>(); }
};

TEST_F(SheepCapybaraTest, WeightedColumnFollowsSpawnersAndCapybaras) {
    Seat("bot_sheepCapybara", 0);
    // Column 1: two spawners and three capybaras (17); column 3: six capybaras (0.1);
    // columns 0 and 2: nothing (1 each); column 4: own half full (never).
    Place(ids::kChicEgg, 1, {1, 9});
    Place(ids::kChicEgg, 1, {1, 8});
    for (int32_t row : {5, 6, 7}) Place(ids::kCapybara, 1, {1, row});
    // Six capybaras go into five cells: i % 5 gives rows 5, 6, 7, 8, 9 and then 5 again, so two of
    // them share the cell at row 5.
    for (int32_t i = 0; i < 6; ++i) Place(ids::kCapybara, 1, {3, 5 + i % 5});
    Occupy({{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}}, 0);

    engine::Random::Seed(7);
    constexpr int kDraws = 20000;
    std::array<int, 5> counts{};
    for (int i = 0; i < kDraws; ++i) {
        const int32_t col = Bot()->GetWeightedRandomColumn(*field);
        ASSERT_GE(col, 0);
        ASSERT_LT(col, 5);
        ++counts[col];
    }
    // Each count is compared with weight / total: 17 / 19.1 is about 0.89 and 1 / 19.1 about
    // 0.052. At 20000 draws the spread of the 0.89 share is about 0.002, so 0.008 leaves room for
    // chance. The full column has weight 0 and must not be drawn even once.
    const std::array<double, 5> weights{1.0, 17.0, 1.0, 0.1, 0.0};
    const double total = 19.1;
    EXPECT_EQ(counts[4], 0);
    for (int col = 0; col < 4; ++col)
        EXPECT_NEAR(counts[col] / double(kDraws), weights[col] / total, 0.008) << "column " << col;
}

TEST_F(SheepCapybaraTest, WeightedColumnWithoutAFreeColumnGivesNoSheep) {
    Seat("bot_sheepCapybara", 1);
    std::vector<Vec2Int> all;
    for (int32_t x = 0; x < 5; ++x)
        for (int32_t y = 5; y < 10; ++y) all.push_back({x, y});
    Occupy(all, 1);
    // -1 stands for no column at all; the Think that follows has to cope with it and leave the
    // sheep, id 6, in its slot.
    EXPECT_EQ(Bot()->GetWeightedRandomColumn(*field), -1);
    Hand({ids::kRam});
    Think();
    EXPECT_EQ(HandIds()[0], 6);
}

TEST_F(SheepCapybaraTest, LevelThreeSheepGoesToTheDrawnColumn) {
    Seat("bot_sheepCapybara", 1);
    Hand({0, ids::kRam});
    Think();
    // No seed is set here, so the drawn column isn't known in advance. It is found by looking for
    // the sheep along team 1's front row and then used to build the expected log line.
    int32_t column = -1;
    for (int32_t x = 0; x < 5; ++x)
        if (HasUnit(1, {x, 5}, 6)) column = x;
    ASSERT_GE(column, 0);
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, fmt::format("[SheepCapybaraBot] Deploying Level 3 Sheep from "
                                                 "slot 1 to weighted column {} at ({}, 5)",
                                                 column, column)));
}

struct ChicCase {
    const char* name;
    bool chicInHand;
    bool cellOccupied;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChicCase. Failures then show the case name instead of raw bytes.
void PrintTo(const ChicCase& c, std::ostream* os) {
    *os << c.name;
}

class DeferredChicTest : public SheepCapybaraTest,
                         public ::testing::WithParamInterface<ChicCase> {};

TEST_P(DeferredChicTest, CapybaraBlockIsFollowedByAChicNextThink) {
    const ChicCase& c = GetParam();
    Seat("bot_sheepCapybara", 0);
    Place(ids::kLamb, 1, {2, 4});
    Hand({ids::kCapybara});
    Think();
    EXPECT_TRUE(
        log.Contains(LogLevel::Info,
                     "[SheepCapybaraBot] Blocking enemy at (2, 4) in column 2 with animal 1 "
                     "from slot 0 to (2, 3)"));
    // The block leaves one queued action, the chic for the cell behind the capybara. The next
    // Think takes it from the queue whether or not the chic can be placed, so the queue is
    // expected empty in all three cases.
    ASSERT_EQ(Bot()->actionQueue.size(), 1u);
    if (c.cellOccupied) Occupy({{2, 2}}, 0);
    // Two 4s would merge in any other think; this one belongs to the queued chic.
    Hand(c.chicInHand ? std::vector<int32_t>{4, 8, 4} : std::vector<int32_t>{4, 0, 4});
    Think();
    EXPECT_TRUE(Bot()->actionQueue.empty());
    const bool deployed = c.chicInHand && !c.cellOccupied;
    EXPECT_EQ(
        log.Contains(LogLevel::Info,
                     "[SheepCapybaraBot] Deploying Chic from slot 1 behind Capybara at (2, 2)"),
        deployed);
    EXPECT_EQ(HasUnit(0, {2, 2}, 8), deployed);
    EXPECT_EQ(HandIds()[0], 4);
    EXPECT_EQ(HandIds()[2], 4);
    EXPECT_FALSE(log.ContainsSubstring(LogLevel::Info, "[BotBehavior] Merging"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DeferredChicTest,
                         ::testing::Values(ChicCase{"ChicPlaced", true, false},
                                           ChicCase{"NoChicPasses", false, false},
                                           ChicCase{"CellTakenPasses", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SheepCapybaraTest, SpawnerLaneGetsTheWeakestSufficientAttacker) {
    Seat("bot_sheepCapybara", 0);
    Place(ids::kChicEgg, 1, {1, 8}, std::nullopt, 8);
    Place(ids::kChicEgg, 1, {3, 8}, std::nullopt, 5);
    // The bull's 9 would be enough for either spawner and sits in the earlier slot, while the
    // sheep's 6 covers the 5 in lane 3 but not the 8 in lane 1. Choosing the sheep shows that the
    // smallest sufficient total wins, not the slot order.
    Hand({0, 0, 0, 0, 0, 0, 0, 0});
    bot->GiveAnimal(0, match::Animal(ids::kBull, 1));   // total 9
    bot->GiveAnimal(4, match::Animal(ids::kSheep, 3));  // total 6
    Think();
    EXPECT_TRUE(
        log.Contains(LogLevel::Info,
                     "[SheepCapybaraBot] Destroy Spawner Lane 3! Deploying offensive animal "
                     "ID 5 (power: 6) from slot 4 to (3, 4)"));
    EXPECT_TRUE(HasUnit(0, {3, 4}, 5));
}

TEST_F(SheepCapybaraTest, CapybaraGoesInFrontOfASpawnerWithAChicQueued) {
    Seat("bot_sheepCapybara", 1);
    Place(ids::kCow, 0, {3, 1});
    Place(ids::kCow, 0, {3, 5});            // an enemy holds the front cell
    Place(ids::kElderCapybara, 1, {1, 6});  // an own unit in another column does not count
    Hand({ids::kCapybara, 0, ids::kElderCapybara});
    // The 2 is preferred; the front cell is taken, so the next one back.
    Bot()->TryProactiveBlockSpawners();
    EXPECT_TRUE(log.Contains(LogLevel::Info,
                             "[SheepCapybaraBot] Proactively blocking spawner in column 3 with "
                             "Capybara ID 2 at (3, 6)"));
    EXPECT_TRUE(HasUnit(1, {3, 6}, 2));
    EXPECT_EQ(Bot()->actionQueue.size(), 1u);
}

struct BullCase {
    const char* name;
    int32_t guards;
    bool bull;
};
void PrintTo(const BullCase& c, std::ostream* os) {
    *os << c.name;
}

class BullCounterTest : public SheepCapybaraTest, public ::testing::WithParamInterface<BullCase> {};

TEST_P(BullCounterTest, BullOnlyWhereASpawnerHasExactlyOneGuard) {
    Seat("bot_sheepCapybara", 0);
    Place(ids::kSheepBarn, 1, {2, 9});
    for (int32_t i = 0; i < GetParam().guards; ++i) Place(ids::kCalf, 1, {2, 6 + i});
    Hand({0, ids::kBulldozer, ids::kBull});
    // Calling the step directly keeps other steps of a Think from spending the hand. The return
    // value and the log line have to agree for 0, 1 and 2 guards.
    EXPECT_EQ(Bot()->TryDeployBullCounter(), GetParam().bull);
    EXPECT_EQ(log.Contains(LogLevel::Info,
                           "[SheepCapybaraBot] Spawner blocked by exactly 1 unit in col 2. "
                           "Deploying Bull 12 to (2, 4)"),
              GetParam().bull);
}

INSTANTIATE_TEST_SUITE_P(Guards, BullCounterTest,
                         ::testing::Values(BullCase{"Unguarded", 0, false},
                                           BullCase{"OneGuard", 1, true},
                                           BullCase{"TwoGuards", 2, false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zoo::bots::testing
