#include "match_fixture.h"

#include <tuple>
#include <vector>

#include "engine/log.h"
#include "engine/templates.h"
#include "net/network_identity.h"

namespace zoo::match::testing {
namespace {

using engine::Vec2Int;
using engine::Vec3;

class AnimalEntityTest : public MatchTest {
  protected:
    void SetUp() override {
        room = LoadRoom();
        field = FieldOf(room);
        field->OnAnimalRemoved.Subscribe([this](AnimalEntity*) { ++removals; });
    }
    /// A walking unit with one jump: the second bull tier gets one at its set-up.
    AnimalEntity* PlaceJumper(Vec3 at, int32_t power, int32_t team, float speed = 1.0f) {
        AnimalEntity* unit = Place(at, power, team, speed, ids::kBull, "BullUnit");
        EXPECT_EQ(unit->JumpsLeft(), 1);
        return unit;
    }
    /// A unit placed and set up the way a deploy does it, at any world position.
    AnimalEntity* Place(Vec3 at, int32_t power, int32_t team, float speed = 1.0f, int32_t id = 1,
                        const char* prefab = "AnimalUnit") {
        engine::GameObject* go = engine::Instantiate(prefab, at, 0.0f, room->gameObject().scene());
        room->AssignNetworkMatch(*go);
        server->Spawn(*go);
        auto* unit = go->GetComponent<AnimalEntity>();
        unit->Setup(id, power, speed, team);
        return unit;
    }
    MatchManager* room = nullptr;
    BattleField* field = nullptr;
    int removals = 0;
};

TEST_F(AnimalEntityTest, UnitsTakenOffTheServerPlayOnAndSendNothing) {
    std::vector<engine::Ref<engine::GameObject>> units;
    for (const auto& [prefab, id, speed] :
         std::vector<std::tuple<const char*, int32_t, float>>{{"CowUnit", ids::kCow, 0.0f},
                                                              {"ChicEggUnit", 7, 0.0f},
                                                              {"BullUnit", ids::kBull, 1.0f}})
        units.emplace_back(&Place(Vec3{}, 3, 0, speed, id, prefab)->gameObject());
    Seconds(0.5);
    for (const auto& go : units) server->UnSpawn(*go);
    engine::LogCapture log;
    Seconds(10.0);  // the bars restart, the egg hatches, the bull walks
    for (const auto& line : log.lines())
        EXPECT_EQ(line.level, engine::LogLevel::Info) << line.text;  // no "server not active"
    for (const auto& go : units) {
        if (!go) continue;  // hatched
        EXPECT_EQ(go->GetComponent<net::NetworkIdentity>()->netId(), 0u);
    }
}

TEST_F(AnimalEntityTest, FirstContactFightsOnceByTheTeamZeroRule) {
    struct Case {
        const char* name;
        int32_t power0, power1;
        int32_t jumps0, jumps1;
        bool alive0, alive1;
        int32_t left0, left1;  // powers after the contact for the survivors
    };
    const Case cases[] = {
        {"stronger team 0", 5, 3, 0, 0, true, false, 2, 0},
        {"stronger team 1", 2, 6, 0, 0, false, true, 0, 4},
        {"equal powers kill both", 4, 4, 0, 0, false, false, 0, 0},
        {"team 0 jumps", 1, 10, 1, 0, true, true, 1, 10},
        {"team 0 makes team 1 jump", 10, 1, 0, 1, true, true, 10, 1},
    };
    float x = -2.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = removals;
        const Vec3 at0{x, -1.0f, 0.0f}, at1{x, -0.5f, 0.0f};
        AnimalEntity* a = c.jumps0 > 0 ? PlaceJumper(at0, c.power0, 0) : Place(at0, c.power0, 0);
        AnimalEntity* b = c.jumps1 > 0 ? PlaceJumper(at1, c.power1, 1) : Place(at1, c.power1, 1);
        engine::Ref<AnimalEntity> ra(a), rb(b);
        Seconds(1.0);  // they stay in contact the whole time: still a single fight
        EXPECT_EQ(static_cast<bool>(ra), c.alive0);
        EXPECT_EQ(static_cast<bool>(rb), c.alive1);
        if (ra) {
            EXPECT_EQ(ra->power.get(), c.left0);
        }
        if (rb) {
            EXPECT_EQ(rb->power.get(), c.left1);
        }
        EXPECT_EQ(removals - before, (c.alive0 ? 0 : 1) + (c.alive1 ? 0 : 1));
        if (c.jumps0 + c.jumps1 > 0) {
            EXPECT_EQ(ra->JumpsLeft() + rb->JumpsLeft(), 0);
        }
        for (auto* u : {ra.get(), rb.get()})
            if (u != nullptr) u->OnDeath();
        x += 1.0f;
        Frame();
    }
}

TEST_F(AnimalEntityTest, AJumpPassesEveryEnemyForAQuarterSecondOnly) {
    AnimalEntity* runner = PlaceJumper({0.0f, -3.0f, 0.0f}, 2, 0, 2.0f);
    engine::Ref<AnimalEntity> first(Place({0.0f, -2.6f, 0.0f}, 9, 1, 0.0f, 7));
    engine::Ref<AnimalEntity> second(Place({0.0f, -2.2f, 0.0f}, 9, 1, 0.0f, 7));
    engine::Ref<AnimalEntity> later(Place({0.0f, 1.5f, 0.0f}, 1, 1, 0.0f, 7));
    engine::Ref<AnimalEntity> self(runner);
    Seconds(0.2);
    ASSERT_TRUE(self);
    EXPECT_EQ(self->JumpsLeft(), 0);
    EXPECT_EQ(self->power.get(), 2);
    EXPECT_TRUE(first && second);
    Seconds(2.0);
    // Met long after the invincibility: fought normally.
    EXPECT_FALSE(later);
    ASSERT_TRUE(self);
    EXPECT_EQ(self->power.get(), 1);
    EXPECT_EQ(first->power.get(), 9);
}

TEST_F(AnimalEntityTest, ADeadUnitTakesNoFurtherContactInTheSameStep) {
    // One team-0 unit touches two equal enemies in the same physics step: the first fight kills
    // it, and the second enemy must not fight a unit that is already dead.
    engine::Ref<AnimalEntity> attacker(Place({0.0f, 0.0f, 0.0f}, 3, 0, 0.0f));
    engine::Ref<AnimalEntity> left(Place({-0.3f, 0.3f, 0.0f}, 3, 1, 0.0f));
    engine::Ref<AnimalEntity> right(Place({0.3f, 0.3f, 0.0f}, 3, 1, 0.0f));
    const int before = removals;
    Seconds(0.5);
    EXPECT_FALSE(attacker);
    EXPECT_EQ(
        static_cast<int>(static_cast<bool>(left)) + static_cast<int>(static_cast<bool>(right)), 1);
    AnimalEntity* survivor = left ? left.get() : right.get();
    ASSERT_NE(survivor, nullptr);
    EXPECT_EQ(survivor->power.get(), 3);
    EXPECT_EQ(removals - before, 2);
}

TEST_F(AnimalEntityTest, HolyCowBuffAndOccupancyFollowTheUnitsLife) {
    AnimalEntity* cowA = Place({-2.0f, -4.5f, 0.0f}, 10, 0, 0.0f, 15);
    AnimalEntity* cowB = Place({-1.0f, -4.5f, 0.0f}, 10, 0, 0.0f, 15);
    field->RegisterHolyCow(cowA);
    field->RegisterHolyCow(cowA);  // listed once, announced twice
    field->RegisterHolyCow(cowB);
    EXPECT_EQ(field->GetHolyCowCount(0), 2);
    EXPECT_TRUE(field->IsOccupied({0, 0}));
    EXPECT_TRUE(field->IsOccupied({1, 0}));

    AnimalEntity* walker = Place({1.5f, -4.5f, 0.0f}, 1, 0, 1.0f, 4);
    EXPECT_EQ(walker->power.get(), 3);
    EXPECT_TRUE(walker->hasHolyCowBuff.get());
    EXPECT_FALSE(field->IsOccupied({4, 0}));
    EXPECT_FLOAT_EQ(walker->GetEffectiveSpeed(), 1.1f);
    field->DeRegisterHolyCow(cowB);
    cowB->OnDeath();
    EXPECT_EQ(walker->power.get(), 2);
    field->DeRegisterHolyCow(cowA);
    EXPECT_EQ(walker->power.get(), 1);
    EXPECT_FALSE(walker->hasHolyCowBuff.get());
    EXPECT_FALSE(field->IsOccupied({1, 0}));
    EXPECT_TRUE(field->IsOccupied({0, 0}));
    const size_t listed = field->GetAnimals(0).size();
    cowA->OnDeath();
    cowA->OnDeath();  // a second death changes nothing
    EXPECT_EQ(field->GetAnimals(0).size(), listed - 1);
    EXPECT_FALSE(field->IsOccupied({0, 0}));
}

TEST_F(AnimalEntityTest, GoalsChargeOnlyTheDefenderAndAlwaysKillTheScorer) {
    // No player states in this room: the scorer still dies and nothing else changes.
    engine::Ref<AnimalEntity> intruder(Place({1.0f, -5.5f, 0.0f}, 4, 1, 0.0f));
    engine::Ref<AnimalEntity> home(Place({-1.0f, -5.5f, 0.0f}, 4, 0, 0.0f));
    const int before = removals;
    Seconds(0.2);
    EXPECT_FALSE(intruder);
    EXPECT_TRUE(home);  // a unit in its own team's goal is left alone
    EXPECT_EQ(removals - before, 1);
}

}  // namespace
}  // namespace zoo::match::testing
