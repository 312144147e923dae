#pragma once

#include <cstdint>

#include "engine/component.h"

namespace zoo::engine {

class PhysicsScene2D;

/// Dynamic: what moving units use. Static: for fixed sensors. Only pairs with a dynamic body
/// trigger: kinematic and static bodies never meet each other; prefer Dynamic.
enum class RigidbodyType2D { Dynamic, Kinematic, Static };

class Rigidbody2D : public Component {
  public:
    RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;

    bool hasBody() const { return body_ != 0; }
    PhysicsScene2D* physicsScene() const { return physics_; }

    void OnEnable() override;
    void OnDisable() override;

  protected:
    void OnSceneChanged() override;

  private:
    friend class Collider2D;
    friend class PhysicsScene2D;
    void CreateBody();
    void DestroyBody();
    uint32_t body_ = 0;
    PhysicsScene2D* physics_ = nullptr;
};

}  // namespace zoo::engine
