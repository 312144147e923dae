#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/routine.h"

namespace zoo::engine {

class GameObject;
class Transform;
class Collider2D;
class Scene;

namespace detail {

/// The frame callbacks a component type overrides. The engine only queues and walks a
/// component for the phases it has a callback for, so callback-free components cost nothing
/// per frame.
enum FrameCallbacks : std::uint8_t {
    kNoFrameCallbacks = 0,
    kStartCallback = 1,
    kUpdateCallback = 2,
    kFixedUpdateCallback = 4,
    kLateUpdateCallback = 8,
    kAllFrameCallbacks = 15,
};

}  // namespace detail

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
    Transform& transform() const { return *transform_; }
    Scene* scene() const { return scene_; }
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
    /// Carries the destroy out on this component's flags (and tells the engine's phase lists).
    void MarkDestroyed();
    // The flags the frame walk reads come first, next to the object header.
    std::uint8_t callbacks_ = detail::kAllFrameCallbacks;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enabledState_ = false;  // OnEnable called without a matching OnDisable
    bool started_ = false;
    bool startQueued_ = false;
    bool registered_ = false;
    GameObject* gameObject_ = nullptr;
    Transform* transform_ = nullptr;  // its object's, held here to spare a hop per use
    Scene* scene_ = nullptr;          // its object's, likewise
    std::vector<std::weak_ptr<detail::RoutineRunner>> routines_;
    /// Its places in the engine's Update, FixedUpdate and LateUpdate lists.
    std::uint32_t phaseSlots_[3] = {0, 0, 0};
};

namespace detail {

// A type has a callback when taking it by name no longer names Component's own; a name it
// makes inaccessible or overloads counts as a callback, which only costs a call.
template <class T>
constexpr std::uint8_t FrameCallbacksOf() {
    using Inherited = void (Component::*)();
    std::uint8_t mask = kAllFrameCallbacks;
    if constexpr (requires {
                      { &T::Start } -> std::same_as<Inherited>;
                  })
        mask &= ~kStartCallback;
    if constexpr (requires {
                      { &T::Update } -> std::same_as<Inherited>;
                  })
        mask &= ~kUpdateCallback;
    if constexpr (requires {
                      { &T::FixedUpdate } -> std::same_as<Inherited>;
                  })
        mask &= ~kFixedUpdateCallback;
    if constexpr (requires {
                      { &T::LateUpdate } -> std::same_as<Inherited>;
                  })
        mask &= ~kLateUpdateCallback;
    return mask;
}

}  // namespace detail

}  // namespace zoo::engine

#include "engine/game_object.h"
