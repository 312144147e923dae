/*
 * Loads, unloads and looks up scenes, working on the scene state held by the current Engine.
 * LoadScene calls LoadNow at once, while the async calls only queue an operation that
 * Engine::ProcessSceneOps later carries out through the same LoadNow and UnloadNow. The scenes
 * list owns the ordinary scenes and the active scene is chosen from it. The keep-alive scene is
 * stored outside that list, which is why Single loads, counts and name lookups pass it by.
 */
#include "engine/scene_manager.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics_scene_2d.h"

namespace zoo::engine {

namespace {

Engine& E() {
    auto* e = Engine::Current();
    if (!e) throw std::logic_error("SceneManager used without an Engine");
    return *e;
}

bool IsInList(detail::SceneState& s, Scene* scene) {
    return std::any_of(s.scenes.begin(), s.scenes.end(),
                       [scene](const std::shared_ptr<Scene>& p) { return p.get() == scene; });
}

}  // namespace

void SceneManager::RegisterScene(std::string name, SceneBuilder builder) {
    // Registering a name again replaces its builder; scenes already built are not touched.
    E().sceneState().builders[std::move(name)] = std::move(builder);
}

bool SceneManager::IsSceneRegistered(std::string_view name) {
    auto& b = E().sceneState().builders;
    return b.find(name) != b.end();
}

// Unloads now: OnDisable/OnDestroy for every object, then sceneUnloaded.
bool SceneManager::UnloadNow(Scene* scene) {
    auto& s = E().sceneState();
    if (!scene || !IsInList(s, scene)) return false;
    // Holds the scene through the erase and the callbacks below, until the engine takes the
    // pointer over in Retire.
    auto keep = std::static_pointer_cast<Scene>(scene->shared_from_this());
    // Iterates over a copy because destroy hooks can add or remove roots of this scene.
    auto roots = scene->roots_;
    for (auto& r : roots) r->DestroyNow();
    scene->isLoaded_ = false;
    s.scenes.erase(std::remove(s.scenes.begin(), s.scenes.end(), keep), s.scenes.end());
    // Falls back to the oldest remaining scene before the event is raised: with A and B listed and
    // A active, unloading A makes B active by the time listeners run.
    if (s.active.get() == scene || !s.active)
        s.active = s.scenes.empty() ? nullptr : s.scenes[0].get();
    s.sceneUnloaded.Invoke(*scene);
    // Objects made during OnDestroy in this scene go with it.
    for (auto& r : scene->roots_) r->DestroyNow();
    scene->roots_.clear();
    scene->destroyed_ = true;
    E().Retire(std::move(keep));
    return true;
}

Scene* SceneManager::LoadNow(std::string_view name, LoadSceneMode mode, LocalPhysicsMode physics) {
    auto& engine = E();
    auto& s = engine.sceneState();
    auto it = s.builders.find(name);
    if (it == s.builders.end()) {
        Log::Error("Scene '" + std::string(name) +
                   "' couldn't be loaded because it has not been registered.");
        return nullptr;
    }
    auto scene = std::make_shared<Scene>(std::string(name), s.nextHandle++);
    if (physics == LocalPhysicsMode::Physics2D)
        scene->ownPhysics_ = std::make_unique<PhysicsScene2D>();
    // Listed before the builder runs, so lookups already find the scene, but isLoaded_ is still
    // false and SetActiveScene and UnloadSceneAsync refuse it.
    s.scenes.push_back(scene);
    // Saved and restored so that a builder which loads another scene goes on building its own
    // afterwards.
    Scene* previousBuilding = s.building;
    s.building = scene.get();
    // Runs a copy, since a builder that registers its own name again would otherwise replace the
    // function while it is executing.
    auto builder = it->second;
    Engine::Guarded([&] { builder(*scene); });
    s.building = previousBuilding;

    if (mode == LoadSceneMode::Single) {
        // UnloadNow erases from s.scenes, so the loop needs its own list. With A, B and the new C
        // listed, A and B go and C stays. The old objects are thus destroyed after C is built but
        // before C's objects are activated.
        auto others = s.scenes;
        for (auto& o : others)
            if (o != scene) UnloadNow(o.get());
    }
    scene->isLoaded_ = true;
    if (mode == LoadSceneMode::Single || !s.active) s.active = scene.get();
    // Activation hooks can create, move or destroy roots, so this walks a copy that also keeps
    // each one alive.
    auto roots = scene->roots_;
    for (auto& r : roots) r->RunActivation();
    s.sceneLoaded.Invoke(*scene, mode);
    // A hook or a sceneLoaded listener may have unloaded the new scene; the local shared pointer
    // keeps it valid for this check.
    return scene->IsDestroyed() ? nullptr : scene.get();
}

Scene* SceneManager::LoadScene(std::string_view name, LoadSceneMode mode,
                               LocalPhysicsMode physics) {
    return LoadNow(name, mode, physics);
}

AsyncOperation SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode,
                                            LocalPhysicsMode physics) {
    auto& engine = E();
    auto& s = engine.sceneState();
    if (s.builders.find(name) == s.builders.end()) {
        Log::Error("Scene '" + std::string(name) +
                   "' couldn't be loaded because it has not been registered.");
        return {};
    }
    detail::SceneOp op;
    op.load = true;
    op.name = std::string(name);
    op.mode = mode;
    op.physics = physics;
    op.op = std::make_shared<detail::AsyncOperationState>();
    // ProcessSceneOps runs the operation once frameCount is greater than this: a request made in
    // frame 10 is due from frame 11.
    op.requestedFrame = engine.timeState().frameCount;
    s.ops.push_back(op);
    return AsyncOperation(op.op);
}

