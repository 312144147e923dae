#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

namespace zoo::engine {

class Engine;

/// Base of everything a Ref can point at (objects, components, scenes). Always owned through a
/// shared_ptr by its engine-side owner; the destroyed flag is what makes weak handles read empty
/// as soon as a destroy has been carried out, even while a call still holds the memory.
class Object : public std::enable_shared_from_this<Object> {
  public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    /// The destroy has been carried out (end of frame, scene unload, engine teardown).
    bool IsDestroyed() const { return destroyed_; }
    /// A destroy has been requested and not carried out yet, or has been carried out.
    bool IsDestroying() const { return destroying_ || destroyed_; }
    std::uint64_t GetInstanceID() const { return instanceId_; }

  protected:
    friend class Engine;
    friend class GameObject;
    friend class Component;
    friend class SceneManager;
    bool destroyed_ = false;
    bool destroying_ = false;

  private:
    std::uint64_t instanceId_;
};

/// Weak handle to an Object. Reads as empty once the target's destroy has been carried out.
/// Never keep raw pointers to other objects beyond one call; keep a Ref.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Reset(target); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) {
        Reset(other.get());
    }

    /// A Ref to the same target viewed as another kind (dynamic_cast), empty when it is not one.
    template <class U>
    static Ref<T> Cast(const Ref<U>& other) {
        return Ref<T>(dynamic_cast<T*>(other.get()));
    }

    T* get() const {
        if (!raw_ || weak_.expired() || static_cast<const Object*>(raw_)->IsDestroyed())
            return nullptr;
        return raw_;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void Reset(T* target = nullptr) {
        raw_ = target;
        weak_.reset();
        if (target) weak_ = static_cast<const Object*>(target)->weak_from_this();
    }
    /// Same target, whether or not it is still alive.
    bool SameTarget(const T* other) const { return raw_ == other; }
    /// Stable identity for map keys (does not change when the target dies).
    const void* identity() const { return raw_; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

  private:
    T* raw_ = nullptr;
    std::weak_ptr<const Object> weak_;
};

}  // namespace zoo::engine
