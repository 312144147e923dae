#pragma once

#include <cstdint>
#include <vector>

#include "engine/object.h"
#include "engine/vec.h"

namespace zoo::engine {

class Collider2D;
class Component;
class Rigidbody2D;
class Transform;
enum class RigidbodyType2D;

/// A collider's shape in its body's frame, already scaled: a circle, or a box of half size
/// `half` around `center`.
struct Shape2D {
    bool box = false;
    Vec2 center{};
    float radius = 0.0f;
    Vec2 half{};
};

/// A scene's trigger test. Bodies are placed by script: before each test every shape takes
/// its object's world position and rotation. Simulate finds the pairs that overlap and
/// delivers OnTriggerEnter2D, to the components of both objects, for each pair that did not
/// overlap at the previous Simulate. A pair counts where at least one shape is a trigger, at
/// least one body is dynamic and the two shapes are on different bodies; touching edges count
/// as overlapping, and a box has a skin of 0.01 around its size. A shape made anew (enabled,
/// refreshed, moved to another body or scene) starts with no pairs.
///
/// Order of deliveries in one Simulate: pairs by the attach order of their earlier-attached
/// shape, then of the other; within a pair the earlier-attached shape's components first.
class PhysicsScene2D {
  public:
    PhysicsScene2D();
    ~PhysicsScene2D();
    PhysicsScene2D(const PhysicsScene2D&) = delete;
    PhysicsScene2D& operator=(const PhysicsScene2D&) = delete;

    /// Syncs transforms, tests the overlaps, dispatches trigger entries. False when dt <= 0.
    bool Simulate(float dt);
    /// Copies every shape's placement from its object.
    void SyncTransforms();
    int bodyCount() const { return static_cast<int>(bodies_.size()); }

    // Used by the physics components. Ids are never 0 and never reused within a scene.
    uint32_t CreateBody(RigidbodyType2D type, Rigidbody2D* owner);
    /// Removes the body and every shape on it.
    void DestroyBody(uint32_t body);
    uint32_t AddShape(uint32_t body, Collider2D& collider, const Shape2D& shape, bool trigger);
    void RemoveShape(uint32_t shape);

  private:
    struct Body {
        uint32_t id;
        bool dynamic;
        Rigidbody2D* owner;  // nullptr for a collider's own static body
    };
    struct Shape {
        // World placement, refreshed by SyncTransforms; the box's bounds include its skin.
        float minX, maxX, minY, maxY;
        Vec2 center;
        float cos, sin;
        Shape2D local;
        Collider2D* collider;
        /// The collider's object's transform, read at each sync without the collider (the
        /// collider takes its shape away when it is disabled or destroyed).
        const Transform* transform;
        uint32_t id;
        uint32_t body;
        bool dynamic;
        bool trigger;
    };
    struct Hit {
        uint64_t key;  // earlier shape id in the high half
        Collider2D* a;
        Collider2D* b;
    };
    struct Delivery {
        Ref<Collider2D> a;
        Ref<Collider2D> b;
    };

    static bool Overlap(const Shape& a, const Shape& b);
    void FindOverlaps();
    void Deliver(std::vector<Delivery>& deliveries);

    uint32_t nextId_ = 1;
    std::vector<Body> bodies_;
    std::vector<Shape> shapes_;  // kept sorted by minX for the sweep
    std::vector<Hit> hits_;
    std::vector<uint64_t> touching_;  // keys of last Simulate's overlaps, sorted
    std::vector<uint64_t> nextTouching_;
    std::vector<Delivery> spareDeliveries_;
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
