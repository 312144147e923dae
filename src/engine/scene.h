#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/object.h"

namespace zoo::engine {

class PhysicsScene2D;

/// A loaded (or loading) scene: root objects in creation order, and the physics scene its
/// bodies live in (its own with LocalPhysicsMode::Physics2D, else the default one).
class Scene : public Object {
  public:
    ~Scene() override;

    const std::string& name() const { return name_; }
    int handle() const { return handle_; }
    /// True once its builder has run and its objects are awake, until it unloads.
    bool isLoaded() const { return isLoaded_; }
    bool IsValid() const { return !IsDestroyed(); }
    PhysicsScene2D* physics() const;
    bool hasOwnPhysics() const { return ownPhysics_ != nullptr; }

    std::vector<GameObject*> GetRootGameObjects() const;
    int rootCount() const { return static_cast<int>(roots_.size()); }
    /// New empty root object in this scene.
    GameObject* CreateGameObject(std::string name);

    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto& r : roots_) {
            auto found = r->GetComponentsInChildren<T>(includeInactive);
            out.insert(out.end(), found.begin(), found.end());
        }
        return out;
    }
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (auto& r : roots_)
            if (auto* t = r->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }

    // Engine-internal.
    Scene(std::string name, int handle);

  private:
    friend class SceneManager;
    friend class GameObject;
    friend class Transform;
    friend class Engine;
    friend class Templates;

    void AddRoot(std::shared_ptr<GameObject> go);
    std::shared_ptr<GameObject> TakeRoot(GameObject* go);

    std::string name_;
    int handle_;
    bool isLoaded_ = false;
    std::unique_ptr<PhysicsScene2D> ownPhysics_;
    std::vector<std::shared_ptr<GameObject>> roots_;
};

}  // namespace zoo::engine
