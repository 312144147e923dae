/*
 * Changes units and milk on the server and checks what their copies on the client show. Tests
 * place an object, wait until its copy exists, change a server value and poll until the copy has
 * it. They cover position, picture, power label, rise burst, buff effects and the milk badge. For
 * a team 1 viewer the expected positions are the server's with x and y negated. The last test
 * checks that a locally created puff cleans itself up.
 */
#include "presentation/unit_views.h"
#include "gfx/particle_burst.h"
#include "gfx/skeleton_animation.h"
#include "match/animal_network_transform.h"
#include "match/catalog_ids.h"
#include "match/milk.h"
#include "match_view_fixture.h"

namespace zoo::presentation::testing {
namespace {

namespace ids = match::ids;

class UnitViewTest : public MatchViewTest {
  protected:
    // Polls until the copy of the server's unit exists. On a timeout the expectation fails but the
    // test goes on with a null result, so a caller that wants to stop there must assert on it.
    template <class T>
    T* ClientCopy(match::AnimalEntity* serverSide) {
        T* copy = nullptr;
        EXPECT_TRUE(Until([&] { return (copy = CopyOf<T>(*serverSide)) != nullptr; }));
        return copy;
    }
    // The burst sits on the same object as regenBuffPS, so deactivating that object affects both.
    static gfx::ParticleBurst* Burst(match::AnimalEntity& unit) {
        return unit.regenBuffPS->gameObject().GetComponent<gfx::ParticleBurst>();
    }
};

TEST_F(UnitViewTest, AClientCopyAppearsAtItsPlaceTurnedForTeamOneWithItsPicture) {
    Connect(1);
    match::AnimalEntity* cow = PlaceUnit("CowUnit", {3, 2}, ids::kCow, 3, 0, 0.0f);
    auto* copy = ClientCopy<match::AnimalEntity>(cow);
    ASSERT_NE(copy, nullptr);
    const Vec3 server = ServerField()->GetWorldPosition({3, 2});
    // Placed at once, not glided from the origin.
    const Vec3 first = copy->transform().position();
    // Read before any further frame runs, so a copy that first appeared at the origin and glided
    // from there would fail.
    EXPECT_FLOAT_EQ(first.x, -server.x);
    EXPECT_FLOAT_EQ(first.y, -server.y);
    Frames(2);
    auto* view = copy->GetComponent<UnitView>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->body->sprite, AnimalSprite(ids::kCow));
    // An opponent's unit wears the enemy ring; the server's own copy draws nothing.
    EXPECT_FALSE(view->ShowsAlly());
    // The search covers the unit's children too, so a single renderer left on in the server's copy
    // fails with its name.
    for (auto* r : cow->GetComponentsInChildren<gfx::WorldRenderer>(true))
        EXPECT_FALSE(r->enabled()) << r->gameObject().name();
    // The animation player started the template's spawn clip.
    ASSERT_TRUE(copy->skeletonAnimation);
    EXPECT_EQ(copy->skeletonAnimation->CurrentAnimation(0), "idle");
}

TEST_F(UnitViewTest, AWalkingUnitGlidesTowardItsTurnedServerPosition) {
    Connect(1);
    match::AnimalEntity* calf = PlaceUnit("AnimalUnit", {1, 1}, ids::kCalf, 4, 0, 0.0001f);
    auto* copy = ClientCopy<match::AnimalEntity>(calf);
    // The unit's own speed is close to zero, so this position holds while the client catches up.
    // Turned for team 1, the target is (-0.7, -1.3).
    calf->transform().SetPosition({0.7f, 1.3f, 0.0f});
    Frames(2);
    const Vec3 during = copy->transform().position();
    // The copy approaches from above, so a y greater than -1.3 after two frames shows that it
    // didn't jump.
    EXPECT_GT(during.y, -1.3f);  // still on its way
    Seconds(1.0);
    const Vec3 after = copy->transform().position();
    EXPECT_NEAR(after.x, -0.7f, 1e-3f);
    EXPECT_NEAR(after.y, -1.3f, 1e-3f);
}

/// A power change on the server: the label and the burst on the client.
struct PowerCase {
    const char* name;
    // The unit is placed with `from`; `to` is set once the client has its copy.
    int32_t from, to;
    bool burst;
};

void PrintTo(const PowerCase& c, std::ostream* os) {
    *os << c.name;
}

class PowerChangeTest : public UnitViewTest, public ::testing::WithParamInterface<PowerCase> {};

// The burst is first put into a known idle state, so that what it does afterwards comes from the
// change alone.
TEST_P(PowerChangeTest, WritesTheLabelAndBurstsOnlyOnARiseFromAKnownPower) {
    const PowerCase& c = GetParam();
    Connect();
    match::AnimalEntity* cow = PlaceUnit("CowUnit", {2, 2}, ids::kCow, c.from, 0, 0.0f);
    auto* copy = ClientCopy<match::AnimalEntity>(cow);
    Frames(6);
    gfx::ParticleBurst* burst = Burst(*copy);
    // Whatever came with the spawn: the burst waits for a real rise.
    burst->loop = false;
    // Stopped and then deactivated, so an effect left over from the spawn can't be mistaken for
    // the one under test.
    burst->Stop();
    copy->regenBuffPS->gameObject().SetActive(false);
    cow->power = c.to;
    // The label and the burst are checked with no further frame in between, so they must be
    // updated by the time the new power is readable on the copy.
    ASSERT_TRUE(Until([&] { return copy->power.get() == c.to; }));
    EXPECT_TRUE(copy->powerParent->activeSelf());
    EXPECT_EQ(copy->powerText->text(), std::to_string(c.to));
    EXPECT_EQ(copy->regenBuffPS->gameObject().activeSelf(), c.burst);
    EXPECT_EQ(burst->loop, c.burst);
    EXPECT_EQ(burst->isPlaying(), c.burst);
    if (c.burst) {
        // Looping for half a second, then the running cycle fades out.
        Seconds(0.4);
        EXPECT_TRUE(burst->loop);
        Seconds(0.2);
        // 0.4 s and 0.2 s make 0.6 s, past the half second of looping; the check before it, at 0.4
        // s, still lies within.
        EXPECT_FALSE(burst->loop);
    }
}

// The rise from 1 to 2 shows that a low known power counts as a real rise. The fall to 0 must
// still leave the label visible, reading "0".
INSTANTIATE_TEST_SUITE_P(
    Cases, PowerChangeTest,
    ::testing::Values(PowerCase{"Rise", 3, 5, true}, PowerCase{"Fall", 5, 3, false},
                      PowerCase{"RiseFromOne", 1, 2, true}, PowerCase{"FallToZero", 2, 0, false}),
    [](const ::testing::TestParamInfo<PowerCase>& p) { return std::string(p.param.name); });

// The copy goes from the template's 0 to 4, which looks like a rise but is only the first real
// value, so no burst may follow.
TEST_F(UnitViewTest, TheFirstPowerAfterTheTemplatesZeroShowsTheLabelWithoutABurst) {
    Connect();
    match::AnimalEntity* cow = PlaceUnit("CowUnit", {2, 2}, ids::kCow, 4, 0, 0.0f);
    auto* copy = ClientCopy<match::AnimalEntity>(cow);
    ASSERT_TRUE(Until([&] { return copy->powerText->text() == "4"; }));
    EXPECT_TRUE(copy->powerParent->activeSelf());
    EXPECT_FALSE(copy->regenBuffPS->gameObject().activeSelf());
    EXPECT_FALSE(Burst(*copy)->isPlaying());
}

TEST_F(UnitViewTest, TheLabelReadsTheRightWayOnAUnitMirroredSideways) {
    Connect();
    match::AnimalEntity* cow = PlaceUnit("CowUnit", {2, 2}, ids::kCow, 3, 0, 0.0f);
    auto* copy = ClientCopy<match::AnimalEntity>(cow);
    Frames(4);
    // Only the client's copy is mirrored. The power changes afterwards, and the label's scale is
    // checked once the new text is there.
    copy->transform().SetLocalScale({-1.0f, 1.0f, 1.0f});
    cow->power = 4;
    ASSERT_TRUE(Until([&] { return copy->powerText->text() == "4"; }));
    // The label's -1 times the unit's -1 gives 1, so the digits are not mirrored on screen.
    EXPECT_EQ(copy->powerText->transform().localScale(), (Vec3{-1.0f, 1.0f, 1.0f}));
    copy->transform().SetLocalScale({1.0f, 1.0f, 1.0f});
    cow->power = 6;
    ASSERT_TRUE(Until([&] { return copy->powerText->text() == "6"; }));
    EXPECT_EQ(copy->powerText->transform().localScale(), (Vec3{1.0f, 1.0f, 1.0f}));
}

TEST_F(UnitViewTest, BuffsShowTheirEffectsWhileTheyLast) {
    Connect();
    match::AnimalEntity* unit = PlaceUnit("AnimalUnit", {2, 2}, ids::kCalf, 4, 0, 0.0001f);
    auto* copy = ClientCopy<match::AnimalEntity>(unit);
    unit->milkBuffCount = 1;
    unit->hasHolyCowBuff = true;
    ASSERT_TRUE(Until([&] { return copy->activeMilkVFX && copy->activeHolyCowVFX; }));
    // As a child of the unit the effect moves along with it.
    EXPECT_EQ(copy->activeMilkVFX->transform().parent(), &copy->transform());
    EXPECT_EQ(copy->activeMilkVFX->templateName(), kMilkVFX);
    EXPECT_EQ(copy->activeHolyCowVFX->templateName(), kHolyCowVFX);
    // Ending one buff must remove its own effect and leave the other in place.
    unit->hasHolyCowBuff = false;
    ASSERT_TRUE(Until([&] { return !copy->activeHolyCowVFX; }));
    EXPECT_TRUE(copy->activeMilkVFX);
}

TEST_F(UnitViewTest, MilkStandsOnItsTurnedCellWithItsBadgeOnlyAboveOne) {
    Connect(1);
    engine::GameObject* go = engine::Instantiate(
        "MilkPickup", ServerField()->GetWorldPosition({1, 7}), 0.0f, room->gameObject().scene());
    room->AssignNetworkMatch(*go);
    server->Spawn(*go);
    auto* milk = go->GetComponent<match::Milk>();
    milk->Setup(1, 1);
    match::Milk* copy = nullptr;
    ASSERT_TRUE(Until([&] { return (copy = CopyOf<match::Milk>(*milk)) != nullptr; }));
    Frames(6);
    const Vec3 server = ServerField()->GetWorldPosition({1, 7});
    EXPECT_FLOAT_EQ(copy->transform().position().x, -server.x);
    EXPECT_FLOAT_EQ(copy->transform().position().y, -server.y);
    EXPECT_EQ(copy->powerText->text(), "1");
    EXPECT_FALSE(copy->multiplierParent->activeSelf());
    // The badge must read "X3", so the new count replaces the old 1 and is not added to it, which
    // would give 4.
    milk->ChangeCount(3);
    ASSERT_TRUE(Until([&] { return copy->multiplierText->text() == "X3"; }));
    EXPECT_TRUE(copy->multiplierParent->activeSelf());
}

TEST_F(UnitViewTest, ALocalPuffRemovesItselfAfterItsBurst) {
    Connect();
    engine::GameObject* puff = engine::Instantiate("PoofVFX", Vec3{0.5f, 0.5f, 0.0f}, 0.0f);
    // Turns empty when the puff destroys itself; the raw pointer must not be used after the wait.
    engine::Ref<engine::GameObject> ref(puff);
    Frame();
    auto* burst = puff->GetComponent<gfx::ParticleBurst>();
    ASSERT_NE(burst, nullptr);
    EXPECT_TRUE(burst->isPlaying());
    // The wait is computed before the time passes, while the burst still exists. It covers the
    // emission plus the life of a particle born at its end, with 0.1 s to spare.
    Seconds(burst->lifetime + burst->duration + 0.1);
    EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace zoo::presentation::testing