AsyncOperation SceneManager::UnloadSceneAsync(Scene* scene) {
    auto& engine = E();
    auto& s = engine.sceneState();
    if (!scene || !IsInList(s, scene) || !scene->isLoaded()) {
        Log::Error("Unloading an invalid scene is not supported.");
        return {};
    }
    // A second unload of the same scene is refused while the first is still queued.
    int alsoPending = 0;
    for (auto& o : s.ops)
        if (!o.load && o.target.get() == scene) ++alsoPending;
    if (alsoPending > 0) {
        Log::Error("Scene '" + scene->name() + "' is already being unloaded.");
        return {};
    }
    // The keep-alive scene is not in this list, so it does not count as a remaining scene.
    if (s.scenes.size() <= 1) {
        Log::Error("Unloading the last loaded scene '" + scene->name() + "' is not supported.");
        return {};
    }
    detail::SceneOp op;
    op.load = false;
    op.target = scene;
    op.op = std::make_shared<detail::AsyncOperationState>();
    // An unload knows its scene up front; a load gets this field filled in by ProcessSceneOps.
    op.op->scene = scene;
    op.requestedFrame = engine.timeState().frameCount;
    s.ops.push_back(op);
    return AsyncOperation(op.op);
}

void Engine::ProcessSceneOps() {
    auto& s = scenes_;
    std::vector<detail::SceneOp> due;
    std::vector<detail::SceneOp> later;
    // Splits the queue before running anything. Operations that hooks or builders queue meanwhile
    // land in the new s.ops with the current frame number, so they wait for a later frame.
    for (auto& o : s.ops) (o.requestedFrame < time_.frameCount ? due : later).push_back(o);
    s.ops = std::move(later);
    for (auto& o : due) {
        if (o.load) {
            Scene* scene = SceneManager::LoadNow(o.name, o.mode, o.physics);
            o.op->scene = scene;
        } else {
            // An earlier operation, such as a Single load, may have removed the target already;
            // the operation still completes so that its awaiters go on.
            if (Scene* target = o.target.get()) SceneManager::UnloadNow(target);
        }
        o.op->progress = 1.0f;
        o.op->Complete();
    }
}

Scene* SceneManager::GetActiveScene() {
    return E().sceneState().active.get();
}

bool SceneManager::SetActiveScene(Scene* scene) {
    auto& s = E().sceneState();
    if (!scene || !IsInList(s, scene) || !scene->isLoaded()) return false;
    s.active = scene;
    return true;
}

int SceneManager::sceneCount() {
    auto* e = Engine::Current();
    return e ? static_cast<int>(e->sceneState().scenes.size()) : 0;
}

Scene* SceneManager::GetSceneAt(int index) {
    auto& list = E().sceneState().scenes;
    if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
    return list[static_cast<std::size_t>(index)].get();
}

// Names need not be unique, as one builder can be loaded additively several times; the earliest
// loaded match is returned.
Scene* SceneManager::GetSceneByName(std::string_view name) {
    for (auto& sc : E().sceneState().scenes)
        if (sc->name() == name) return sc.get();
    return nullptr;
}

void SceneManager::MoveGameObjectToScene(GameObject* go, Scene* scene) {
    if (!go || !scene || go->IsDestroyed() || scene->IsDestroyed()) return;
    if (go->parentObject_) {
        Log::Error("MoveGameObjectToScene: only root objects can be moved to another scene.");
        return;
    }
    if (go->scene_ == scene) return;
    // Read before the object is detached. An object that was live and active moves without a
    // second activation; others get their activation run in the new scene.
    bool wasLive = go->IsLive() && go->activeInHierarchy();
    // This pointer owns the object while it belongs to neither scene.
    auto keep = go->DetachFromOwner();
    scene->AddRoot(keep);
    go->SetSceneRecursive(scene);
    if (!wasLive) go->RunActivation();
}

Scene* SceneManager::GetDontDestroyOnLoadScene() {
    auto* e = Engine::Current();
    if (!e) return nullptr;
    // Null until DontDestroyOnLoad has first been used.
    return e->sceneState().keepAlive.get();
}

void SceneManager::DontDestroyOnLoad(GameObject* go) {
    if (!go || go->IsDestroyed()) return;
    if (go->parentObject_) {
        Log::Warning(
            "DontDestroyOnLoad only works for root GameObjects or components on root "
            "GameObjects.");
        return;
    }
    auto& s = E().sceneState();
    if (!s.keepAlive) {
        // Takes its handle from the same counter as loaded scenes, so handles do not clash. There
        // is no builder to run, so it counts as loaded at once.
        s.keepAlive = std::make_shared<Scene>("DontDestroyOnLoad", s.nextHandle++);
        s.keepAlive->isLoaded_ = true;
    }
    MoveGameObjectToScene(go, s.keepAlive.get());
}

Event<Scene&, LoadSceneMode>& SceneManager::sceneLoaded() {
    return E().sceneState().sceneLoaded;
}
Event<Scene&>& SceneManager::sceneUnloaded() {
    return E().sceneState().sceneUnloaded;
}

}  // namespace zoo::engine
