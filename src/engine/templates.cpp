/*
 * Builds object trees from named builder functions kept by the current Engine and places them in a
 * scene or under a parent. Each Instantiate overload calls Build, names the tree, gives it an
 * owner and a scene, and only then activates it. Until it has an owner, the tree is held by a
 * local shared pointer, so an early return drops it.
 */
#include "engine/templates.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"

namespace zoo::engine {

namespace {
Engine& E() {
    auto* e = Engine::Current();
    if (!e) throw std::logic_error("Templates used without an Engine");
    return *e;
}
}  // namespace

void Templates::Register(std::string name, TemplateBuilder builder) {
    E().templateBuilders()[std::move(name)] = std::move(builder);
}

bool Templates::Has(std::string_view name) {
    auto& t = E().templateBuilders();
    return t.find(name) != t.end();
}

std::vector<std::string> Templates::Names() {
    std::vector<std::string> out;
    for (auto& [name, _] : E().templateBuilders()) out.push_back(name);
    return out;
}

// Builds the tree detached from any scene, so no hook runs until it is placed.
std::shared_ptr<GameObject> Templates::Build(std::string_view name) {
    auto& t = E().templateBuilders();
    auto it = t.find(name);
    if (it == t.end()) {
        Log::Error("Template '" + std::string(name) + "' is not registered.");
        return nullptr;
    }
    // Copied so that a builder registering its own name again does not replace the function being
    // run.
    auto builder = it->second;
    auto root = std::make_shared<GameObject>(std::string(name));
    bool ok = true;
    try {
        builder(*root);
    } catch (const std::exception& e) {
        Log::Error(e.what());
        ok = false;
    }
    // Whatever the builder had added before it threw is dropped together with root.
    if (!ok) return nullptr;
    return root;
}

GameObject* Templates::Instantiate(std::string_view name, Vec3 position, float rotation,
                                   Scene* scene) {
    auto root = Build(name);
    if (!root) return nullptr;
    root->templateName_ = std::string(name);
    // Appended to the name the builder left: a root still named "Cat" becomes "Cat(Clone)", while
    // templateName_ stays "Cat".
    root->name_ += "(Clone)";
    // Placed before activation, so hooks already see the final position and rotation.
    root->transform().SetLocalPosition(position);
    root->transform().SetLocalRotation(rotation);
    Scene* target = scene ? scene : E().TargetScene();
    if (!target) return nullptr;
    GameObject* raw = root.get();
    target->AddRoot(root);
    raw->SetSceneRecursive(target);
    raw->RunActivation();
    // A hook may destroy the object during activation; root still holds it, so the check can read
    // it.
    return raw->IsDestroyed() ? nullptr : raw;
}

GameObject* Templates::Instantiate(std::string_view name, Transform* parent) {
    if (!parent) return Instantiate(name);
    auto root = Build(name);
    if (!root) return nullptr;
    root->templateName_ = std::string(name);
    root->name_ += "(Clone)";
    GameObject* raw = root.get();
    GameObject& p = parent->gameObject();
    // Both directions are linked by hand: the child points to its parent, and the parent's
    // children_ holds the owning pointer.
    raw->SetParentObject(&p);
    p.children_.push_back(root);
    raw->SetSceneRecursive(p.scene_);
    raw->RunActivation();
    p.NotifyChildrenChanged();
    return raw->IsDestroyed() ? nullptr : raw;
}

// Keeps the position and rotation set by the builder, unlike the overload that takes them as
// arguments.
GameObject* Templates::Instantiate(std::string_view name) {
    auto root = Build(name);
    if (!root) return nullptr;
    root->templateName_ = std::string(name);
    root->name_ += "(Clone)";
    Scene* target = E().TargetScene();
    if (!target) return nullptr;
    GameObject* raw = root.get();
    target->AddRoot(root);
    raw->SetSceneRecursive(target);
    raw->RunActivation();
    return raw->IsDestroyed() ? nullptr : raw;
}

}  // namespace zoo::engine
