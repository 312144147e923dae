#pragma once

#include "engine/component.h"

class b2Body;

namespace zoo::engine {

class PhysicsScene2D;

/// Dynamic: what moving units use (gravity scale 0, never sleeps, so contacts are always
/// found while scripts move it). Static: for fixed sensors. Kinematic bodies never touch other
/// kinematic or static bodies in Box2D; prefer Dynamic.
enum class RigidbodyType2D { Dynamic, Kinematic, Static };

class Rigidbody2D : public Component {
  public:
    RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;

    b2Body* body() const { return body_; }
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
    b2Body* body_ = nullptr;
    PhysicsScene2D* physics_ = nullptr;
};

}  // namespace zoo::engine
