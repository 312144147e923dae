#pragma once

#include <memory>
#include <vector>

#include "engine/object.h"

class b2World;
class b2Body;

namespace zoo::engine {

class Collider2D;
class Component;
class Rigidbody2D;

/// One Box2D world without gravity. Stepped only when a script calls Simulate. Before the step
/// every body takes its object's world position and rotation (bodies are moved by script);
/// after it, each begin-contact where a trigger takes part is delivered as OnTriggerEnter2D to
/// the components of both objects, once per contact start, skipping targets destroyed meanwhile.
class PhysicsScene2D {
  public:
    PhysicsScene2D();
    ~PhysicsScene2D();
    PhysicsScene2D(const PhysicsScene2D&) = delete;
    PhysicsScene2D& operator=(const PhysicsScene2D&) = delete;

    /// Syncs transforms, steps by dt, dispatches trigger contacts. False when dt <= 0.
    bool Simulate(float dt);
    /// Copies every body's transform from its object.
    void SyncTransforms();
    int bodyCount() const;
    b2World& world() { return *world_; }

    // Used by the physics components.
    b2Body* CreateBody(bool dynamic, bool kinematic, Component* owner);
    void DestroyBody(b2Body* body);

  private:
    class ContactListener;
    struct Pair {
        Ref<Collider2D> a;
        Ref<Collider2D> b;
    };
    // The world lives on its own pages (see MapWorld in the source).
    struct WorldRelease {
        void operator()(b2World* world) const;
    };
    std::unique_ptr<b2World, WorldRelease> world_;
    std::unique_ptr<ContactListener> listener_;
    std::vector<Pair> pending_;
};

/// Process-wide physics helpers of the current Engine.
class Physics2D {
  public:
    /// Physics of scenes loaded without their own.
    static PhysicsScene2D* defaultPhysicsScene();
    /// Syncs transforms into every physics scene.
    static void SyncTransforms();
};

}  // namespace zoo::engine
