#pragma once

#include "engine/component.h"
#include "engine/vec.h"

class b2Body;
class b2Fixture;
class b2Shape;

namespace zoo::engine {

class PhysicsScene2D;
class Rigidbody2D;

/// A shape on its object's Rigidbody2D; without one, on a static body of its own that follows
/// the object. Sizes are scaled by the object's lossy scale when the fixture is made. Change
/// fields before the component is enabled, or call Refresh().
class Collider2D : public Component {
  public:
    bool isTrigger = false;
    Vec2 offset{};

    /// The Rigidbody2D carrying the fixture, nullptr on an own static body.
    Rigidbody2D* attachedRigidbody() const;
    bool hasFixture() const { return fixture_ != nullptr; }
    /// Rebuilds the fixture from the current fields.
    void Refresh();

    void OnEnable() override;
    void OnDisable() override;

  protected:
    void OnSceneChanged() override;
    virtual std::unique_ptr<b2Shape> MakeShape(Vec3 scale) const = 0;

  private:
    friend class Rigidbody2D;
    friend class PhysicsScene2D;
    void Attach();
    void Detach();
    b2Fixture* fixture_ = nullptr;
    b2Body* ownBody_ = nullptr;
    PhysicsScene2D* physics_ = nullptr;
    Ref<Rigidbody2D> attachedBody_;
};

class BoxCollider2D : public Collider2D {
  public:
    Vec2 size{1, 1};

  protected:
    std::unique_ptr<b2Shape> MakeShape(Vec3 scale) const override;
};

class CircleCollider2D : public Collider2D {
  public:
    float radius = 0.5f;

  protected:
    std::unique_ptr<b2Shape> MakeShape(Vec3 scale) const override;
};

}  // namespace zoo::engine
