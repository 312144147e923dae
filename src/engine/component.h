#pragma once

#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/routine.h"

namespace zoo::engine {

class GameObject;
class Transform;
class Collider2D;
class Scene;

/// Base of every behaviour attached to a GameObject. Hooks follow the usual engine rules:
/// - Awake: once, when the component becomes part of a live, active-in-hierarchy object (at
///   once for AddComponent on such an object; after the whole tree is built for a template
///   instance or a scene; at first activation otherwise).
/// - OnEnable: right after Awake and whenever it becomes enabled and active in hierarchy.
/// - Start: once, in the start phase of the first frame whose start phase begins after the
///   component was enabled (a component enabled during the start phase starts in that phase),
///   always before its first Update/FixedUpdate/LateUpdate.
/// - OnTriggerEnter2D: after a physics step of the scene, also for disabled components of
///   active objects.
/// - OnDisable: when disabled or deactivated, and before OnDestroy.
/// - OnDestroy: when the destroy is carried out, for components that got Awake.
class Component : public Object {
  public:
    Component();
    ~Component() override;

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const;
    Scene* scene() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    /// Enabled, awake and its object active in hierarchy.
    bool isActiveAndEnabled() const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    /// Runs the routine at once up to its first wait. Fails (error log, empty handle) when the
    /// object is inactive in hierarchy or the component is being destroyed.
    Coroutine StartCoroutine(Routine routine);
    void StopCoroutine(const Coroutine& handle);
    void StopAllCoroutines();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnTriggerEnter2D(Collider2D& other) { (void)other; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    /// A child was added to, removed from or moved among this object's children (active and
    /// enabled components only).
    virtual void OnTransformChildrenChanged() {}
    /// This object, or one of its ancestors, moved under another parent.
    virtual void OnTransformParentChanged() {}

  protected:
    /// Engine-internal: the object moved to another scene (physics components re-home).
    virtual void OnSceneChanged() {}

  private:
    friend class GameObject;
    friend class Engine;
    friend class Transform;
    friend class Templates;
    void Activate();
    void Deactivate();
    void DestroyNow();
    GameObject* gameObject_ = nullptr;
    bool hooked_ = true;  // false for Transform: no frame calls
    bool enabled_ = true;
    bool awoken_ = false;
    bool enabledState_ = false;  // OnEnable called without a matching OnDisable
    bool started_ = false;
    bool startQueued_ = false;
    bool registered_ = false;
    bool hasRoutines_ = false;  // lets teardown skip the routine scan
};

}  // namespace zoo::engine

#include "engine/game_object.h"
