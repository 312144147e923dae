#include "engine/physics_scene_2d.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "engine/collider_2d.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/rigidbody_2d.h"

namespace zoo::engine {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
// A box's rounded skin and the slack under which shapes count as touching: Box2D's sensor
// edges, which the goals' scoring steps were authored with.
constexpr float kSkin = 0.01f;
constexpr float kTouch = 10.0f * FLT_EPSILON;
constexpr float kInf = std::numeric_limits<float>::infinity();

Vec2 AxisX(float c, float s) {
    return {c, s};
}
Vec2 AxisY(float c, float s) {
    return {-s, c};
}

// Squared distance from p to the box's core (0 inside).
template <class S>
float BoxDistanceSq(const S& box, Vec2 p) {
    // Works in the box's own axes: with half size (2, 1), a point at local (5, 5) is 3 and 4
    // outside, giving 25.
    Vec2 d = p - box.center;
    float x = std::fabs(Vec2::Dot(d, AxisX(box.cos, box.sin))) - box.local.half.x;
    float y = std::fabs(Vec2::Dot(d, AxisY(box.cos, box.sin))) - box.local.half.y;
    x = std::max(x, 0.0f);
    y = std::max(y, 0.0f);
    return x * x + y * y;
}

// Box cores: true when no axis of either separates them.
template <class S>
bool BoxesIntersect(const S& a, const S& b) {
    // Opposite edges share a normal, so two axes per box cover every direction that could separate
    // them.
    const Vec2 axes[4] = {AxisX(a.cos, a.sin), AxisY(a.cos, a.sin), AxisX(b.cos, b.sin),
                          AxisY(b.cos, b.sin)};
    Vec2 d = b.center - a.center;
    // Half the length of the box's shadow on the axis.
    auto reach = [](const S& s, Vec2 axis) {
        return s.local.half.x * std::fabs(Vec2::Dot(axis, AxisX(s.cos, s.sin))) +
               s.local.half.y * std::fabs(Vec2::Dot(axis, AxisY(s.cos, s.sin)));
    };
    for (Vec2 axis : axes)
        if (std::fabs(Vec2::Dot(d, axis)) > reach(a, axis) + reach(b, axis)) return false;
    return true;
}

// Apart convex shapes are nearest at a corner of one of them.
template <class S>
float NearestCornerSq(const S& from, const S& to) {
    // Sums and differences of these two half-edge vectors give the four corners. The result means
    // nothing for crossed boxes, whose corners can all lie outside each other, so Overlap rules
    // out intersection first.
    Vec2 hx = AxisX(from.cos, from.sin) * from.local.half.x;
    Vec2 hy = AxisY(from.cos, from.sin) * from.local.half.y;
    float best = kInf;
    for (Vec2 corner : {hx + hy, hx - hy, hy - hx, -hx - hy})
        best = std::min(best, BoxDistanceSq(to, from.center + corner));
    return best;
}

float Sq(float v) {
    return v * v;
}
}  // namespace

PhysicsScene2D::PhysicsScene2D() = default;

PhysicsScene2D::~PhysicsScene2D() {
    // Components still holding bodies or shapes here must forget them before the scene goes.
    for (const Body& b : bodies_)
        if (b.owner) {
            // With body_ at 0, Rigidbody2D::DestroyBody returns at once and never calls into the
            // dead scene.
            b.owner->body_ = 0;
            b.owner->physics_ = nullptr;
        }
    for (const Shape& s : shapes_) {
        s.collider->shape_ = 0;
        s.collider->ownBody_ = 0;
        s.collider->physics_ = nullptr;
    }
}

// The type is read once, here: a later change of the component's bodyType has no effect until its
// body is made again. Kinematic and Static are stored alike, as not dynamic.
uint32_t PhysicsScene2D::CreateBody(RigidbodyType2D type, Rigidbody2D* owner) {
    uint32_t id = nextId_++;
    bodies_.push_back({id, type == RigidbodyType2D::Dynamic, owner});
    return id;
}

// Clears nothing in the components: the caller resets the ids they hold.
void PhysicsScene2D::DestroyBody(uint32_t body) {
    std::erase_if(bodies_, [body](const Body& b) { return b.id == body; });
    std::erase_if(shapes_, [body](const Shape& s) { return s.body == body; });
}

