#include <gtest/gtest.h>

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

class TouchCounter : public Component {
  public:
    std::vector<std::string> touched;
    void OnTriggerEnter2D(Collider2D& other) override {
        touched.push_back(other.gameObject().name());
    }
};

GameObject* Unit(Scene& scene, const char* name, Vec2 at) {
    auto* go = scene.CreateGameObject(name);
    go->transform().SetPosition(at);
    go->AddComponent<Rigidbody2D>();
    auto* c = go->AddComponent<CircleCollider2D>();
    c->radius = 0.4f;
    c->isTrigger = true;
    c->Refresh();
    go->AddComponent<TouchCounter>();
    return go;
}

class PhysicsSceneTest : public ::testing::Test {
  protected:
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
    step();
    step();
    step();
    EXPECT_EQ(a->GetComponent<TouchCounter>()->touched, std::vector<std::string>{"b"});
    EXPECT_EQ(b->GetComponent<TouchCounter>()->touched, std::vector<std::string>{"a"});
    b->transform().SetPosition(Vec2{0, 3});  // apart, then touching again
    step();
    b->transform().SetPosition(Vec2{0, 0.5f});
    step();
    EXPECT_EQ(a->GetComponent<TouchCounter>()->touched, (std::vector<std::string>{"b", "b"}));
}

int neighbourCalls = 0;
class Neighbour : public Component {
  public:
    void OnTriggerEnter2D(Collider2D&) override { ++neighbourCalls; }
};
// Removes the other listener of its object on the first contact.
class RemovesNeighbour : public Component {
  public:
    void OnTriggerEnter2D(Collider2D&) override {
        if (auto* n = GetComponent<Neighbour>()) gameObject().RemoveComponent(n);
    }
};

TEST_F(PhysicsSceneTest, ListenerRemovedByAnEarlierDeliveryIsNotCalled) {
    Scene& s = *SceneManager::GetActiveScene();
    auto* a = Unit(s, "a", {0, 0});
    a->AddComponent<RemovesNeighbour>();
    a->AddComponent<Neighbour>();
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

    auto* a = Unit(s, "a", {2, 0.2f});
    auto* physics = s.physics();
    physics->Simulate(0.05f);
    EXPECT_EQ(goalTouches->touched, std::vector<std::string>{"a"});

    auto* collider = a->GetComponent<CircleCollider2D>();
    collider->SetEnabled(false);
    EXPECT_FALSE(collider->hasFixture());
    a->transform().SetPosition(Vec2{2, 5});
    physics->Simulate(0.05f);
    a->transform().SetPosition(Vec2{2, 0.2f});
    physics->Simulate(0.05f);
    EXPECT_EQ(goalTouches->touched.size(), 1u);

    collider->SetEnabled(true);
    physics->Simulate(0.05f);
    EXPECT_EQ(goalTouches->touched.size(), 2u);
    a->GetComponent<Rigidbody2D>()->SetEnabled(false);  // collider falls back to a static body
    EXPECT_TRUE(collider->hasFixture());
    EXPECT_EQ(collider->attachedRigidbody(), nullptr);
}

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
    auto touched = [](Scene* s) { return s->FindObjectOfType<TouchCounter>()->touched.size(); };
    EXPECT_EQ(touched(a), 1u);
    EXPECT_EQ(touched(b), 0u);

    // A unit made in the active scene and moved into room b joins b's world only.
    auto* mover = Unit(*SceneManager::GetActiveScene(), "mover", {0, 0});
    SceneManager::MoveGameObjectToScene(mover, b);
    EXPECT_EQ(b->physics()->bodyCount(), 3);
    EXPECT_EQ(Physics2D::defaultPhysicsScene()->bodyCount(), 0);
    b->physics()->Simulate(0.05f);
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
    auto token = SceneManager::sceneLoaded().Subscribe(
        [&](Scene& s, LoadSceneMode) { loaded.push_back(s.name()); });
    AsyncOperation op =
        SceneManager::LoadSceneAsync("Game", LoadSceneMode::Additive, LocalPhysicsMode::Physics2D);
    bool callback = false;
    op.OnCompleted([&] { callback = true; });
    EXPECT_FALSE(op.isDone());
    EXPECT_EQ(built, 0);
    engine.Step(0.05);
    ASSERT_TRUE(op.isDone());
    EXPECT_TRUE(callback);
    EXPECT_EQ(loaded, std::vector<std::string>{"Game"});
    Scene* game = op.scene();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Init");
    Ref<Scene> gameRef(game);
    Ref<GameObject> unit(game->GetRootGameObjects()[0]);

    AsyncOperation unload = SceneManager::UnloadSceneAsync(game);
    bool taskSawDone = false;
    auto awaitUnload = [](AsyncOperation o, bool* out) -> Task<void> {
        co_await o;
        *out = o.isDone();
    };
    auto awaiting = awaitUnload(unload, &taskSawDone);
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
    Scene* menu = SceneManager::LoadScene("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene(), menu);
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_TRUE(keptRef);
    EXPECT_FALSE(droppedRef);
    EXPECT_EQ(GameObject::Find("kept"), kept);
    EXPECT_NE(GameObject::Find("menuThing"), nullptr);
}

}  // namespace
