/*
 * Builds scene objects and runs their component hooks down the tree on activation, deactivation,
 * scene or parent change and destroy. Ownership goes downward by shared_ptr, from object to
 * components and children, while the links back up are raw pointers. Hooks can change the lists
 * being walked, so hook loops go by index and hold a shared_ptr copy of the current element.
 * Destroy only schedules with the engine; DestroyNow does the teardown.
 */
#include "engine/game_object.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"

namespace zoo::engine {

// The transform is wired by hand because AttachComponent needs transform_ to be set already and
// would call Activate. It is the first entry in components_, and its own transform_ points at
// itself.
GameObject::GameObject(std::string name) : name_(std::move(name)) {
    auto t = std::make_shared<Transform>();
    t->gameObject_ = this;
    t->transform_ = t.get();
    t->callbacks_ = detail::kNoFrameCallbacks;
    transform_ = t.get();
    components_.push_back(std::move(t));
}

GameObject::~GameObject() {
    // Children and components go with us; they must not point back at a dead parent.
    for (auto& c : components_) c->MarkDestroyed();
    for (auto& ch : children_) {
        ch->MarkDestroyed();
        // Someone else may still hold a shared_ptr to the child, so its raw parent links are
        // cleared.
        ch->SetParentObject(nullptr);
    }
}

GameObject* GameObject::Create(std::string name) {
    auto* engine = Engine::Current();
    Scene* scene = engine ? engine->TargetScene() : nullptr;
    if (!scene) {
        Log::Error("GameObject::Create needs an Engine with an active scene");
        return nullptr;
    }
    return scene->CreateGameObject(std::move(name));
}

// A null parent falls back to a scene root. Otherwise the parent link, list entry and scene come
// before RunActivation, which tests the whole parent chain and the scene.
GameObject* GameObject::Create(std::string name, Transform* parent) {
    if (!parent) return Create(std::move(name));
    auto go = std::make_shared<GameObject>(std::move(name));
    GameObject* raw = go.get();
    GameObject& p = parent->gameObject();
    raw->SetParentObject(&p);
    p.children_.push_back(go);
    raw->SetSceneRecursive(p.scene_);
    raw->RunActivation();
    p.NotifyChildrenChanged();
    return raw;
}

GameObject* GameObject::Find(std::string_view name) {
    auto match = [&](auto&& self, GameObject* g) -> GameObject* {
        // An inactive object hides its whole subtree, even when a descendant's name matches.
        if (!g->activeInHierarchy()) return nullptr;
        if (g->name_ == name) return g;
        for (auto& c : g->children_)
            if (auto* f = self(self, c.get())) return f;
        return nullptr;
    };
    for (int i = 0; i < SceneManager::sceneCount(); ++i)
        for (auto* r : SceneManager::GetSceneAt(i)->GetRootGameObjects())
            if (auto* f = match(match, r)) return f;
    // Kept objects are searched last, so a match in a loaded scene wins.
    if (auto* keep = SceneManager::GetDontDestroyOnLoadScene())
        for (auto* r : keep->GetRootGameObjects())
            if (auto* f = match(match, r)) return f;
    return nullptr;
}

bool GameObject::activeInHierarchy() const {
    for (const GameObject* g = this; g; g = g->parentObject_)
        if (!g->activeSelf_) return false;
    return true;
}

bool GameObject::IsLive() const {
    return !destroyed_ && scene_ && scene_->isLoaded();
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    bool before = activeInHierarchy();
    activeSelf_ = active;
    bool after = activeInHierarchy();
    // Under an inactive parent both values are false: the flag changes but no hooks run.
    if (before == after) return;
    auto keep = SharedSelf();
    if (after)
        RunActivation();
    else
        RunDeactivation();
}

void GameObject::AttachComponent(std::shared_ptr<Component> c) {
    c->gameObject_ = this;
    c->transform_ = transform_;
    c->scene_ = scene_;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    // Runs last, so hooks find the component listed, with its object, transform and scene set.
    raw->Activate();
}

void GameObject::RemoveComponent(Component* component) {
    if (!component || component == transform_ || &component->gameObject() != this) return;
    component->DestroyNow();
}

void GameObject::SetSceneRecursive(Scene* scene) {
    bool changed = scene_ != scene;
    scene_ = scene;
    // Every component gets the new scene before the first OnSceneChanged, so hooks on this object
    // see the same one. The children still have their old scene then.
    for (auto& c : components_) c->scene_ = scene;
    if (changed) {
        for (std::size_t i = 0; i < components_.size(); ++i) {
            auto c = components_[i];
            if (c->enabledState_) Engine::Guarded([&] { c->OnSceneChanged(); });
        }
    }
    for (auto& ch : children_) ch->SetSceneRecursive(scene);
}

void GameObject::RunActivation() {
    if (!IsLive() || !activeInHierarchy()) return;
    auto keep = SharedSelf();
    for (std::size_t i = 0; i < components_.size(); ++i) {
        auto c = components_[i];
        c->Activate();
        // The hook just run may have destroyed or switched off this object; the remaining
        // components and children must then stay unactivated.
        if (destroyed_ || !activeInHierarchy()) return;
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        auto ch = children_[i];
        ch->RunActivation();
        if (destroyed_ || !activeInHierarchy()) return;
    }
}

// Unlike RunActivation, this has no early exit: every component and child is visited, whatever the
// hooks do to the active state.
void GameObject::RunDeactivation() {
    auto keep = SharedSelf();
    for (std::size_t i = 0; i < components_.size(); ++i) {
        auto c = components_[i];
        c->Deactivate();
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        auto ch = children_[i];
        ch->RunDeactivation();
    }
}

void GameObject::CallOnDestroy() {
    for (std::size_t i = 0; i < components_.size(); ++i) {
        auto c = components_[i];
        if (c->awoken_ && !c->destroyed_) {
            // Set before the hook so that IsDestroying() is already true inside OnDestroy.
            c->destroying_ = true;
            Engine::Guarded([&] { c->OnDestroy(); });
        }
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        auto ch = children_[i];
        ch->CallOnDestroy();
    }
}

// Sets flags without calling OnDestroy; from here on a Ref to this object reads empty.
void GameObject::MarkDestroyed() {
    destroyed_ = true;
    destroying_ = true;
    for (auto& c : components_) c->MarkDestroyed();
    for (auto& ch : children_) ch->MarkDestroyed();
}

void GameObject::NotifyChildrenChanged() {
    if (destroying_ || !IsLive() || !activeInHierarchy()) return;
    auto keep = SharedSelf();
    for (std::size_t i = 0; i < components_.size(); ++i) {
        auto c = components_[i];
        if (c->enabledState_) Engine::Guarded([&] { c->OnTransformChildrenChanged(); });
    }
}

void GameObject::NotifyParentChanged() {
    if (destroying_ || !IsLive() || !activeInHierarchy()) return;
    auto keep = SharedSelf();
    for (std::size_t i = 0; i < components_.size(); ++i) {
        auto c = components_[i];
        if (c->enabledState_) Engine::Guarded([&] { c->OnTransformParentChanged(); });
    }
    // Descendants have a changed ancestor too. Each repeats the checks above, so inactive subtrees
    // are skipped.
    for (std::size_t i = 0; i < children_.size(); ++i) {
        auto ch = children_[i];
        ch->NotifyParentChanged();
    }
}

// Keeps the object and transform links in step. It leaves both parents' children_ lists alone;
// callers update those.
void GameObject::SetParentObject(GameObject* parent) {
    parentObject_ = parent;
    transform_->parent_ = parent ? parent->transform_ : nullptr;
}

// Needs an existing shared_ptr owner, so it throws std::bad_weak_ptr if called from the
// constructor or destructor.
std::shared_ptr<GameObject> GameObject::SharedSelf() {
    return std::static_pointer_cast<GameObject>(shared_from_this());
}

std::shared_ptr<GameObject> GameObject::DetachFromOwner() {
    // Taken before the erase, which may drop the last other owner while this method is still
    // running.
    auto self = SharedSelf();
    if (parentObject_) {
        auto& list = parentObject_->children_;
        list.erase(std::remove(list.begin(), list.end(), self), list.end());
        SetParentObject(nullptr);
    } else if (scene_) {
        scene_->TakeRoot(this);
    }
    return self;
}

void GameObject::DestroyNow() {
    if (destroyed_) return;
    auto keep = SharedSelf();
    destroying_ = true;
    RunDeactivation();
    CallOnDestroy();
    // Saved now because DetachFromOwner clears parentObject_. The parent is notified last, when
    // its list no longer holds this object.
    GameObject* parent = parentObject_;
    DetachFromOwner();
    // Must follow CallOnDestroy, which skips components already marked destroyed.
    MarkDestroyed();
    if (parent) parent->NotifyChildrenChanged();
    // A call of one of its components may still be on the stack; the memory goes at frame end.
    if (auto* engine = Engine::Current()) engine->Retire(std::move(keep));
}

void Destroy(GameObject* object, double delaySeconds) {
    if (!object || object->IsDestroyed()) return;
    if (auto* e = Engine::Current()) e->ScheduleDestroy(object, delaySeconds);
}

void Destroy(Component* component, double delaySeconds) {
    if (!component || component->IsDestroyed()) return;
    // RemoveComponent ignores a transform silently; here the caller gets an error line.
    if (dynamic_cast<Transform*>(component)) {
        Log::Error("Destroying the transform is not allowed; destroy the object instead.");
        return;
    }
    if (auto* e = Engine::Current()) e->ScheduleDestroy(component, delaySeconds);
}

}  // namespace zoo::engine