uint32_t PhysicsScene2D::AddShape(uint32_t body, Collider2D& collider, const Shape2D& shape,
                                  bool trigger) {
    auto it = std::find_if(bodies_.begin(), bodies_.end(),
                           [body](const Body& b) { return b.id == body; });
    if (it == bodies_.end()) return 0;
    uint32_t id = nextId_++;
    // Placed and sorted in by the next sync, before any overlap test.
    shapes_.push_back({kInf,
                       -kInf,
                       kInf,
                       -kInf,
                       {},
                       1.0f,
                       0.0f,
                       shape,
                       &collider,
                       &collider.transform(),
                       id,
                       body,
                       it->dynamic,
                       trigger});
    return id;
}

// Old keys of this shape may stay in touching_ until the next Simulate; they match no later shape
// because ids are not reused.
void PhysicsScene2D::RemoveShape(uint32_t shape) {
    std::erase_if(shapes_, [shape](const Shape& s) { return s.id == shape; });
}

void PhysicsScene2D::SyncTransforms() {
    // A collider takes its shape away when it is disabled, which every destroy does first, so
    // each shape here has a live object: only its transform is read.
    constexpr std::size_t kAhead = 4;  // the transforms lie all over the heap
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
        if (i + kAhead < shapes_.size()) __builtin_prefetch(shapes_[i + kAhead].transform);
        Shape& s = shapes_[i];
        Vec3 p;
        float degrees = 0.0f;
        s.transform->GetPositionAndRotation(p, degrees);
        s.cos = 1.0f;
        s.sin = 0.0f;
        if (degrees != 0.0f) {
            s.cos = std::cos(degrees * kDegToRad);
            s.sin = std::sin(degrees * kDegToRad);
        }
        const Vec2 c = s.local.center;
        s.center = Vec2(p.x, p.y) + AxisX(s.cos, s.sin) * c.x + AxisY(s.cos, s.sin) * c.y;
        float ex = s.local.radius + kTouch;
        float ey = ex;
        if (s.local.box) {
            const float ac = std::fabs(s.cos);
            const float as = std::fabs(s.sin);
            ex = ac * s.local.half.x + as * s.local.half.y + kSkin + kTouch;
            ey = as * s.local.half.x + ac * s.local.half.y + kSkin + kTouch;
        }
        s.minX = s.center.x - ex;
        s.maxX = s.center.x + ex;
        s.minY = s.center.y - ey;
        s.maxY = s.center.y + ey;
    }
    // Shapes move little between steps: an insertion sort is about one pass.
    for (std::size_t i = 1; i < shapes_.size(); ++i) {
        if (!(shapes_[i].minX < shapes_[i - 1].minX)) continue;
        Shape moved = shapes_[i];
        std::size_t j = i;
        for (; j > 0 && moved.minX < shapes_[j - 1].minX; --j) shapes_[j] = shapes_[j - 1];
        shapes_[j] = moved;
    }
}

// Compares squared distances, so no root is needed. The skin counts once per box and not for
// circles: a circle of radius 0.5 meets a box up to about 0.51 from its centre, and two boxes meet
// across a gap of about 0.02.
bool PhysicsScene2D::Overlap(const Shape& a, const Shape& b) {
    if (!a.local.box && !b.local.box)
        return (b.center - a.center).SqrMagnitude() <= Sq(a.local.radius + b.local.radius + kTouch);
    if (a.local.box != b.local.box) {
        const Shape& box = a.local.box ? a : b;
        const Shape& circle = a.local.box ? b : a;
        return BoxDistanceSq(box, circle.center) <= Sq(circle.local.radius + kSkin + kTouch);
    }
    if (BoxesIntersect(a, b)) return true;
    return std::min(NearestCornerSq(a, b), NearestCornerSq(b, a)) <= Sq(2.0f * kSkin + kTouch);
}

