/*
 * Owns a scene's root objects through shared pointers and hands out raw ones; AddRoot only lists
 * an object, and activating it is a separate step.
 */
#include "engine/scene.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/physics_scene_2d.h"

namespace zoo::engine {

Scene::Scene(std::string name, int handle) : name_(std::move(name)), handle_(handle) {}

Scene::~Scene() {
    // Marked first because a shared pointer held elsewhere can keep a root alive after the list
    // lets go of it.
    for (auto& r : roots_) r->MarkDestroyed();
    roots_.clear();
}

PhysicsScene2D* Scene::physics() const {
    if (ownPhysics_) return ownPhysics_.get();
    auto* e = Engine::Current();
    return e ? e->defaultPhysics() : nullptr;
}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    out.reserve(roots_.size());
    for (auto& r : roots_) out.push_back(r.get());
    return out;
}

GameObject* Scene::CreateGameObject(std::string name) {
    auto go = std::make_shared<GameObject>(std::move(name));
    GameObject* raw = go.get();
    AddRoot(go);
    raw->SetSceneRecursive(this);
    // Runs last so that hooks find the object already listed and tied to this scene.
    raw->RunActivation();
    return raw;
}

void Scene::AddRoot(std::shared_ptr<GameObject> go) {
    go->SetParentObject(nullptr);
    roots_.push_back(std::move(go));
}

std::shared_ptr<GameObject> Scene::TakeRoot(GameObject* go) {
    auto it = std::find_if(roots_.begin(), roots_.end(),
                           [go](const std::shared_ptr<GameObject>& r) { return r.get() == go; });
    if (it == roots_.end()) return nullptr;
    // Copied before the erase, so ownership passes to the caller instead of ending here.
    auto out = *it;
    roots_.erase(it);
    return out;
}

}  // namespace zoo::engine
