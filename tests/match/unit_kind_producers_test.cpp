/*
 * Runs the match on the server side and checks how units produce things over time: cows dropping
 * milk, eggs hatching into chicks, and a spawner releasing sheep, plus how an arriving dragon
 * speeds up or enlarges each of these. A test places units on board cells, advances frames or
 * seconds, then reads the result from the field's milk and occupancy lookups or from the live
 * units in the scene. Timed checks come in pairs, one just before the expected moment and one just
 * after. Units and milk stay in the room between the cases of a looped test, so those loops use
 * separate cells, remove what they made or load another room.
 */
#include "match/cow_entity.h"
#include "match/hatchable_entity.h"
#include "match/hatched_entity.h"
#include "match/holy_cow_entity.h"
#include "match/milk.h"
#include "match/periodic_spawner_entity.h"
#include "match/sheep_entity.h"
#include "unit_kind_fixture.h"

namespace zoo::match::testing {
namespace {

using engine::Ref;
using engine::Vec2Int;
using engine::Vec3;

// Adds lookups shared by the tests below. Team 0 is the default side, so a call without a team
// speaks about the side that owns most of the units placed here.
class ProducerTest : public UnitKindTest {
  protected:
    /// A stationary unit of the team holding a cell.
    AnimalEntity* Block(Vec2Int cell, int32_t team = 0) {
        return PlaceOn("AnimalUnit", cell, 7, 1, team, 0.0f);
    }
    Milk* MilkAt(Vec2Int cell, int32_t team = 0) const { return field->GetMilk(cell, team); }
    // A cell without milk counts as 0, so a test can expect an empty cell without checking for
    // null first.
    int32_t CountOf(Vec2Int cell, int32_t team = 0) const {
        Milk* m = MilkAt(cell, team);
        return m == nullptr ? 0 : m->count;
    }
    // Builds on Live, which leaves out units already being destroyed, so a unit that has just died
    // is not counted even if its object still exists.
    template <class T>
    size_t LiveCount(int32_t team) const {
        size_t n = 0;
        for (T* u : Live<T>())
            if (u->team == team) ++n;
        return n;
    }
};

// The cow has three targets on the board, (0,1), (1,1) and (0,2), and the test fills all of them
// before letting time pass.
TEST_F(ProducerTest, ACowDropsOnEveryFreeTargetAtOnceAndOtherwiseWaits) {
    // Offsets (0,1) (-1,1) (1,1) (0,2): from column 0 one points off the board.
    auto* cow = PlaceOn<CowEntity>("CowUnit", {0, 0}, ids::kCow, 3, 0, 0.0f);
    Ref<AnimalEntity> blockA(Block({0, 1}));
    Ref<AnimalEntity> blockB(Block({0, 2}));
    PlaceMilk(*cow, *field, "MilkPickup", {1, 1}, 1);
    // Longer than the 5 s interval, yet the timer must still read 0: waiting time is not saved up
    // while no target is free.
    Seconds(6.0);
    EXPECT_FLOAT_EQ(cow->timer, 0.0f);
    EXPECT_EQ(field->GetMilks(0).size(), 1u);

    blockA->OnDeath();
    blockB->OnDeath();
    // The interval starts from zero once the targets are free, so nothing may appear at 4.9 s and
    // both drops must be there at 5.1 s. Had the blocked 6 s counted, milk would already lie there
    // at the first check.
    Seconds(4.9);
    EXPECT_EQ(field->GetMilks(0).size(), 1u);
    Seconds(0.2);
    EXPECT_EQ(CountOf({0, 1}), 1);
    EXPECT_EQ(CountOf({0, 2}), 1);
    // The pickup placed at the start plus the two new ones.
    EXPECT_EQ(field->GetMilks(0).size(), 3u);
    Seconds(6.0);  // no free target left: the timer stays at 0
    EXPECT_FLOAT_EQ(cow->timer, 0.0f);
    EXPECT_EQ(field->GetMilks(0).size(), 3u);
}

// Adding a step such as 1/120 s hundreds of times in floating point need not land exactly on the
// interval, and a plain comparison could then drop one frame late. Each case therefore demands the
// exact frame: 100 frames of 1/20 s make 5 s, and 70 make the evolved cow's 3.5 s.
TEST_F(ProducerTest, ACowDropsOnTheFrameItsIntervalIsReachedAtAnyFrameRate) {
    struct Case {
        const char* name;
        const char* prefab;
        double frame;
        int frames;  // interval / frame, exactly
        Vec2Int cell;
    };
    const Case cases[] = {
        {"cow at 20 frames/s", "CowUnit", 1.0 / 20, 100, {0, 0}},
        {"cow at 120 frames/s", "CowUnit", 1.0 / 120, 600, {2, 0}},
        {"evolved cow at 20 frames/s", "CowUnitEvolved", 1.0 / 20, 70, {4, 0}},
        {"evolved cow at 120 frames/s", "CowUnitEvolved", 1.0 / 120, 420, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* cow = PlaceOn<CowEntity>(c.prefab, c.cell, ids::kCow, 3, 0, 0.0f);
        // This cell must be empty when the case starts, or the loop would end at 0 frames. Milk
        // from earlier cows may still lie on the board, so every case has its own cell.
        const Vec2Int ahead{c.cell.x, c.cell.y + 1};
        int frames = 0;
        // The limit of twice the expected frames turns a missing drop into a failed comparison
        // instead of an endless loop.
        while (MilkAt(ahead) == nullptr && frames < 2 * c.frames) {
            Frame(c.frame);
            ++frames;
        }
        EXPECT_EQ(frames, c.frames);
        cow->OnDeath();
    }
}

/// A cow at (0, 0) whose targets (0, 1) and (0, 2) are held by units and (1, 1) is its last
/// one ((-1, 1) is off the board), with or without its team's milk on it; each case changes
/// one thing the cow's answer depends on, after the cow has answered.
class CowTargetTest : public ProducerTest {
  public:
    // The cases' changes reach in from outside.
    using ProducerTest::Block;
    using UnitKindTest::field;

    // Runs before the test body and again for each case, so it places the cow and both blockers
    // anew in the room just loaded. It does not reset lastMilk, which is meaningful only in cases
    // that set milkOnLast.
    void SetUp() override {
        ProducerTest::SetUp();
        cow = PlaceOn<CowEntity>("CowUnit", {0, 0}, ids::kCow, 3, 0, 0.0f);
        blocker = Block({0, 1});
        Block({0, 2});
    }
    CowEntity* cow = nullptr;
    Ref<AnimalEntity> blocker;
    Ref<Milk> lastMilk;
};

TEST_F(CowTargetTest, TheCowsAnswerFollowsEveryChangeOfItsTargets) {
    struct Case {
        const char* name;
        bool milkOnLast;
        void (*change)(CowTargetTest&);
        bool canSpawn;
    };
    // With milk on the last target the cow starts with nothing free and a change must open a
    // target; without it (1,1) is free and a change must close it. Turning to team 1 closes it
    // because forward then points down from row 0, off the board.
    const Case cases[] = {
        {"a unit holding a target dies", true, [](CowTargetTest& t) { t.blocker->OnDeath(); },
         true},
        {"the milk on the last target goes", true, [](CowTargetTest& t) { t.lastMilk->OnDeath(); },
         true},
        {"the cow stands on another cell", true,
         [](CowTargetTest& t) {
             // From (3,0) the targets are (3,1), (2,1), (4,1) and (3,2), all of them free.
             t.cow->transform().SetPosition(t.field->GetWorldPosition({3, 0}));
         },
         true},
        {"a unit takes the last target", false,
         [](CowTargetTest& t) {
             t.Block({1, 1});
         },
         false},
        {"milk lands on the last target", false,
         [](CowTargetTest& t) {
             PlaceMilk(*t.cow, *t.field, "MilkPickup", {1, 1}, 1);
         },
         false},
        {"the cow turns to the other team", false, [](CowTargetTest& t) { t.cow->team = 1; },
         false},
        {"the board loses the last target's column", false,
         [](CowTargetTest& t) {
             // One column leaves just (0,1) and (0,2) on the board, and units hold both.
             t.field->gridSize = {1, 10};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a room of its own
        if (c.milkOnLast) lastMilk = PlaceMilk(*cow, *field, "MilkPickup", {1, 1}, 1);
        Frame();
        // The opposite answer must hold first. This shows that the change itself flips it, and an
        // answer remembered from this call would fail the check below.
        ASSERT_EQ(cow->CheckMilkSpawn(), !c.canSpawn);
        c.change(*this);
        Frame();
        EXPECT_EQ(cow->CheckMilkSpawn(), c.canSpawn);
    }
}

TEST_F(ProducerTest, DropsRaiseTheCowForItsExtraLivesAndFollowTheTeamsForward) {
    auto* cow = PlaceOn<CowEntity>("CowUnitEvolved", {2, 0}, ids::kDairyCow, 6, 0, 0.0f);
    ASSERT_EQ(cow->additionalLives, 2);
    // Power goes 6 to 7 to 8 as the two additional lives are used, and the third drop leaves it at
    // 8. Calling SpawnMilk directly keeps the timer out of it.
    for (int32_t expected : {7, 8, 8}) {
        cow->SpawnMilk();
        EXPECT_EQ(cow->power.get(), expected);
    }
    auto* enemyCow = PlaceOn<CowEntity>("CowUnit", {2, 8}, ids::kCow, 3, 1, 0.0f);
    enemyCow->SpawnMilk();
    EXPECT_EQ(CountOf({2, 7}, 1), 1);  // forward for team 1 is one row down
    // Row 9 lies behind the team 1 cow, so milk here would mean its offsets were not turned round.
    EXPECT_EQ(CountOf({2, 9}, 1), 0);
    EXPECT_EQ(CountOf({2, 6}, 1), 1);
}

TEST_F(ProducerTest, MilkGoesOncePerTeamUnitUntilItsUsesRunOut) {
    // Stands away from the pickup and serves to give the milk its team.
    auto* holder = Block({4, 0});
    Milk* milk = PlaceMilk(*holder, *field, "MilkPickup", {2, 3}, 2);
    ASSERT_NE(milk, nullptr);
    // The Ref turns false once the pickup is destroyed, which lets the test ask about it after its
    // last use, when the raw pointer must not be followed.
    Ref<Milk> pickup(milk);
    auto* enemy = PlaceOn("AnimalUnit", {2, 3}, ids::kChicEgg, 1, 1, 0.0f);
    Frame();
    EXPECT_EQ(enemy->power.get(), 1);  // enemies never take it
    EXPECT_EQ(pickup->count, 2);
    // Removed before a team 0 unit takes the same cell, so no fight can alter the powers read
    // below.
    enemy->OnDeath();
    Frame();

    auto* first = PlaceOn("AnimalUnit", {2, 3}, ids::kCapybara, 5, 0, 0.0f);
    Frame();
    EXPECT_EQ(first->power.get(), 6);
    EXPECT_EQ(first->milkBuffCount.get(), 1);
    EXPECT_EQ(pickup->count, 1);
    // Leaving and touching again gains nothing.
    first->transform().SetPosition({0.0f, 3.0f, 0.0f});
    Frame();
    first->transform().SetPosition(field->GetWorldPosition({2, 3}));
    Frame();
    EXPECT_EQ(first->power.get(), 6);
    EXPECT_EQ(pickup->count, 1);

    auto* second = PlaceOn("AnimalUnit", {2, 3}, ids::kCapybara, 2, 0, 0.0f);
    Frame();
    EXPECT_EQ(second->power.get(), 3);
    EXPECT_FALSE(pickup);
    EXPECT_TRUE(field->GetMilks(0).empty());
}

TEST_F(ProducerTest, TheFieldKnowsEachTeamsMilkByCellUntilThePickupGoes) {
    Milk* ours = PlaceMilk(*Block({4, 0}), *field, "MilkPickup", {1, 3}, 1);
    ASSERT_NE(ours, nullptr);
    EXPECT_TRUE(field->HasMilkAt({1, 3}, 0));
    EXPECT_FALSE(field->HasMilkAt({1, 3}, 1));
    EXPECT_FALSE(field->HasMilkAt({1, 2}, 0));
    // A column off the board must answer false instead of reading some other cell's entry.
    EXPECT_FALSE(field->HasMilkAt({-1, 3}, 0));
    EXPECT_EQ(field->GetMilk({1, 3}, 0), ours);
    // Both teams can have milk on the same cell at once, and removing one pickup must leave the
    // other's entry alone.
    Milk* theirs = PlaceMilk(*Block({4, 9}, 1), *field, "MilkPickup", {1, 3}, 1);
    ASSERT_NE(theirs, nullptr);
    EXPECT_TRUE(field->HasMilkAt({1, 3}, 1));

    ours->OnDeath();
    Frame();
    EXPECT_FALSE(field->HasMilkAt({1, 3}, 0));
    EXPECT_EQ(field->GetMilk({1, 3}, 0), nullptr);
    EXPECT_TRUE(field->HasMilkAt({1, 3}, 1));
    // A pickup that goes without its death (its room unloading, say) leaves the count too.
    engine::Destroy(&theirs->gameObject());
    Frame();
    EXPECT_FALSE(field->HasMilkAt({1, 3}, 1));
    EXPECT_TRUE(field->GetMilks(1).empty());
}

TEST_F(ProducerTest, AUsedUpPickupTakesNoFurtherContactInTheSameStep) {
    auto* holder = Block({4, 0});
    Ref<Milk> pickup(PlaceMilk(*holder, *field, "MilkPickup", {1, 2}, 1));
    const Vec3 at = field->GetWorldPosition({1, 2});
    auto* a = Place("AnimalUnit", at + Vec3{-0.1f, 0.0f, 0.0f}, ids::kCapybara, 5, 0, 0.0f);
    auto* b = Place("AnimalUnit", at + Vec3{0.1f, 0.0f, 0.0f}, ids::kCapybara, 5, 0, 0.0f);
    Frame();
    EXPECT_FALSE(pickup);
    // Either unit may be handled first, so the sums are compared: 5 + 5 plus a single gain of 1 is
    // 11. A pickup that served both would give 12.
    EXPECT_EQ(a->power.get() + b->power.get(), 11);
    EXPECT_EQ(a->milkBuffCount.get() + b->milkBuffCount.get(), 1);
}

TEST_F(ProducerTest, ADragonArrivalRaisesAndPlacesMilkAroundCowsAndHolyCows) {
    auto* cow = PlaceOn<CowEntity>("CowUnit", {2, 0}, ids::kCow, 3, 0, 0.0f);
    PlaceMilk(*cow, *field, "MilkPickup", {2, 1}, 1);
    Block({1, 1});
    // Holy cow offsets (0,1) (-1,0) (1,0) (-1,1) (1,1): two point off the board from column 0.
    auto* holy = PlaceOn<HolyCowEntity>("HolyCowUnit", {0, 3}, ids::kHolyCow, 10, 0, 0.0f);
    PlaceMilk(*holy, *field, "MilkPickup", {1, 3}, 1);
    // Short of the cow's 5 s interval, so the milk found below comes from the placements and the
    // dragon, not from a regular drop.
    Seconds(1.0);
    const float cowTimer = cow->timer;
    // No frame runs before the checks, so the arrival has to do all its work while the dragon is
    // being placed.
    PlaceOn("DragonUnitEvolved", {4, 4}, ids::kWyvern, 18, 0, 0.0f);

    EXPECT_EQ(CountOf({2, 1}), 2);  // raised in place
    EXPECT_EQ(MilkAt({2, 1})->currBuffAmount, 1);
    EXPECT_EQ(CountOf({1, 1}), 0);  // occupied
    EXPECT_EQ(CountOf({3, 1}), 2);
    EXPECT_EQ(CountOf({2, 2}), 2);
    EXPECT_EQ(MilkAt({1, 3})->currBuffAmount, 5);  // the holy cow's own targets
    EXPECT_EQ(CountOf({1, 3}), 2);
    EXPECT_EQ(CountOf({0, 4}), 2);
    EXPECT_EQ(MilkAt({0, 4})->currBuffAmount, 1);
    EXPECT_EQ(CountOf({1, 4}), 2);
    EXPECT_FLOAT_EQ(cow->timer, cowTimer);
    // Three around the cow, (2,1), (3,1) and (2,2), and three around the holy cow, (1,3), (0,4)
    // and (1,4).
    EXPECT_EQ(field->GetMilks(0).size(), 6u);
}

TEST_F(ProducerTest, EggResultsInheritTheEggsExtraPowerOfTheMoment) {
    // The chick egg: base health 2, two chicks (catalog power 4) half a second apart once its
    // authored hatching time is up.
    struct Case {
        const char* name;
        int32_t recordPower;  // catalog power 2 plus the record's bonus
        int32_t damage;
        int32_t eggPower, chickPower;
    };
    // Chick power is 4 plus whatever the egg has above its base health of 2. An egg at 5 gives 4 +
    // 3 = 7; hit for 4 it stands at 1, and the shortfall is not subtracted, so its chicks still
    // get 4.
    const Case cases[] = {
        {"bonus 3", 5, 0, 5, 7},
        {"bonus 3, hit down to 1", 5, 4, 1, 4},
        {"no bonus", 2, 0, 2, 4},
    };
    int column = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2Int cell{column++, 0};
        auto* egg = PlaceOn<HatchableEntity>("ChicEggUnit", cell, 7, c.recordPower, 0, 0.0f);
        Ref<HatchableEntity> alive(egg);
        EXPECT_EQ(egg->speed.get(), 0.0f);
        EXPECT_TRUE(field->IsOccupied(cell));
        EXPECT_EQ(field->GetHatchables(0).size(), 1u);
        if (c.damage > 0) egg->OnTakeDamage(c.damage);
        EXPECT_EQ(egg->power.get(), c.eggPower);
        // The first chick is due at hatchDuration and the second 0.5 s later. The checks fall 0.1
        // s before, 0.1 s after and 0.7 s after that moment, giving 0, 1 and 2 chicks.
        Seconds(egg->hatchDuration - 0.1);
        EXPECT_EQ(LiveCount<HatchedEntity>(0), 0u);
        Seconds(0.2);
        EXPECT_EQ(LiveCount<HatchedEntity>(0), 1u);
        Seconds(0.6);
        EXPECT_EQ(LiveCount<HatchedEntity>(0), 2u);
        EXPECT_FALSE(alive);
        EXPECT_FALSE(field->IsOccupied(cell));
        EXPECT_TRUE(field->GetHatchables(0).empty());
        for (HatchedEntity* chick : Live<HatchedEntity>()) {
            EXPECT_EQ(chick->power.get(), c.chickPower);
            EXPECT_EQ(chick->animalId.get(), 8);
            EXPECT_EQ(chick->team.get(), 0);
            // Clears the chicks so that the next case starts counting from zero.
            chick->OnDeath();
        }
        Frame();
    }
}

TEST_F(ProducerTest, APrimeDragonHatchesAWaitingEggAtOnceWithTwiceTheResults) {
    auto* egg = PlaceOn<HatchableEntity>("ChicEggUnit", {1, 0}, ids::kChicEgg, 2, 0, 0.0f);
    Ref<HatchableEntity> alive(egg);
    Seconds(2.0);
    PlaceOn("DragonUnitPrime", {4, 4}, ids::kElderDragon, 30, 0, 0.0f);
    EXPECT_TRUE(egg->isHatching);
    EXPECT_EQ(egg->spawnCount, 4);
    Frame();
    EXPECT_EQ(LiveCount<HatchedEntity>(0), 1u);
    PlaceOn("DragonUnitPrime", {3, 4}, ids::kElderDragon, 30, 0, 0.0f);
    EXPECT_EQ(egg->spawnCount, 4);  // a second dragon changes nothing
    // The chicks come half a second apart, the first within the frame above. By 1.45 s after the
    // dragon three are out, and by 1.85 s the fourth, after which the egg is gone.
    Seconds(1.4);
    EXPECT_EQ(LiveCount<HatchedEntity>(0), 3u);
    Seconds(0.4);
    EXPECT_EQ(LiveCount<HatchedEntity>(0), 4u);
    EXPECT_FALSE(alive);
}

TEST_F(ProducerTest, AHatchedUnitStandsThroughItsAnimationThenWalksOutsideTheLists) {
    const size_t listed = field->GetAnimals(0).size();
    auto* chick = PlaceOn<HatchedEntity>("HatchedChicUnit", {2, 1}, ids::kChic, 4, 0, 1.4f);
    EXPECT_EQ(chick->speed.get(), 0.0f);
    EXPECT_FALSE(field->IsOccupied({2, 1}));
    EXPECT_EQ(field->GetAnimals(0).size(), listed);
    const float startY = chick->transform().position().y;
    // The walking speed passed at placement is held back while the unit stands; the switch has to
    // fall between 1.05 s and 1.15 s.
    Seconds(1.05);
    EXPECT_EQ(chick->speed.get(), 0.0f);
    EXPECT_FLOAT_EQ(chick->transform().position().y, startY);
    Seconds(0.1);
    EXPECT_FLOAT_EQ(chick->speed.get(), 1.4f);
    Seconds(0.5);
    // Half a second at 1.4 covers 0.7, so asking for more than 0.5 leaves some room.
    EXPECT_GT(chick->transform().position().y, startY + 0.5f);
}

TEST_F(ProducerTest, ASpawnerReleasesItsUnitEveryIntervalWithTheCatalogValues) {
    auto* spawner =
        PlaceOn<PeriodicSpawnerEntity>("SpawnerUnit", {2, 0}, ids::kSheepBarn, 5, 0, 0.0f);
    Seconds(4.9);
    EXPECT_EQ(LiveCount<SheepEntity>(0), 0u);
    Seconds(0.2);
    ASSERT_EQ(LiveCount<SheepEntity>(0), 1u);
    SheepEntity* lamb = Live<SheepEntity>().front();
    EXPECT_EQ(lamb->power.get(), 1);  // the spawner's own power does not pass on
    EXPECT_FLOAT_EQ(lamb->speed.get(), 1.2f);
    EXPECT_EQ(lamb->animalId.get(), 4);
    // The release at 5 s restarts the timer, which has run about 0.1 s since.
    EXPECT_LT(spawner->timer, 0.2f);
    Seconds(5.1);
    EXPECT_EQ(LiveCount<SheepEntity>(0), 2u);
}

TEST_F(ProducerTest, ADragonArrivalAdvancesASpawnerAndMayReleaseABurst) {
    // Reduction: the base plus 0.5 per dragon tier.
    struct Case {
        const char* name;
        float timer, baseReduction;
        const char* dragon;
        bool burst;
        size_t releasedNextFrame, releasedLater;
        float timerLater;
    };
    // The ordinary dragon adds just the base, the prime one 1.0 more. Each 5 s in the timer is one
    // owed unit, and the 0.55 s run below is added on top: 4.5 + 1.0 - 5 + 0.55 = 1.05, 4.0 + 0.3
    // + 0.55 = 4.85, and 9.0 + 2.0 - 10 + 0.55 = 1.55.
    const Case cases[] = {
        {"pushed past the interval", 4.5f, 1.0f, "DragonUnitOrdinary", true, 1, 1, 1.05f},
        {"short of the interval", 4.0f, 0.3f, "DragonUnitOrdinary", false, 0, 0, 4.85f},
        {"two owed units", 9.0f, 1.0f, "DragonUnitPrime", true, 1, 2, 1.55f},
    };
    int column = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* spawner =
            PlaceOn<PeriodicSpawnerEntity>("SpawnerUnit", {column, 0}, ids::kSheepBarn, 5, 0, 0.0f);
        spawner->timer = c.timer;
        spawner->baseTimerReduction = c.baseReduction;
        spawner->multipleSpawnInterval = 0.32f;  // clear of the 0.05 s frame grid
        PlaceOn(c.dragon, {column, 4}, 16, 10, 0, 0.0f);
        EXPECT_EQ(spawner->MultipleHatches, c.burst);
        Frame();
        EXPECT_EQ(LiveCount<SheepEntity>(0), c.releasedNextFrame);
        // Long enough for a second owed unit, which follows the first after multipleSpawnInterval,
        // and for the burst to end.
        Seconds(0.5);
        EXPECT_EQ(LiveCount<SheepEntity>(0), c.releasedLater);
        EXPECT_FALSE(spawner->MultipleHatches);
        EXPECT_NEAR(spawner->timer, c.timerLater, 0.01f);
        // Sheep and spawner both go, since either would add to the next case's count.
        for (SheepEntity* s : Live<SheepEntity>()) s->OnDeath();
        spawner->OnDeath();
        Frame();
        ++column;
    }
}

}  // namespace
}  // namespace zoo::match::testing
