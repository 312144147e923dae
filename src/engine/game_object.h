#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/transform.h"

namespace zoo::engine {

class Scene;

/// A named node of a scene with a transform, components and children. Objects are owned by
/// their scene (roots) or parent; components by their object. Keep Ref<GameObject>, not raw
/// pointers, across calls.
class GameObject : public Object {
  public:
    ~GameObject() override;

    /// New empty object in the scene being built, else the active scene.
    static GameObject* Create(std::string name);
    /// New empty object under parent (same scene).
    static GameObject* Create(std::string name, Transform* parent);
    /// First active object with that name in the loaded scenes.
    static GameObject* Find(std::string_view name);

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    /// Template this object was built from, empty for plain objects.
    const std::string& templateName() const { return templateName_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    /// Scene the object belongs to; nullptr while a template tree is being built.
    Scene* scene() const { return scene_; }
    Transform& transform() const { return *transform_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        c->callbacks_ = detail::FrameCallbacksOf<T>();
        T* raw = c.get();
        AttachComponent(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
        return out;
    }
    /// Depth first, this object included; inactive objects only with includeInactive.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto& child : children_)
            if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* g = this; g; g = g->parentObject_)
            if (auto* t = g->GetComponent<T>()) return t;
        return nullptr;
    }
    /// Component count including the transform.
    std::size_t componentCount() const { return components_.size(); }

    /// Removes a component now (OnDisable, OnDestroy). The transform cannot be removed.
    void RemoveComponent(Component* component);

    GameObject* parentObject() const { return parentObject_; }
    const std::vector<std::shared_ptr<GameObject>>& childObjects() const { return children_; }

    // Engine-internal construction; use Create, Templates::Instantiate or Scene.
    explicit GameObject(std::string name);

  private:
    friend class Transform;
    friend class Component;
    friend class Engine;
    friend class Scene;
    friend class SceneManager;
    friend class Templates;

    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
        for (auto& child : children_) child->CollectInChildren<T>(out, includeInactive);
    }
    void AttachComponent(std::shared_ptr<Component> c);
    void SetSceneRecursive(Scene* scene);
    /// In a loaded scene and not destroyed: hooks may run.
    bool IsLive() const;
    /// Awake/OnEnable for what is due in this tree, depth first.
    void RunActivation();
    /// OnDisable where enabled and routines stopped, for this tree.
    void RunDeactivation();
    /// Carries out the destroy of this tree now.
    void DestroyNow();
    void CallOnDestroy();
    void MarkDestroyed();
    /// OnTransformChildrenChanged on this object's live components.
    void NotifyChildrenChanged();
    /// OnTransformParentChanged on the live components of this tree.
    void NotifyParentChanged();
    /// Takes this object out of its parent or scene; the caller holds it.
    std::shared_ptr<GameObject> DetachFromOwner();
    std::shared_ptr<GameObject> SharedSelf();
    /// Sets the parent object and, with it, the transform's parent.
    void SetParentObject(GameObject* parent);

    std::string name_;
    std::string templateName_;
    bool activeSelf_ = true;
    Scene* scene_ = nullptr;
    GameObject* parentObject_ = nullptr;
    Transform* transform_ = nullptr;
    std::vector<std::shared_ptr<Component>> components_;
    std::vector<std::shared_ptr<GameObject>> children_;
};

template <class T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}
template <class T>
std::vector<T*> Component::GetComponents() const {
    return gameObject_->GetComponents<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return gameObject_->GetComponentsInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
    return gameObject_->GetComponentInParent<T>();
}

/// Deferred destroy: carried out at the end of the frame (after delaySeconds of scaled time).
/// Until then the target is still usable and IsDestroying() is true. Destroying an object
/// destroys its children.
void Destroy(GameObject* object, double delaySeconds = 0.0);
void Destroy(Component* component, double delaySeconds = 0.0);

}  // namespace zoo::engine
