#include "engine/physics_scene_2d.h"

#include <box2d/box2d.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ZOO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOO_LEAK_CHECKED 1
#endif
#endif
#ifdef ZOO_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/collider_2d.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/rigidbody_2d.h"

namespace zoo::engine {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

Collider2D* ColliderOf(b2Fixture* f) {
    return reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
}
Component* OwnerOf(b2Body* b) {
    return reinterpret_cast<Component*>(b->GetUserData().pointer);
}

std::size_t WorldMappingSize() {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (sizeof(b2World) + page - 1) / page * page;
}

// A world holds Box2D's fixed 100 KB solver stack, of which a step of a room's few bodies
// touches a page or two. On its own pages only what is touched becomes resident, and closing
// the room returns all of it; from the heap each room would hold the whole stack for good.
b2World* MapWorld() {
    void* pages = mmap(nullptr, WorldMappingSize(), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
#ifdef ZOO_LEAK_CHECKED
    // The leak checker scans the heap, not our own mappings: what the world allocates is held
    // only from here.
    __lsan_register_root_region(pages, WorldMappingSize());
#endif
    return new (pages) b2World(b2Vec2(0.0f, 0.0f));
}
}  // namespace

void PhysicsScene2D::WorldRelease::operator()(b2World* world) const {
    world->~b2World();
#ifdef ZOO_LEAK_CHECKED
    __lsan_unregister_root_region(world, WorldMappingSize());
#endif
    munmap(world, WorldMappingSize());
}

class PhysicsScene2D::ContactListener : public b2ContactListener {
  public:
    explicit ContactListener(PhysicsScene2D& s) : scene_(s) {}
    void BeginContact(b2Contact* contact) override {
        b2Fixture* fa = contact->GetFixtureA();
        b2Fixture* fb = contact->GetFixtureB();
        if (!fa->IsSensor() && !fb->IsSensor()) return;
        Collider2D* a = ColliderOf(fa);
        Collider2D* b = ColliderOf(fb);
        if (!a || !b) return;
        scene_.pending_.push_back({Ref<Collider2D>(a), Ref<Collider2D>(b)});
    }

  private:
    PhysicsScene2D& scene_;
};

PhysicsScene2D::PhysicsScene2D()
    : world_(MapWorld()), listener_(std::make_unique<ContactListener>(*this)) {
    world_->SetContactListener(listener_.get());
    world_->SetAllowSleeping(false);
}

PhysicsScene2D::~PhysicsScene2D() {
    // Components still holding bodies here must forget them before the world goes.
    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
        if (auto* rb = dynamic_cast<Rigidbody2D*>(OwnerOf(b))) {
            rb->body_ = nullptr;
            rb->physics_ = nullptr;
        }
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
            if (auto* c = ColliderOf(f)) {
                c->fixture_ = nullptr;
                c->ownBody_ = nullptr;
                c->physics_ = nullptr;
            }
    }
    world_->SetContactListener(nullptr);
}

int PhysicsScene2D::bodyCount() const {
    return world_->GetBodyCount();
}

b2Body* PhysicsScene2D::CreateBody(bool dynamic, bool kinematic, Component* owner) {
    b2BodyDef def;
    def.type = dynamic ? b2_dynamicBody : (kinematic ? b2_kinematicBody : b2_staticBody);
    def.gravityScale = 0.0f;
    def.allowSleep = false;
    def.awake = true;
    def.fixedRotation = true;
    def.userData.pointer = reinterpret_cast<uintptr_t>(owner);
    return world_->CreateBody(&def);
}

void PhysicsScene2D::DestroyBody(b2Body* body) {
    if (body) world_->DestroyBody(body);
}

void PhysicsScene2D::SyncTransforms() {
    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
        Component* owner = OwnerOf(b);
        if (!owner || owner->IsDestroyed()) continue;
        Vec3 p;
        float degrees = 0.0f;
        owner->transform().GetPositionAndRotation(p, degrees);
        b2Vec2 target(p.x, p.y);
        float angle = degrees * kDegToRad;
        if (b->GetPosition() != target || b->GetAngle() != angle) b->SetTransform(target, angle);
        // Scripts own the motion: drop whatever velocity a solid contact left behind.
        if (b->GetType() == b2_dynamicBody) {
            b->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
            b->SetAngularVelocity(0.0f);
        }
    }
}

bool PhysicsScene2D::Simulate(float dt) {
    if (dt <= 0.0f) return false;
    SyncTransforms();
    pending_.clear();
    world_->Step(dt, 8, 3);
    auto pairs = std::move(pending_);
    pending_.clear();
    for (auto& pr : pairs) {
        // Either side may have been destroyed or removed by an earlier delivery.
        Collider2D* a = pr.a.get();
        Collider2D* b = pr.b.get();
        if (!a || !b) continue;
        Ref<GameObject> ga(&a->gameObject());
        Ref<GameObject> gb(&b->gameObject());
        // A delivery may remove a later component of the list; removed memory lives to the
        // end of the frame, so its flag can be read.
        for (auto* c : ga->GetComponents<Component>()) {
            if (!pr.b || !ga) break;
            if (c->IsDestroyed()) continue;
            Engine::Guarded([&] { c->OnTriggerEnter2D(*pr.b.get()); });
        }
        if (!pr.a || !pr.b || !gb) continue;
        for (auto* c : gb->GetComponents<Component>()) {
            if (!pr.a || !gb) break;
            if (c->IsDestroyed()) continue;
            Engine::Guarded([&] { c->OnTriggerEnter2D(*pr.a.get()); });
        }
    }
    return true;
}

PhysicsScene2D* Physics2D::defaultPhysicsScene() {
    auto* e = Engine::Current();
    return e ? e->defaultPhysics() : nullptr;
}

void Physics2D::SyncTransforms() {
    if (auto* e = Engine::Current())
        for (auto* p : e->AllPhysicsScenes()) p->SyncTransforms();
}

}  // namespace zoo::engine