void PhysicsScene2D::FindOverlaps() {
    hits_.clear();
    const std::size_t n = shapes_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Shape& a = shapes_[i];
        // Starts are sorted, so the first one past a.maxX ends the search: for a spanning 0 to 3,
        // starts at 2 and 3 are tested and 4 stops the loop.
        for (std::size_t j = i + 1; j < n && shapes_[j].minX <= a.maxX; ++j) {
            const Shape& b = shapes_[j];
            if (!(a.trigger || b.trigger) || !(a.dynamic || b.dynamic) || a.body == b.body)
                continue;
            // The loop has already settled the X ranges, so only Y is left before the exact test.
            if (b.minY > a.maxY || b.maxY < a.minY || !Overlap(a, b)) continue;
            const bool aFirst = a.id < b.id;
            const Shape& lo = aFirst ? a : b;
            const Shape& hi = aFirst ? b : a;
            // Ids 3 and 7 give 3 * 2^32 + 7 whichever shape the sweep met first, so a pair keeps
            // its key from step to step.
            hits_.push_back({uint64_t{lo.id} << 32 | hi.id, lo.collider, hi.collider});
        }
    }
    // Sorting by key sets the delivery order and lets Simulate compare with touching_ in one
    // forward pass.
    std::sort(hits_.begin(), hits_.end(), [](const Hit& x, const Hit& y) { return x.key < y.key; });
}

bool PhysicsScene2D::Simulate(float dt) {
    // The size of dt changes nothing else. On this early return touching_ stays as it was, so no
    // entry is lost or repeated.
    if (dt <= 0.0f) return false;
    SyncTransforms();
    FindOverlaps();
    // A delivery may simulate again: this call keeps its own list (the warm one when it can).
    std::vector<Delivery> deliveries = std::move(spareDeliveries_);
    deliveries.clear();
    nextTouching_.clear();
    std::size_t before = 0;
    for (const Hit& hit : hits_) {
        nextTouching_.push_back(hit.key);
        while (before < touching_.size() && touching_[before] < hit.key) ++before;
        // Both lists are sorted, so one cursor is enough: with 5 and 9 touching before and hits 5,
        // 7, 9, only 7 is new.
        if (before == touching_.size() || touching_[before] != hit.key)
            deliveries.push_back({Ref<Collider2D>(hit.a), Ref<Collider2D>(hit.b)});
    }
    // Must precede Deliver: a nested Simulate then compares with this step's overlaps and does not
    // announce the same pairs again.
    touching_.swap(nextTouching_);
    Deliver(deliveries);
    deliveries.clear();
    spareDeliveries_ = std::move(deliveries);
    return true;
}

void PhysicsScene2D::Deliver(std::vector<Delivery>& deliveries) {
    for (auto& pr : deliveries) {
        // Either side may have been destroyed or removed by an earlier delivery.
        Collider2D* a = pr.a.get();
        Collider2D* b = pr.b.get();
        if (!a || !b) continue;
        Ref<GameObject> ga(&a->gameObject());
        Ref<GameObject> gb(&b->gameObject());
        // A delivery may remove a later component of the list; removed memory lives to the
        // end of the frame, so its flag can be read.
        for (auto* c : ga->GetComponents<Component>()) {
            // Only the collider passed on and the receiving object matter here: if a alone is
            // gone, the other components of its object still hear of b.
            if (!pr.b || !ga) break;
            if (c->IsDestroyed()) continue;
            Engine::Guarded([&] { c->OnTriggerEnter2D(*pr.b.get()); });
        }
        // With a gone there is nothing to pass to the second object, so that side is skipped.
        if (!pr.a || !pr.b || !gb) continue;
        for (auto* c : gb->GetComponents<Component>()) {
            if (!pr.a || !gb) break;
            if (c->IsDestroyed()) continue;
            Engine::Guarded([&] { c->OnTriggerEnter2D(*pr.a.get()); });
        }
    }
}

PhysicsScene2D* Physics2D::defaultPhysicsScene() {
    auto* e = Engine::Current();
    return e ? e->defaultPhysics() : nullptr;
}

// Refreshes placements only; overlaps are neither tested nor delivered. Does nothing without a
// current Engine.
void Physics2D::SyncTransforms() {
    if (auto* e = Engine::Current())
        for (auto* p : e->AllPhysicsScenes()) p->SyncTransforms();
}

}  // namespace zoo::engine
