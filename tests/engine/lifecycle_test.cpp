/*
 * Runs the engine frame by frame and compares the exact order of component callbacks with an
 * expected list. Recorder components push "tag.hook" strings into the vector that the shared
 * journal pointer names, and the tests read and clear that vector between calls to Step. Objects,
 * templates, scenes and time are reached through static calls, so the tests that use them
 * construct an Engine first. The later tests leave the journal alone and check fixed step counts,
 * frame due times and the cap on the game time of one frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/templates.h"

using namespace zoo::engine;

namespace {

// Null outside a LifecycleTest. Note() checks for that, while LateBase and PrivateCallbacks push
// without a check, so those two need the fixture around them.
std::vector<std::string>* journal = nullptr;

class Recorder : public Component {
  public:
    explicit Recorder(std::string tag) : tag_(std::move(tag)) {}
    // Each hook runs after its note is written, so entries it causes come after this component's
    // own. AddComponent on an active object calls Awake before it returns, so onAwake takes effect
    // only when set inside a template's build function or while the object is still inactive.
    std::function<void(Recorder&)> onAwake, onUpdate, onStart;
    void Awake() override {
        Note("Awake");
        if (onAwake) onAwake(*this);
    }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override {
        Note("Start");
        if (onStart) onStart(*this);
    }
    void Update() override {
        Note("Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

  private:
    void Note(const char* hook) {
        if (journal) journal->push_back(tag_ + "." + hook);
    }
    std::string tag_;
};

class LifecycleTest : public ::testing::Test {
  protected:
    // The members are built before this body runs, so log exists when its address is taken.
    LifecycleTest() { journal = &log; }
    // The body runs before the members are destroyed: callbacks from the engine's own teardown
    // find a null journal and leave no entries.
    ~LifecycleTest() override { journal = nullptr; }
    std::vector<std::string> log;
    // Declared after log, so it is destroyed first.
    Engine engine{std::make_shared<ManualClock>()};
};

TEST_F(LifecycleTest, HooksRunInOrderAndLateComponentsWaitForTheNextStartPhase) {
    auto* go = GameObject::Create("a");
    auto* a = go->AddComponent<Recorder>("a");
    // Made during a's Update: must not be updated in that same iteration, starts next frame.
    a->onUpdate = [&](Recorder& self) {
        // The frame count is 1 during the first Step, which limits this to one extra component
        // however many frames follow.
        if (Time::frameCount() == 1) self.gameObject().AddComponent<Recorder>("late");
    };
    // No frame has run yet: adding to an active object is enough for Awake and OnEnable, while
    // Start waits for Step.
    EXPECT_EQ(log, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    log.clear();
    engine.Step(0.05);
    // late's Awake and OnEnable are nested inside a's Update. It gets no Update or LateUpdate in
    // this frame, as it has not had its Start.
    EXPECT_EQ(log, (std::vector<std::string>{"a.Start", "a.Update", "late.Awake", "late.OnEnable",
                                             "a.LateUpdate"}));
    log.clear();
    engine.Step(0.05);
    // Each phase passes over all components before the next one begins, so late.Start comes ahead
    // of a.Update although a is the older component.
    EXPECT_EQ(log, (std::vector<std::string>{"late.Start", "a.Update", "late.Update",
                                             "a.LateUpdate", "late.LateUpdate"}));
}

TEST_F(LifecycleTest, ObjectMadeDuringAwakeIsAwakeAtOnceAndStartsInTheSameFrame) {
    auto* go = GameObject::Create("a");
    auto* a = go->AddComponent<Recorder>("a");
    (void)a;
    // A component whose Awake spawns another object: both start in the first frame.
    Templates::Register("Spawner", [](GameObject& root) {
        // The hook is set after AddComponent returns and still fires, because components of a
        // template stay asleep until the build function has finished.
        auto* r = root.AddComponent<Recorder>("spawner");
        r->onAwake = [](Recorder&) {
            GameObject::Create("child")->AddComponent<Recorder>("child");
        };
    });
    log.clear();
    Instantiate("Spawner", Vec3{});
    // The child is created inside the spawner's Awake and goes through its own Awake and OnEnable
    // there, before the spawner reaches OnEnable.
    EXPECT_EQ(log, (std::vector<std::string>{"spawner.Awake", "child.Awake", "child.OnEnable",
                                             "spawner.OnEnable"}));
    log.clear();
    engine.Step(0.05);
    // Only the place of the oldest component is pinned; the other two need to have started in this
    // frame, in whichever order.
    EXPECT_EQ(log[0], "a.Start");
    EXPECT_NE(std::find(log.begin(), log.end(), "spawner.Start"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "child.Start"), log.end());
}

TEST_F(LifecycleTest, TemplateTreeAwakesOnlyAfterItIsBuiltAndInactivePartsWait) {
    std::vector<std::string> seenChildren;
    Templates::Register("Unit", [&](GameObject& root) {
        auto* r = root.AddComponent<Recorder>("root");
        r->onAwake = [&](Recorder& self) {
            for (auto* t : self.transform().children())
                seenChildren.push_back(t->gameObject().name());
        };
        auto* body = GameObject::Create("body", &root.transform());
        body->AddComponent<Recorder>("body");
        auto* hidden = GameObject::Create("hidden", &root.transform());
        // Switched off before its Recorder is added, so that the component has no active moment in
        // which it could awake.
        hidden->SetActive(false);
        hidden->AddComponent<Recorder>("hidden");
    });
    GameObject* unit = Instantiate("Unit", Vec3{1, 2, 0}, 90.0f);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->name(), "Unit(Clone)");
    EXPECT_EQ(unit->templateName(), "Unit");
    // Both names are seen although the children were created after onAwake was set: the root's
    // Awake came after the whole build.
    EXPECT_EQ(seenChildren, (std::vector<std::string>{"body", "hidden"}));
    EXPECT_EQ(log, (std::vector<std::string>{"root.Awake", "root.OnEnable", "body.Awake",
                                             "body.OnEnable"}));
    // Parent rotation and position compose into the child's world position.
    Transform* body = unit->transform().Find("body");
    // The unit stands at (1, 2) turned by 90 degrees: local (1, 0) turns into (0, 1), and adding
    // the position gives world (1, 3).
    body->SetLocalPosition({1, 0, 0});
    EXPECT_NEAR(body->position().x, 1.0f, 1e-5);
    EXPECT_NEAR(body->position().y, 3.0f, 1e-5);

    log.clear();
    GameObject& hidden = unit->transform().Find("hidden")->gameObject();
    EXPECT_FALSE(hidden.activeInHierarchy());
    hidden.SetActive(true);
    // The Awake held back during Instantiate is delivered on the first activation, ahead of
    // OnEnable.
    EXPECT_EQ(log, (std::vector<std::string>{"hidden.Awake", "hidden.OnEnable"}));

    log.clear();
    // Switching off the root disables the whole tree, parents first. The child keeps its own flag,
    // so activeSelf stays true while activeInHierarchy turns false.
    unit->SetActive(false);
    EXPECT_FALSE(hidden.activeInHierarchy());
    EXPECT_TRUE(hidden.activeSelf());
    EXPECT_EQ(log,
              (std::vector<std::string>{"root.OnDisable", "body.OnDisable", "hidden.OnDisable"}));

    // Must exist before the failing call in order to catch its message.
    LogCapture capture;
    EXPECT_EQ(Instantiate("NoSuchTemplate", Vec3{}), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Template 'NoSuchTemplate' is not registered."));
}

TEST_F(LifecycleTest, ReparentedObjectsFollowTheirNewParentOnly) {
    struct Case {
        const char* name;
        bool toRoot;
        bool worldPositionStays;
        Vec3 expectedWorld;  // after the new parent (if any) moves by (0, 10)
    };
    // The old parent sits at (5, 0) turned 90 degrees, the new one at (-3, 0) scaled by 2; the
    // child starts at local (1, 0) under the old one, world (5, 1).
    const Case cases[] = {{"kept world", false, true, {5, 11, 0}},
                          {"kept local", false, false, {-1, 10, 0}},
                          {"to the root", true, true, {5, 1, 0}}};
    for (const Case& c : cases) {
        auto* oldParent = GameObject::Create("old");
        oldParent->transform().SetPosition({5, 0, 0});
        oldParent->transform().SetRotation(90);
        auto* newParent = GameObject::Create("new");
        newParent->transform().SetPosition({-3, 0, 0});
        newParent->transform().SetLocalScale({2, 2, 1});
        auto* child = GameObject::Create("child", &oldParent->transform());
        child->transform().SetLocalPosition({1, 0, 0});

        child->transform().SetParent(c.toRoot ? nullptr : &newParent->transform(),
                                     c.worldPositionStays);
        // Moved after the reparenting: if the child still hung on the old parent, it would end up
        // near (50, 50), which no case expects.
        oldParent->transform().SetPosition({50, 50, 0});
        newParent->transform().SetPosition(newParent->transform().position() + Vec3{0, 10, 0});
        // Kept world: (5, 1) under a parent at (-3, 0) with scale 2 is local (4, 0.5), and after
        // the move by 10 that is (-3 + 8, 10 + 1) = (5, 11). Kept local: (1, 0) becomes (-3 + 2,
        // 10) = (-1, 10). At the root neither parent's move counts, so (5, 1) stays.
        Vec3 world = child->transform().position();
        EXPECT_NEAR(world.x, c.expectedWorld.x, 1e-4) << c.name;
        EXPECT_NEAR(world.y, c.expectedWorld.y, 1e-4) << c.name;
        EXPECT_EQ(child->transform().parent(), c.toRoot ? nullptr : &newParent->transform())
            << c.name;
    }
}

TEST_F(LifecycleTest, ComponentsKnowTheSceneOfTheirObjectWhereverItMoves) {
    SceneManager::RegisterScene("Room", [](Scene&) {});
    Scene* first = SceneManager::GetActiveScene();
    // Additive keeps the first scene loaded, which the move back to it at the end relies on.
    Scene* room = SceneManager::LoadScene("Room", LoadSceneMode::Additive);
    auto* root = GameObject::Create("root");
    auto* child = GameObject::Create("child", &root->transform());
    auto* early = child->AddComponent<Recorder>("early");
    // Only the root is moved by name; the child and the component it already has must follow. The
    // next component is added after the move and must see the new scene as well.
    SceneManager::MoveGameObjectToScene(root, room);
    auto* late = child->AddComponent<Recorder>("late");
    EXPECT_EQ(early->scene(), room);
    EXPECT_EQ(late->scene(), room);
    EXPECT_EQ(child->transform().scene(), room);

    Templates::Register("Holder", [](GameObject& g) { g.AddComponent<Recorder>("built"); });
    GameObject* copy = Instantiate("Holder", Vec3{}, 0.0f, room);
    EXPECT_EQ(copy->GetComponent<Recorder>()->scene(), room);
    SceneManager::MoveGameObjectToScene(copy, first);
    EXPECT_EQ(copy->GetComponent<Recorder>()->scene(), first);
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrameAndRefsThenReadEmpty) {
    auto* parent = GameObject::Create("parent");
    auto* p = parent->AddComponent<Recorder>("parent");
    auto* child = GameObject::Create("child", &parent->transform());
    child->AddComponent<Recorder>("child");
    // The refs turn empty when their objects go, whereas the raw pointers parent, p and child must
    // not be used after the frame that destroys them.
    Ref<GameObject> parentRef(parent);
    Ref<Recorder> childRec(child->GetComponent<Recorder>());
    bool usableAfterDestroyCall = false;
    p->onUpdate = [&](Recorder& self) {
        if (Time::frameCount() != 2) return;
        Destroy(&self.gameObject());
        // Destroy marks the whole tree at once, the child's component included, yet names and
        // components can still be read until the frame ends.
        usableAfterDestroyCall =
            self.gameObject().name() == "parent" && self.IsDestroying() && childRec->IsDestroying();
    };
    engine.Step(0.05);
    log.clear();
    engine.Step(0.05);
    EXPECT_TRUE(usableAfterDestroyCall);
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRec);
    // Update and LateUpdate of the frame still ran; teardown hooks came last.
    std::vector<std::string> tail(log.end() - 4, log.end());
    // Teardown makes two passes over the tree: every OnDisable comes before the first OnDestroy,
    // parent ahead of child in both.
    EXPECT_EQ(tail, (std::vector<std::string>{"parent.OnDisable", "child.OnDisable",
                                              "parent.OnDestroy", "child.OnDestroy"}));

    auto* timed = GameObject::Create("timed");
    Ref<GameObject> timedRef(timed);
    // After two steps 0.10 s have passed, short of 0.12, so the object is still there. The third
    // step brings 0.15 s and it goes.
    Destroy(timed, 0.12);
    engine.Step(0.05);
    engine.Step(0.05);
    EXPECT_TRUE(timedRef);
    engine.Step(0.05);
    EXPECT_FALSE(timedRef);
}

// Callbacks count wherever the type has them: inherited from a base, or overridden privately.
class LateBase : public Component {
  public:
    void LateUpdate() override { journal->push_back("base.LateUpdate"); }
};
// Declares no callback itself, so its LateUpdate has to be found through the base.
class LateHeir : public LateBase {};
// A class without an access label keeps its members private, so these overrides can be reached
// only through the virtual functions of the base.
class PrivateCallbacks : public Component {
    void Start() override { journal->push_back("private.Start"); }
    void FixedUpdate() override { journal->push_back("private.FixedUpdate"); }
    void Update() override { journal->push_back("private.Update"); }
};

TEST_F(LifecycleTest, CallbacksAreFoundInBasesAndBehindPrivateOverrides) {
    // Equal to the frame length used below, which gives exactly one FixedUpdate in the single
    // step.
    Time::SetFixedDeltaTime(0.05f);
    GameObject::Create("heir")->AddComponent<LateHeir>();
    GameObject::Create("private")->AddComponent<PrivateCallbacks>();
    engine.Step(0.05);
    EXPECT_EQ(log, (std::vector<std::string>{"private.Start", "private.FixedUpdate",
                                             "private.Update", "base.LateUpdate"}));
}

TEST_F(LifecycleTest, ComponentRemovedDuringAPhaseIsNotCalledAndTheRestKeepTheirOrder) {
    auto* a = GameObject::Create("a")->AddComponent<Recorder>("a");
    auto* b = GameObject::Create("b")->AddComponent<Recorder>("b");
    GameObject::Create("c")->AddComponent<Recorder>("c");
    auto* d = GameObject::Create("d")->AddComponent<Recorder>("d");
    a->onUpdate = [&](Recorder&) {
        // Besides choosing the frame, this check keeps later frames from using b and d, which no
        // longer exist after the second one.
        if (Time::frameCount() != 2) return;
        // Takes effect at once: b's OnDisable and OnDestroy run inside a's Update, and the Update
        // that b was still due in this pass is skipped. Destroying d is deferred, so d keeps its
        // Update and LateUpdate and is torn down after them.
        b->gameObject().RemoveComponent(b);
        Destroy(&d->gameObject());
    };
    engine.Step(0.05);
    log.clear();
    engine.Step(0.05);
    EXPECT_EQ(log, (std::vector<std::string>{"a.Update", "b.OnDisable", "b.OnDestroy", "c.Update",
                                             "d.Update", "a.LateUpdate", "c.LateUpdate",
                                             "d.LateUpdate", "d.OnDisable", "d.OnDestroy"}));
    log.clear();
    engine.Step(0.05);
    EXPECT_EQ(log,
              (std::vector<std::string>{"a.Update", "c.Update", "a.LateUpdate", "c.LateUpdate"}));
}

TEST_F(LifecycleTest, UnloadingTheCallersOwnSceneFromUpdateFinishesTheCallOnLiveMemory) {
    SceneManager::RegisterScene("Next", [](Scene&) {});
    auto* a = GameObject::Create("a")->AddComponent<Recorder>("a");
    std::string seen;
    a->onUpdate = [&](Recorder& self) {
        if (Time::frameCount() != 2) return;
        SceneManager::LoadScene("Next");  // single: unloads this object's scene at once
        // Copied into a string that outlives the object. The name and the scene must stay readable
        // until this callback returns, even though the component already reports that it is
        // destroyed.
        seen = self.gameObject().name() + " in " + self.scene()->name() +
               (self.IsDestroyed() ? ", destroyed" : "");
    };
    engine.Step(0.05);
    engine.Step(0.05);
    EXPECT_EQ(seen, "a in Init, destroyed");
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Next");
}

TEST_F(LifecycleTest, EngineTeardownRunsDisableAndDestroy) {
    std::vector<std::string> outer;
    {
        // A second engine next to the fixture's. The object created below belongs to it, so
        // leaving this block runs that object's teardown.
        Engine inner(std::make_shared<ManualClock>());
        // Declared outside the block, so the vector is still there when the inner engine's
        // destructor makes its entries.
        journal = &outer;
        GameObject::Create("x")->AddComponent<Recorder>("x");
    }
    journal = &log;
    // No Step was called, hence no x.Start: disable and destroy follow Awake even for a component
    // that never started.
    EXPECT_EQ(outer,
              (std::vector<std::string>{"x.Awake", "x.OnEnable", "x.OnDisable", "x.OnDestroy"}));
}

}  // namespace

namespace {

class FixedCounter : public Component {
  public:
    int steps = 0;
    float seenDelta = 0;
    void FixedUpdate() override {
        ++steps;
        // Inside a FixedUpdate deltaTime() must give the fixed step instead of the frame's length,
        // which the test compares at the end.
        seenDelta = Time::deltaTime();
    }
};

TEST(FixedStepTest, FixedStepsFollowFrameTimeWithoutDriftingOverLongRuns) {
    struct Case {
        float fixedDelta;
        double frame;
        int frames;
        int expectedSteps;
    };
    // A 20 Hz room stepped at 20 fps must see exactly one fixed step per frame, even after
    // hours of frames; the default 0.02 s step runs 5 times per two 0.05 s frames.
    const Case cases[] = {
        {0.05f, 0.05, 72000, 72000}, {0.02f, 0.05, 1000, 2500}, {0.02f, 0.01, 10, 5}};
    // The expected counts are frames times frame length over fixed step: 1000 * 0.05 / 0.02 = 2500
    // and 10 * 0.01 / 0.02 = 5. A new engine per case starts each count from zero.
    for (const Case& c : cases) {
        Engine engine(std::make_shared<ManualClock>());
        Time::SetFixedDeltaTime(c.fixedDelta);
        auto* counter = GameObject::Create("c")->AddComponent<FixedCounter>();
        engine.Step(c.frame);  // Start runs in this frame's start phase, before fixed steps
        int perFrameMismatch = 0;
        for (int i = 1; i < c.frames; ++i) {
            int before = counter->steps;
            engine.Step(c.frame);
            // The total alone could hide a frame without a step followed by one with two. The
            // float 0.05f also lies slightly above the double 0.05, so a bare comparison of the
            // two would find the very first frame too short for a step.
            if (c.fixedDelta == 0.05f && counter->steps - before != 1) ++perFrameMismatch;
        }
        // The first Step stands before the loop, which counts from 1, so c.frames frames have run
        // in all.
        EXPECT_EQ(counter->steps, c.expectedSteps) << c.fixedDelta << " / " << c.frame;
        EXPECT_EQ(perFrameMismatch, 0);
        EXPECT_EQ(counter->seenDelta, c.fixedDelta);
    }
}

}  // namespace

// A clock that jumps five seconds at every read: each frame of Run looks five seconds long.
class JumpingClock : public IClock {
  public:
    // Successive reads give 5, 10, 15 and so on, without any real waiting.
    double NowSeconds() const override { return seconds_ += 5.0; }
    std::chrono::system_clock::time_point WallNow() const override { return {}; }

  private:
    mutable double seconds_ = 0.0;
};

TEST(EngineRunTest, FramesAreDueOnAStepOfTheFrameTimeFromTheLastDueOne) {
    constexpr double kPeriod = 1.0 / 120;
    struct Case {
        const char* name;
        double now;  // when the frame due at 1.0 has run, in periods after 1.0
        double expectedDue;
    };
    const Case cases[] = {
        // A wake-up that came late is not carried into the frames after it.
        {"the frame ran short", 0.4, 1.0 + kPeriod},
        {"the frame woke late and ran short", 0.9, 1.0 + kPeriod},
        {"the frame ran past the next one's time", 1.5, 1.0 + kPeriod},
        {"the frame ran nearly two frames long", 1.9, 1.0 + kPeriod},
        // Further behind, the next frame starts at once and the frames are due from there.
        {"the frame ran three frames long", 3.0, 1.0 + 3.0 * kPeriod},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function works on plain numbers and needs no Engine. At 1.5 periods the next due
        // time is already half a period past but is kept, so the schedule can catch up; at 3.0 it
        // is given up and the current time takes its place.
        EXPECT_NEAR(Engine::NextFrameDue(1.0, 1.0 + c.now * kPeriod, kPeriod), c.expectedDue,
                    1e-12);
    }
}

TEST(EngineRunTest, ASlowFrameAdvancesGameTimeByAtMostTheMaximumDelta) {
    Engine engine{std::make_shared<JumpingClock>()};
    int frames = 0;
    // The condition is false on its first two calls and true on the third, which ends the run with
    // two frames of game time.
    engine.Run(120, [&] { return frames++ == 2; });
    EXPECT_NEAR(Time::time(), 2 * Engine::kMaximumFrameDelta, 1e-9);
    // The fixed steps follow game time, not the clock: 33 of 0.02 s fit two thirds of a second.
    EXPECT_NEAR(Time::fixedTime(), 33 * 0.02, 1e-9);
}
