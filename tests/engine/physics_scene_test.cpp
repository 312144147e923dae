/*
 * Steps 2D physics worlds by hand and checks which OnTriggerEnter2D calls arrive, how often and in
 * what order, then checks how scenes load, unload and keep their objects. Helpers build an object
 * with a collider and a listener that records names; a test moves, disables or removes something,
 * calls Simulate and reads the records. Contacts are only noticed inside Simulate, so a change of
 * position counts for nothing until the next step. Two tables drive the parameterised tests: one
 * varies the geometry of a pair, the other its bodies and trigger flags.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/collider_2d.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics_scene_2d.h"
#include "engine/rigidbody_2d.h"
#include "engine/scene_manager.h"
#include "engine/task.h"

using namespace zoo::engine;

namespace {

// Keeps the other object's name for each enter call, so a test can check both the number and the
// order of deliveries. The names are stored as strings and stay readable after the other object is
// gone.
class TouchCounter : public Component {
  public:
    std::vector<std::string> touched;
    void OnTriggerEnter2D(Collider2D& other) override {
        touched.push_back(other.gameObject().name());
    }
};

// Builds a dynamic trigger circle of radius 0.4 with a recorder. Two units meet when their centres
// are at most 0.8 apart, which is why the tests use 0.5 for touching and 3 for apart.
GameObject* Unit(Scene& scene, const char* name, Vec2 at) {
    auto* go = scene.CreateGameObject(name);
    go->transform().SetPosition(at);
    go->AddComponent<Rigidbody2D>();
    auto* c = go->AddComponent<CircleCollider2D>();
    c->radius = 0.4f;
    c->isTrigger = true;
    // The radius and the trigger flag are plain fields written after the collider was attached, so
    // Refresh has to follow them for the shape to take them up.
    c->Refresh();
    go->AddComponent<TouchCounter>();
    return go;
}

class PhysicsSceneTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so each one starts with its own engine and an
    // active scene that exists before the test body runs.
    Engine engine{std::make_shared<ManualClock>()};
};

TEST_F(PhysicsSceneTest, TriggerFiresOncePerContactStartOnBothSides) {
    Scene& s = *SceneManager::GetActiveScene();
    auto* a = Unit(s, "a", {0, 0});
    auto* b = Unit(s, "b", {0, 3});
    auto* physics = s.physics();
    auto step = [&] { physics->Simulate(0.05f); };
    step();
    EXPECT_TRUE(a->GetComponent<TouchCounter>()->touched.empty());
    b->transform().SetPosition(Vec2{0, 0.5f});  // overlap
    // The centres are now 0.5 apart, under the 0.8 limit. Three steps with the overlap unchanged
    // must leave one entry on each side, because only the start of a contact is reported.
    step();
    step();
    step();
    EXPECT_EQ(a->GetComponent<TouchCounter>()->touched, std::vector<std::string>{"b"});
    EXPECT_EQ(b->GetComponent<TouchCounter>()->touched, std::vector<std::string>{"a"});
    b->transform().SetPosition(Vec2{0, 3});  // apart, then touching again
    // This step in between is needed: it lets the world see the units apart and end the contact.
    // Without it the shapes would overlap at both steps and no second enter would come.
    step();
    b->transform().SetPosition(Vec2{0, 0.5f});
    step();
    EXPECT_EQ(a->GetComponent<TouchCounter>()->touched, (std::vector<std::string>{"b", "b"}));
}

// A global rather than a member, because the component that would hold the count is removed during
// the test.
int neighbourCalls = 0;
class Neighbour : public Component {
  public:
    void OnTriggerEnter2D(Collider2D&) override { ++neighbourCalls; }
};
// Removes the other listener of its object on the first contact.
class RemovesNeighbour : public Component {
  public:
    void OnTriggerEnter2D(Collider2D&) override {
        // The lookup gives null once the neighbour is gone, so a later contact does nothing here.
        if (auto* n = GetComponent<Neighbour>()) gameObject().RemoveComponent(n);
    }
};

TEST_F(PhysicsSceneTest, ListenerRemovedByAnEarlierDeliveryIsNotCalled) {
    Scene& s = *SceneManager::GetActiveScene();
    auto* a = Unit(s, "a", {0, 0});
    // Added before Neighbour on purpose: the test relies on listeners of one object being told in
    // the order they were added, so the removal happens before Neighbour's turn.
    a->AddComponent<RemovesNeighbour>();
    a->AddComponent<Neighbour>();
    // The global outlives a test, so it is set back before the step that is measured.
    neighbourCalls = 0;
    Unit(s, "b", {0, 0.5f});
    s.physics()->Simulate(0.05f);
    EXPECT_EQ(a->GetComponent<Neighbour>(), nullptr);
    EXPECT_EQ(neighbourCalls, 0);
}

TEST_F(PhysicsSceneTest, StaticSensorWithoutBodyAndDisabledColliderStopsContacts) {
    Scene& s = *SceneManager::GetActiveScene();
    auto* goal = s.CreateGameObject("goal");
    auto* box = goal->AddComponent<BoxCollider2D>();
    box->size = {5, 1};
    box->isTrigger = true;
    box->Refresh();
    auto* goalTouches = goal->AddComponent<TouchCounter>();
    EXPECT_EQ(box->attachedRigidbody(), nullptr);

    // The box reaches 2.5 to each side and 0.5 up and down, so the unit's centre at (2, 0.2) lies
    // inside it.
    auto* a = Unit(s, "a", {2, 0.2f});
    auto* physics = s.physics();
    physics->Simulate(0.05f);
    EXPECT_EQ(goalTouches->touched, std::vector<std::string>{"a"});

    auto* collider = a->GetComponent<CircleCollider2D>();
    // Disabling takes the fixture away at once, without waiting for a step. Moving out and back in
    // below would otherwise count as a second enter.
    collider->SetEnabled(false);
    EXPECT_FALSE(collider->hasFixture());
    a->transform().SetPosition(Vec2{2, 5});
    physics->Simulate(0.05f);
    a->transform().SetPosition(Vec2{2, 0.2f});
    physics->Simulate(0.05f);
    EXPECT_EQ(goalTouches->touched.size(), 1u);

    // The unit already lies inside the box, yet the next step reports an enter: enabling gives the
    // collider a new fixture, and that starts a new contact.
    collider->SetEnabled(true);
    physics->Simulate(0.05f);
    EXPECT_EQ(goalTouches->touched.size(), 2u);
    a->GetComponent<Rigidbody2D>()->SetEnabled(false);  // collider falls back to a static body
    EXPECT_TRUE(collider->hasFixture());
    EXPECT_EQ(collider->attachedRigidbody(), nullptr);
}

// One collider on its own object; a Rigidbody2D of `body` unless it has none.
struct ShapeSpec {
    // Decides which size field Place reads: size for a box, radius for a circle. The other one is
    // ignored.
    bool box = false;
    float radius = 0.5f;
    Vec2 size{1, 1};
    // Given in the object's own space, so the object's scale and rotation act on it too, as the
    // offset cases below check.
    Vec2 offset{};
    Vec2 at{};
    float degrees = 0.0f;
    Vec3 scale{1, 1, 1};
};

// None adds no Rigidbody2D at all, while Static adds one of static type. The pair rules are
// checked for both.
enum class Body { None, Static, Kinematic, Dynamic };

// Builds an object from a spec and returns its collider, through which the tests reach the object
// and its TouchCounter. The transform is set first, so body and shape are created where they
// belong.
Collider2D* Place(Scene& scene, const char* name, const ShapeSpec& spec, Body body, bool trigger) {
    auto* go = scene.CreateGameObject(name);
    go->transform().SetPositionAndRotation(spec.at, spec.degrees);
    go->transform().SetLocalScale(spec.scale);
    if (body != Body::None) {
        auto* rb = go->AddComponent<Rigidbody2D>();
        // The body is switched off while its type is written and on again afterwards, so that it
        // is enabled with the chosen type already in place.
        rb->SetEnabled(false);
        rb->bodyType = body == Body::Static      ? RigidbodyType2D::Static
                       : body == Body::Kinematic ? RigidbodyType2D::Kinematic
                                                 : RigidbodyType2D::Dynamic;
        rb->SetEnabled(true);
    }
    Collider2D* collider = nullptr;
    if (spec.box) {
        auto* box = go->AddComponent<BoxCollider2D>();
        box->size = spec.size;
        collider = box;
    } else {
        auto* circle = go->AddComponent<CircleCollider2D>();
        circle->radius = spec.radius;
        collider = circle;
    }
    // Offset and trigger flag are common to both collider kinds and are set through the base
    // pointer. Refresh comes after the last field, so one call applies them together with the
    // size.
    collider->offset = spec.offset;
    collider->isTrigger = trigger;
    collider->Refresh();
    go->AddComponent<TouchCounter>();
    return collider;
}

// Counts what the collider's object has heard, not this collider alone: a second collider on the
// same object shares the one TouchCounter.
size_t Touches(Collider2D* c) {
    return c->GetComponent<TouchCounter>()->touched.size();
}

struct OverlapCase {
    // Also becomes part of the test's name, so it must be unique within its table and use only
    // characters GoogleTest accepts there.
    const char* name;
    ShapeSpec a;
    ShapeSpec b;
    bool overlaps;
};

ShapeSpec Circle(float radius, Vec2 at) {
    ShapeSpec s;
    s.radius = radius;
    s.at = at;
    return s;
}
ShapeSpec Box(Vec2 size, Vec2 at, float degrees = 0.0f) {
    ShapeSpec s;
    s.box = true;
    s.size = size;
    s.at = at;
    s.degrees = degrees;
    return s;
}
// Takes the spec by value and returns the changed copy, so a table entry can set scale, offset or
// rotation on top of what Circle or Box filled in.
template <class F>
ShapeSpec With(ShapeSpec s, F change) {
    change(s);
    return s;
}

// Most distances sit just inside or outside a limit. Circles of radius 0.5 meet up to and
// including 1.0. A box has a thin skin: with half-width 1 and radius 0.5 the plain limit is 1.5,
// yet 1.505 still meets and 1.52 does not. Between two unit boxes both skins add up, so a gap of
// 0.015 meets and 0.03 does not. A unit box turned by 45 degrees reaches about 0.707 sideways, so
// its limit against another unit box is about 1.207, between the 1.2 and 1.25 used here.
const OverlapCase kOverlapCases[] = {
    {"CirclesApart", Circle(0.5f, {}), Circle(0.5f, {1.01f, 0}), false},
    {"CirclesTouching", Circle(0.5f, {}), Circle(0.5f, {0, 1}), true},
    {"CirclesOverlapping", Circle(0.5f, {}), Circle(0.25f, {0.5f, 0.5f}), true},
    {"CircleTouchingBoxSide", Box({2, 2}, {}), Circle(0.5f, {1.5f, 0}), true},
    {"CircleWithinBoxSkin", Box({2, 2}, {}), Circle(0.5f, {0, -1.505f}), true},
    {"CircleBeyondBoxSkin", Box({2, 2}, {}), Circle(0.5f, {1.52f, 0}), false},
    {"CircleInsideBox", Box({4, 4}, {}), Circle(0.1f, {0.5f, 0.5f}), true},
    {"CircleOffBoxCorner", Box({2, 2}, {}), Circle(0.5f, {1.4f, 1.4f}), false},
    {"BoxesWithinBothSkins", Box({1, 1}, {}), Box({1, 1}, {1.015f, 0}), true},
    {"BoxesApart", Box({1, 1}, {}), Box({1, 1}, {1.03f, 0}), false},
    {"BoxesCrossing", Box({4, 0.2f}, {}), Box({0.2f, 4}, {}), true},
    {"TurnedBoxCornerInBox", Box({1, 1}, {}, 45), Box({1, 1}, {1.2f, 0}), true},
    {"TurnedBoxBesideBox", Box({1, 1}, {}, 45), Box({1, 1}, {1.25f, 0}), false},
    {"TurnedBoxOffBoxCorner", Box({1, 1}, {}, 45), Box({1, 1}, {1, 1}), false},
    {"TurnedBoxAlongCircle", Box({3, 0.2f}, {}, 90), Circle(0.2f, {0, 1.6f}), true},
    {"ScaledCircle",
     With(Circle(0.5f, {}),
          [](auto& s) {
              // Scale 2 makes the radius 1.0, so the limit is 1.5 and a distance of 1.4 meets.
              // Unscaled, the limit would be 1.0.
              s.scale = {2, 2, 1};
          }),
     Circle(0.5f, {1.4f, 0}), true},
    {"ScaledBox",
     With(Box({1, 1}, {}),
          [](auto& s) {
              // The half-width grows from 0.5 to 1.5; with the circle's 0.25 that reaches 1.75,
              // past the 1.7 used here.
              s.scale = {3, 1, 1};
          }),
     Circle(0.25f, {1.7f, 0}), true},
    {"ScaledBoxNarrowAcross",
     With(Box({1, 1}, {}),
          [](auto& s) {
              // Only x is scaled, so upwards the limit stays 0.5 + 0.25 = 0.75, and 0.8 is out of
              // reach even with the skin.
              s.scale = {3, 1, 1};
          }),
     Circle(0.25f, {0, 0.8f}), false},
    {"OffsetCircle",
     With(Circle(0.5f, {}),
          [](auto& s) {
              // The centre moves to x = 2, which leaves 0.9 to the other circle, under the limit
              // of 1.0.
              s.offset = {2, 0};
          }),
     Circle(0.5f, {2.9f, 0}), true},
    {"OffsetLeavesOrigin",
     With(Circle(0.5f, {}),
          [](auto& s) {
              // The distance to the object's origin is 0.9, which would meet, but the shape's
              // centre is 1.1 away and does not. This fails if the offset merely adds reach
              // instead of moving the shape.
              s.offset = {2, 0};
          }),
     Circle(0.5f, {0.9f, 0}), false},
    {"OffsetScaled",
     With(Circle(0.5f, {}),
          [](auto& s) {
              // The scale moves the centre from x = 1 to x = 2, about 2.06 from the other circle.
              // That is too far even for a radius doubled to 1.0, whose limit is 1.5.
              s.offset = {1, 0};
              s.scale = {2, 1, 1};
          }),
     Circle(0.5f, {0, 0.5f}), false},
    {"OffsetTurnsWithObject",
     With(Circle(0.5f, {}),
          [](auto& s) {
              // A quarter turn carries the offset from (1, 0) to (0, 1), which leaves 0.8 to the
              // other circle. Unturned, the distance would be about 2.06.
              s.offset = {1, 0};
              s.degrees = 90;
          }),
     Circle(0.5f, {0, 1.8f}), true},
    {"OffsetBoxScaled",
     With(Box({1, 1}, {}),
          [](auto& s) {
              // Both the offset and the half-width double: the centre is at x = 2 and the right
              // edge at 3, past the circle's left edge at 2.9.
              s.offset = {1, 0};
              s.scale = {2, 2, 1};
          }),
     Circle(0.5f, {3.4f, 0}), true},
};

// GoogleTest finds this by argument type and prints the name in messages instead of the raw bytes
// of the struct.
void PrintTo(const OverlapCase& c, std::ostream* os) {
    *os << c.name;
}

class OverlapTest : public PhysicsSceneTest, public ::testing::WithParamInterface<OverlapCase> {};

// Each shape in turn on the dynamic body, the other on a static one of its own.
TEST_P(OverlapTest, TriggersExactlyWhenTheShapesOverlap) {
    const OverlapCase& c = GetParam();
    Scene& s = *SceneManager::GetActiveScene();
    for (bool aMoves : {true, false}) {
        SCOPED_TRACE(aMoves ? "a dynamic" : "b dynamic");
        // The first shape is the trigger in both rounds and the second never is, so the rounds
        // differ only in which side carries the dynamic body.
        auto* a = Place(s, "a", c.a, aMoves ? Body::Dynamic : Body::None, true);
        auto* b = Place(s, "b", c.b, aMoves ? Body::None : Body::Dynamic, false);
        s.physics()->Simulate(0.05f);
        EXPECT_EQ(Touches(a), c.overlaps ? 1u : 0u);
        // The side that is not a trigger must be told as well.
        EXPECT_EQ(Touches(b), c.overlaps ? 1u : 0u);
        s.physics()->Simulate(0.05f);
        EXPECT_EQ(Touches(a), c.overlaps ? 1u : 0u) << "still overlapping: no second enter";
        // Both rounds share one scene, so the colliders must go before the next pair is placed in
        // the same spot. The emptied objects stay, but without a shape they cannot meet anything.
        a->gameObject().RemoveComponent(a);
        b->gameObject().RemoveComponent(b);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, OverlapTest, ::testing::ValuesIn(kOverlapCases),
                         [](const auto& test) { return std::string(test.param.name); });

struct PairRuleCase {
    const char* name;
    Body a;
    bool aTrigger;
    Body b;
    bool bTrigger;
    // Expected for both sides alike: either each is told once or neither is.
    bool triggers;
};

// A pair reports only if at least one side is a trigger and at least one body is dynamic. In the
// rows without a dynamic body both sides are triggers, so the missing body alone explains the
// silence; in the last row both are dynamic and only the trigger is missing.
const PairRuleCase kPairRuleCases[] = {
    {"DynamicAndNoBody", Body::Dynamic, true, Body::None, false, true},
    {"DynamicAndStatic", Body::Dynamic, false, Body::Static, true, true},
    {"DynamicAndKinematic", Body::Dynamic, false, Body::Kinematic, true, true},
    {"TwoDynamic", Body::Dynamic, true, Body::Dynamic, true, true},
    {"KinematicAndStatic", Body::Kinematic, true, Body::Static, true, false},
    {"KinematicAndNoBody", Body::Kinematic, true, Body::None, true, false},
    {"TwoKinematic", Body::Kinematic, true, Body::Kinematic, true, false},
    {"TwoNoBody", Body::None, true, Body::None, true, false},
    {"StaticAndNoBody", Body::Static, true, Body::None, true, false},
    {"NeitherATrigger", Body::Dynamic, false, Body::Dynamic, false, false},
};

void PrintTo(const PairRuleCase& c, std::ostream* os) {
    *os << c.name;
}

class PairRuleTest : public PhysicsSceneTest, public ::testing::WithParamInterface<PairRuleCase> {};

TEST_P(PairRuleTest, APairNeedsATriggerAndADynamicBody) {
    const PairRuleCase& c = GetParam();
    Scene& s = *SceneManager::GetActiveScene();
    // The centres are 0.5 apart with a limit of 1.0, so the shapes overlap in every row and only
    // bodies and flags decide the result.
    auto* a = Place(s, "a", Circle(0.5f, {}), c.a, c.aTrigger);
    auto* b = Place(s, "b", Circle(0.5f, {0.5f, 0}), c.b, c.bTrigger);
    s.physics()->Simulate(0.05f);
    EXPECT_EQ(Touches(a), c.triggers ? 1u : 0u);
    EXPECT_EQ(Touches(b), c.triggers ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Bodies, PairRuleTest, ::testing::ValuesIn(kPairRuleCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(PhysicsSceneTest, ShapesOnOneBodyNeverMeet) {
    Scene& s = *SceneManager::GetActiveScene();
    auto* a = Place(s, "a", Circle(0.5f, {}), Body::Dynamic, true);
    // Added to an object that already has a Rigidbody2D, the box joins that same body. Both
    // colliders are triggers and the body is dynamic, so sharing it is the only thing that keeps
    // them from reporting each other.
    auto* second = a->gameObject().AddComponent<BoxCollider2D>();
    second->isTrigger = true;
    second->Refresh();
    EXPECT_EQ(second->attachedRigidbody(), a->attachedRigidbody());
    s.physics()->Simulate(0.05f);
    EXPECT_EQ(Touches(a), 0u);
}

// One log shared by all listeners, because separate lists could not show how deliveries to
// different objects interleave. An entry reads receiver, then "<", then the other side.
std::vector<std::string> deliveryLog;
class LogsDeliveries : public Component {
  public:
    void OnTriggerEnter2D(Collider2D& other) override {
        deliveryLog.push_back(gameObject().name() + "<" + other.gameObject().name());
    }
};

TEST_F(PhysicsSceneTest, DeliveriesFollowAttachOrderWhereverTheShapesLie) {
    Scene& s = *SceneManager::GetActiveScene();
    // Made first but lying rightmost and highest, so neither axis gives the attach order.
    for (auto [name, x] : {std::pair{"p", 0.6f}, {"q", 0.0f}, {"r", -0.6f}}) {
        // Neighbours on the diagonal are about 0.85 apart and meet at a limit of 1.0, while p and
        // r are about 1.7 apart and do not. That gives two pairs and four deliveries.
        auto* c = Place(s, name, Circle(0.5f, {x, x}), Body::Dynamic, true);
        c->gameObject().AddComponent<LogsDeliveries>();
    }
    deliveryLog.clear();
    s.physics()->Simulate(0.05f);
    // Pairs come in attach order, and within a pair the shape attached earlier is told first.
    EXPECT_EQ(deliveryLog, (std::vector<std::string>{"p<q", "q<p", "q<r", "r<q"}));
    // Refreshed, p's shape is the newest: its pair with q now comes after q's with r.
    deliveryLog.clear();
    auto* p = GameObject::Find("p")->GetComponent<Collider2D>();
    p->transform().SetPosition(Vec2{-0.3f, -0.3f});  // now meets r as well
    // Besides making p the newest, this replaces the shape that was touching q, so that contact
    // starts over and is reported again.
    p->Refresh();
    s.physics()->Simulate(0.05f);
    // The pair of q and r is absent because it never parted. In both new pairs p now hears second,
    // being the newest shape.
    EXPECT_EQ(deliveryLog, (std::vector<std::string>{"q<p", "p<q", "r<p", "p<r"}));
}

// Removes a collider (its own, the other side's, or a third one) when it is told of a pair.
class RemovesCollider : public Component {
  public:
    // Left empty, the other side is the victim. A Ref turns false once its object is gone, so
    // after the target has been removed a further delivery would also fall back to the other side.
    Ref<Collider2D> target;
    void OnTriggerEnter2D(Collider2D& other) override {
        Collider2D* victim = target ? target.get() : &other;
        victim->gameObject().RemoveComponent(victim);
    }
};

TEST_F(PhysicsSceneTest, ADeliveryRemovingAColliderEndsItsPairs) {
    Scene& s = *SceneManager::GetActiveScene();
    auto* remover = Place(s, "remover", Circle(0.5f, {}), Body::Dynamic, true);
    auto* first = Place(s, "first", Circle(0.5f, {0.5f, 0}), Body::None, false);
    auto* later = Place(s, "later", Circle(0.5f, {-0.5f, 0}), Body::None, false);
    // Place has already added the TouchCounter, so the remover's own record is written before its
    // collider-removing listener runs.
    auto* removes = remover->gameObject().AddComponent<RemovesCollider>();
    removes->target = later;
    // Holds on to the object, which outlives the collider that the first delivery removes.
    Ref<GameObject> laterObject(&later->gameObject());
    s.physics()->Simulate(0.05f);
    // The remover's pair with first is delivered; its later pair lost a side and is not.
    EXPECT_EQ(Touches(first), 1u);
    EXPECT_EQ(laterObject->GetComponent<TouchCounter>()->touched.size(), 0u);
    EXPECT_EQ(laterObject->GetComponent<Collider2D>(), nullptr);

    // A collider made anew where the old one was starts a pair of its own.
    auto* again = laterObject->AddComponent<CircleCollider2D>();
    removes->target = remover;  // next delivery: the remover takes its own shape away
    s.physics()->Simulate(0.05f);
    EXPECT_EQ(laterObject->GetComponent<TouchCounter>()->touched, std::vector<std::string>{});
    EXPECT_FALSE(remover->gameObject().GetComponent<Collider2D>());
    EXPECT_TRUE(again->hasFixture());
    // The remover was told first and took its side away before the other side heard.
    EXPECT_EQ(remover->gameObject().GetComponent<TouchCounter>()->touched,
              (std::vector<std::string>{"first", "later"}));
    // The remover carried the only dynamic body, and its shape is gone, so a further step has no
    // pair to report.
    s.physics()->Simulate(0.05f);
    EXPECT_EQ(Touches(first), 1u);
}

TEST_F(PhysicsSceneTest, ADeliveryDestroyingTheOtherSideSkipsItsListeners) {
    Scene& s = *SceneManager::GetActiveScene();
    auto* pickup = Place(s, "pickup", Circle(0.5f, {0.2f, 0}), Body::None, true);
    auto* unit = Place(s, "unit", Circle(0.5f, {}), Body::Dynamic, true);
    // Attached earlier, the pickup hears first and removes the unit's shape.
    pickup->gameObject().AddComponent<RemovesCollider>();
    s.physics()->Simulate(0.05f);
    EXPECT_EQ(Touches(pickup), 1u);
    EXPECT_EQ(unit->gameObject().GetComponent<TouchCounter>()->touched.size(), 0u);
}

// Each load runs the registered builder again, so one name gives two scenes at the same
// coordinates. Local physics keeps their worlds apart, and stepping one must not touch the other.
TEST_F(PhysicsSceneTest, AdditiveRoomsHaveSeparateWorlds) {
    SceneManager::RegisterScene("Room", [](Scene& scene) {
        Unit(scene, "left", {0, 0});
        Unit(scene, "right", {0, 0.5f});
    });
    Scene* a =
        SceneManager::LoadScene("Room", LoadSceneMode::Additive, LocalPhysicsMode::Physics2D);
    Scene* b =
        SceneManager::LoadScene("Room", LoadSceneMode::Additive, LocalPhysicsMode::Physics2D);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->physics(), b->physics());
    EXPECT_NE(a->physics(), Physics2D::defaultPhysicsScene());
    EXPECT_EQ(a->physics()->bodyCount(), 2);

    a->physics()->Simulate(0.05f);
    // It does not matter which of the room's two units is found: they lie 0.5 apart and touch each
    // other, so each holds one entry.
    auto touched = [](Scene* s) { return s->FindObjectOfType<TouchCounter>()->touched.size(); };
    EXPECT_EQ(touched(a), 1u);
    EXPECT_EQ(touched(b), 0u);

    // A unit made in the active scene and moved into room b joins b's world only.
    auto* mover = Unit(*SceneManager::GetActiveScene(), "mover", {0, 0});
    SceneManager::MoveGameObjectToScene(mover, b);
    EXPECT_EQ(b->physics()->bodyCount(), 3);
    // The mover's body has left the default world, which is empty again.
    EXPECT_EQ(Physics2D::defaultPhysicsScene()->bodyCount(), 0);
    b->physics()->Simulate(0.05f);
    // It overlaps both units of room b, at distances 0 and 0.5, so this first step of b's world
    // gives it two entries. Room a has units at the same places and hears nothing.
    EXPECT_EQ(mover->GetComponent<TouchCounter>()->touched.size(), 2u);
    EXPECT_EQ(touched(a), 1u);
}

TEST_F(PhysicsSceneTest, AsyncLoadCompletesNextFrameAndUnloadDestroysObjects) {
    int built = 0;
    std::vector<std::string> loaded;
    SceneManager::RegisterScene("Game", [&](Scene& scene) {
        ++built;
        Unit(scene, "unit", {0, 0});
    });
    // The token is kept because the handler writes to a local vector and has to be unsubscribed
    // before that goes away.
    auto token = SceneManager::sceneLoaded().Subscribe(
        [&](Scene& s, LoadSceneMode) { loaded.push_back(s.name()); });
    AsyncOperation op =
        SceneManager::LoadSceneAsync("Game", LoadSceneMode::Additive, LocalPhysicsMode::Physics2D);
    bool callback = false;
    op.OnCompleted([&] { callback = true; });
    EXPECT_FALSE(op.isDone());
    // The request alone builds nothing; the builder runs during the next engine step, where the
    // operation also completes.
    EXPECT_EQ(built, 0);
    engine.Step(0.05);
    ASSERT_TRUE(op.isDone());
    EXPECT_TRUE(callback);
    EXPECT_EQ(loaded, std::vector<std::string>{"Game"});
    Scene* game = op.scene();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    // An additive load leaves the active scene as it was.
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Init");
    Ref<Scene> gameRef(game);
    Ref<GameObject> unit(game->GetRootGameObjects()[0]);

    AsyncOperation unload = SceneManager::UnloadSceneAsync(game);
    bool taskSawDone = false;
    // The operation and the output pointer are parameters, not captures: a coroutine copies its
    // parameters into its frame, while captures stay in the lambda object.
    auto awaitUnload = [](AsyncOperation o, bool* out) -> Task<void> {
        co_await o;
        *out = o.isDone();
    };
    auto awaiting = awaitUnload(unload, &taskSawDone);
    // The unload is only requested so far, so the unit lives until the step below, which also
    // resumes the waiting task.
    EXPECT_TRUE(unit);
    engine.Step(0.05);
    EXPECT_TRUE(unload.isDone());
    EXPECT_TRUE(awaiting.IsCompleted());
    EXPECT_TRUE(taskSawDone);
    EXPECT_FALSE(unit);
    EXPECT_FALSE(gameRef);
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    SceneManager::sceneLoaded().Unsubscribe(token);

    LogCapture capture;
    // An unregistered name is refused at once with an invalid operation and a logged error, not an
    // exception.
    EXPECT_FALSE(SceneManager::LoadSceneAsync("Nope").valid());
    EXPECT_TRUE(capture.Contains(
        LogLevel::Error, "Scene 'Nope' couldn't be loaded because it has not been registered."));
}

TEST_F(PhysicsSceneTest, SingleLoadKeepsOnlyTheKeepAliveScene) {
    SceneManager::RegisterScene("Menu", [](Scene& s) { s.CreateGameObject("menuThing"); });
    auto* kept = GameObject::Create("kept");
    auto* dropped = GameObject::Create("dropped");
    Ref<GameObject> keptRef(kept), droppedRef(dropped);
    SceneManager::DontDestroyOnLoad(kept);
    // Without a mode argument the load replaces the open scenes, and it does so before returning:
    // no engine step is needed for the dropped object to vanish.
    Scene* menu = SceneManager::LoadScene("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene(), menu);
    // The scene holding kept objects is not part of this count, yet Find still reaches the object
    // in it.
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_TRUE(keptRef);
    EXPECT_FALSE(droppedRef);
    EXPECT_EQ(GameObject::Find("kept"), kept);
    EXPECT_NE(GameObject::Find("menuThing"), nullptr);
}

}  // namespace
