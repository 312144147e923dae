/*
 * Exercises how bulls, dragons, capybaras and sheep react to each other, by placing units, letting
 * game time run and comparing power, speed and position. PlaceOn takes a lane and a row, where
 * lane 2 is x 0 and row 1 is y -3.5, while Place takes a world position for pairs that have to
 * fight. Many units get speed 0 so that walking does not disturb the rule under test. A Ref is
 * used where a unit may die during the test, since it then turns false instead of dangling.
 */
#include <cmath>

#include "match/bull_entity.h"
#include "match/capybara_entity.h"
#include "match/dragon_entity.h"
#include "match/sheep_entity.h"
#include "unit_kind_fixture.h"

namespace zoo::match::testing {
namespace {

using engine::Ref;
using engine::Vec2Int;
using engine::Vec3;

using WalkerTest = UnitKindTest;

TEST_F(WalkerTest, OnlyTheCalfChangesLanesAndItTurnsAtTheEdge) {
    // Lane 4 is the right edge at x 2, and the calf is set to head right. The turn therefore has
    // to come before its first move: after 1 s of waiting and half a second of moving it stands in
    // lane 3, at x 1, facing left.
    auto* calf = PlaceOn<BullEntity>("LaneBullUnit", {4, 0}, ids::kCalf, 4, 0, 1.0f);
    auto* bull = PlaceOn<BullEntity>("BullUnit", {0, 0}, ids::kBull, 8, 0, 1.0f);
    calf->laneDirection = 1;
    EXPECT_EQ(calf->JumpsLeft(), 0);
    EXPECT_EQ(bull->JumpsLeft(), 1);  // the second tier jumps once
    Seconds(1.7);                     // 1 s of waiting, then half a second per lane
    EXPECT_FALSE(calf->isChangingLane);
    EXPECT_EQ(calf->laneDirection, -1);
    EXPECT_FLOAT_EQ(calf->transform().position().x, 1.0f);
    EXPECT_GT(calf->transform().position().y, -4.5f);  // kept walking meanwhile
    Seconds(3.0);
    // After 4.7 s in all, the bull is still in lane 0, at x -2, while the calf has gone on to the
    // left.
    EXPECT_FLOAT_EQ(bull->transform().position().x, -2.0f);
    EXPECT_LT(calf->transform().position().x, 1.0f);
}

TEST_F(WalkerTest, ADragonArrivalGivesABullOneRamThatAbsorbsOneHit) {
    PlaceOn<DragonEntity>("DragonUnitOrdinary", {4, 0}, ids::kDrake, 10, 0, 0.0f);
    // Dragons already on the field give no ram.
    auto* late = PlaceOn<BullEntity>("BullUnit", {3, 0}, ids::kBulldozer, 5, 0, 0.0f);
    EXPECT_EQ(late->ramCount, 0);
    late->OnDeath();
    auto* bull = Place<BullEntity>("BullUnit", {0.0f, 0.0f, 0.0f}, ids::kBulldozer, 5, 0, 0.0f);
    EXPECT_EQ(bull->ramCount, 0);
    PlaceOn<DragonEntity>("DragonUnitEvolved", {4, 1}, ids::kWyvern, 18, 0, 0.0f);
    PlaceOn<DragonEntity>("DragonUnitOrdinary", {3, 1}, ids::kDrake, 10, 0, 0.0f);
    EXPECT_EQ(bull->ramCount, 1);  // rams do not add up

    // The enemy has power 3. The ram takes this first hit whole, so power stays 5 and the ram is
    // used up; the second enemy then costs the usual 3 and leaves 2.
    Ref<AnimalEntity> first(Place("AnimalUnit", {0.0f, 0.5f, 0.0f}, ids::kCapybara, 3, 1, 0.0f));
    Seconds(0.2);
    EXPECT_FALSE(first);
    EXPECT_EQ(bull->power.get(), 5);
    EXPECT_EQ(bull->ramCount, 0);
    Ref<AnimalEntity> second(Place("AnimalUnit", {0.0f, -0.5f, 0.0f}, ids::kCapybara, 3, 1, 0.0f));
    Seconds(0.2);
    EXPECT_FALSE(second);
    EXPECT_EQ(bull->power.get(), 2);
}

TEST_F(WalkerTest, ATopBullDeployedForTeamOneShiftsOnlyMovingEnemiesOneLane) {
    auto* left = PlaceOn("AnimalUnit", {0, 1}, ids::kCapybara, 1, 0, 1.0f);
    auto* middle = PlaceOn("AnimalUnit", {2, 1}, ids::kCapybara, 1, 0, 1.0f);
    auto* right = PlaceOn("AnimalUnit", {4, 1}, ids::kCapybara, 1, 0, 1.0f);
    auto* still = PlaceOn("AnimalUnit", {1, 0}, ids::kChicEgg, 1, 0, 0.0f);
    auto* mate = PlaceOn("AnimalUnit", {3, 8}, ids::kCapybara, 1, 1, 1.0f);
    // Announced before its set-up, as a deploy does: the stampede must use team 1.
    PlaceOn<BullEntity>("BullUnitPrime", {2, 9}, ids::kBulldozer, 16, 1, 1.1f);
    // Lane 0 can only move right, from x -2 to -1, and lane 4 only left, from 2 to 1. The test
    // steps no time first, so the shift must be complete once the bull has been placed.
    EXPECT_FLOAT_EQ(left->transform().position().x, -1.0f);
    EXPECT_FLOAT_EQ(right->transform().position().x, 1.0f);
    // The middle lane has room on both sides, so x -1 and x 1 are both accepted.
    EXPECT_FLOAT_EQ(std::fabs(middle->transform().position().x), 1.0f);
    EXPECT_FLOAT_EQ(middle->transform().position().y, -3.5f);
    // Lanes 1 and 3 are x -1 and x 1, so these two have not moved: the egg has speed 0 and the
    // mate is on the bull's own team.
    EXPECT_FLOAT_EQ(still->transform().position().x, -1.0f);
    EXPECT_FLOAT_EQ(mate->transform().position().x, 1.0f);
}

TEST_F(WalkerTest, DragonMatchupsAreResolvedByTheTeamZeroSide) {
    struct Case {
        const char* name;
        const char* prefab0;
        int32_t id0, power0;
        const char* prefab1;
        int32_t id1, power1;
        int32_t left0, left1;  // 0: dead
    };
    // A plain fight subtracts the smaller power from the larger: 6 - 4 leaves the lower sheep 2.
    // The special pairs differ: a dragon of 8 keeps 3, not 4, against a capybara of 4, and a top
    // sheep of 6 dies to a dragon of 4 that keeps 1. Both are listed with the teams swapped too,
    // since the outcome must not depend on who stands on which side.
    const Case cases[] = {
        {"capybara meets dragon", "CapybaraUnit", 1, 4, "DragonUnitOrdinary", 16, 8, 0, 3},
        {"dragon meets capybara", "DragonUnitOrdinary", 16, 8, "CapybaraUnit", 1, 4, 3, 0},
        {"top sheep meets dragon", "SheepUnitPrime", 6, 6, "DragonUnitOrdinary", 16, 4, 0, 1},
        {"dragon meets top sheep", "DragonUnitOrdinary", 16, 4, "SheepUnitPrime", 6, 6, 1, 0},
        {"lower sheep fights plainly", "SheepUnit", 5, 6, "DragonUnitOrdinary", 16, 4, 2, 0},
        {"capybara fights others plainly", "CapybaraUnit", 1, 4, "AnimalUnit", 8, 3, 1, 0},
    };
    // Each pair gets its own column, from x -2 to 2 in steps of 0.8, with its two units 0.5 apart.
    float x = -2.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<AnimalEntity> a(Place(c.prefab0, {x, -1.0f, 0.0f}, c.id0, c.power0, 0, 0.0f));
        Ref<AnimalEntity> b(Place(c.prefab1, {x, -0.5f, 0.0f}, c.id1, c.power1, 1, 0.0f));
        Seconds(0.3);
        EXPECT_EQ(a ? a->power.get() : 0, c.left0);
        EXPECT_EQ(b ? b->power.get() : 0, c.left1);
        // Survivors are removed before the next case starts. A unit that died in the fight yields
        // a null pointer here.
        for (auto* u : {a.get(), b.get()})
            if (u != nullptr) u->OnDeath();
        Frame();
        x += 0.8f;
    }
}

TEST_F(WalkerTest, EachArrivingDragonFeedsACapybaraOnceInTurn) {
    for (bool secondDiesFirst : {false, true}) {
        SCOPED_TRACE(secondDiesFirst ? "second dragon dies first" : "both feed");
        Ref<AnimalEntity> veteran(
            PlaceOn("DragonUnitPrime", {4, 0}, ids::kElderDragon, 30, 0, 0.0f));
        auto* capybara =
            PlaceOn<CapybaraEntity>("CapybaraUnit", {0, 0}, ids::kCapybara, 2, 0, 0.0f);
        capybara->healInterval = 3.0f;
        Ref<AnimalEntity> evolved(PlaceOn("DragonUnitEvolved", {4, 2}, ids::kWyvern, 18, 0, 0.0f));
        Ref<AnimalEntity> ordinary(PlaceOn("DragonUnitOrdinary", {4, 3}, ids::kDrake, 10, 0, 0.0f));
        // Killed before its turn, the second dragon never gives its 2, so the capybara stays at 6.
        if (secondDiesFirst) ordinary->OnDeath();
        // With a heal interval of 3 s, feedings fall at about 3, 6 and 9 s, and the checks at 3.2,
        // 6.4 and 9.6 s each follow one of them.
        Seconds(3.2);
        EXPECT_EQ(capybara->power.get(), 2 + 4);  // the oldest pending dragon first
        Seconds(3.2);
        EXPECT_EQ(capybara->power.get(), secondDiesFirst ? 2 + 4 : 2 + 4 + 2);
        Seconds(3.2);  // the veteran was on the field before the capybara: never feeds it
        EXPECT_EQ(capybara->power.get(), secondDiesFirst ? 2 + 4 : 2 + 4 + 2);
        capybara->OnDeath();
        for (const auto& u : {veteran, evolved, ordinary})
            if (u) u->OnDeath();
        Frame();
    }
}

TEST_F(WalkerTest, SheepRunFasterExactlyWhileTheirTeamHasADragon) {
    auto* early = PlaceOn<SheepEntity>("SheepUnit", {0, 0}, ids::kLamb, 1, 0, 1.2f);
    EXPECT_FLOAT_EQ(early->speed.get(), 1.2f);
    auto* prime = PlaceOn("DragonUnitPrime", {4, 0}, ids::kElderDragon, 30, 0, 0.0f);
    // The boost is half as much again, 1.2 to 1.8. It reaches sheep already on the field as well
    // as those placed later, and a second dragon does not raise it further.
    EXPECT_FLOAT_EQ(early->speed.get(), 1.8f);
    auto* late = PlaceOn<SheepEntity>("SheepUnit", {1, 0}, ids::kSheep, 3, 0, 1.2f);
    EXPECT_FLOAT_EQ(late->speed.get(), 1.8f);
    auto* lower = PlaceOn("DragonUnitOrdinary", {4, 1}, ids::kDrake, 10, 0, 0.0f);
    EXPECT_FLOAT_EQ(early->speed.get(), 1.8f);
    EXPECT_EQ(field->CheckDragonLevel(0), 2);
    // The other team's dragon does not count.
    auto* enemy = PlaceOn<SheepEntity>("SheepUnit", {0, 9}, ids::kLamb, 1, 1, 1.2f);
    EXPECT_FLOAT_EQ(enemy->speed.get(), 1.2f);
    prime->OnDeath();
    // One dragon is still left, so the boost holds; it ends only with the last one.
    EXPECT_FLOAT_EQ(late->speed.get(), 1.8f);
    lower->OnDeath();
    EXPECT_FLOAT_EQ(early->speed.get(), 1.2f);
    EXPECT_FLOAT_EQ(late->speed.get(), 1.2f);
}

}  // namespace
}  // namespace zoo::match::testing
