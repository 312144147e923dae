#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/physics_scene_2d.h"
#include "engine/vec.h"

namespace zoo::engine {

class Rigidbody2D;

/// A shape on its object's Rigidbody2D; without one, on a static body of its own that follows
/// the object. Sizes and offset are scaled by the object's lossy scale when the shape is made;
/// the offset turns with the object. Change fields before the component is enabled, or call
/// Refresh().
class Collider2D : public Component {
  public:
    bool isTrigger = false;
    Vec2 offset{};

    /// The Rigidbody2D carrying the fixture, nullptr on an own static body.
    Rigidbody2D* attachedRigidbody() const;
    bool hasFixture() const { return shape_ != 0; }
    /// Rebuilds the shape from the current fields.
    void Refresh();

    void OnEnable() override;
    void OnDisable() override;

  protected:
    void OnSceneChanged() override;
    virtual Shape2D MakeShape(Vec3 scale) const = 0;

  private:
    friend class Rigidbody2D;
    friend class PhysicsScene2D;
    void Attach();
    void Detach();
    uint32_t shape_ = 0;
    uint32_t ownBody_ = 0;
    PhysicsScene2D* physics_ = nullptr;
    Ref<Rigidbody2D> attachedBody_;
};

class BoxCollider2D : public Collider2D {
  public:
    Vec2 size{1, 1};

  protected:
    Shape2D MakeShape(Vec3 scale) const override;
};

class CircleCollider2D : public Collider2D {
  public:
    float radius = 0.5f;

  protected:
    Shape2D MakeShape(Vec3 scale) const override;
};

}  // namespace zoo::engine
