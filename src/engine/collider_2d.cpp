#include "engine/collider_2d.h"

#include <box2d/box2d.h>

#include <cmath>

#include "engine/physics_scene_2d.h"
#include "engine/rigidbody_2d.h"
#include "engine/scene.h"

namespace zoo::engine {

void Collider2D::Detach() {
    if (fixture_) {
        if (auto* rb = attachedBody_.get(); rb && rb->body())
            rb->body()->DestroyFixture(fixture_);
        else if (ownBody_)
            ownBody_->DestroyFixture(fixture_);
    }
    fixture_ = nullptr;
    if (ownBody_ && physics_) physics_->DestroyBody(ownBody_);
    ownBody_ = nullptr;
    attachedBody_.Reset();
    physics_ = nullptr;
}

void Collider2D::Attach() {
    Detach();
    b2Body* body = nullptr;
    auto* rb = GetComponent<Rigidbody2D>();
    if (rb && rb->isActiveAndEnabled() && rb->body()) {
        body = rb->body();
        physics_ = rb->physicsScene();
        attachedBody_ = rb;
    } else {
        Scene* s = gameObject().scene();
        physics_ = s ? s->physics() : nullptr;
        if (!physics_) return;
        ownBody_ = physics_->CreateBody(false, false, this);
        Vec3 p = transform().position();
        ownBody_->SetTransform(b2Vec2(p.x, p.y), transform().rotation() * 3.14159265f / 180.0f);
        body = ownBody_;
    }
    Vec3 scale = transform().lossyScale();
    scale = {std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
    auto shape = MakeShape(scale);
    b2FixtureDef def;
    def.shape = shape.get();
    def.isSensor = isTrigger;
    def.density = 1.0f;
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    fixture_ = body->CreateFixture(&def);
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
    return attachedBody_.get();
}

void Collider2D::Refresh() {
    if (isActiveAndEnabled()) Attach();
}

void Collider2D::OnEnable() {
    Attach();
}
void Collider2D::OnDisable() {
    Detach();
}

void Collider2D::OnSceneChanged() {
    // A collider on a Rigidbody2D follows it when the body re-homes.
    if (!attachedBody_) Attach();
}

std::unique_ptr<b2Shape> BoxCollider2D::MakeShape(Vec3 scale) const {
    auto shape = std::make_unique<b2PolygonShape>();
    float hx = std::max(size.x * scale.x * 0.5f, 0.001f);
    float hy = std::max(size.y * scale.y * 0.5f, 0.001f);
    shape->SetAsBox(hx, hy, b2Vec2(offset.x * scale.x, offset.y * scale.y), 0.0f);
    return shape;
}

std::unique_ptr<b2Shape> CircleCollider2D::MakeShape(Vec3 scale) const {
    auto shape = std::make_unique<b2CircleShape>();
    shape->m_radius = std::max(radius * std::max(scale.x, scale.y), 0.001f);
    shape->m_p.Set(offset.x * scale.x, offset.y * scale.y);
    return shape;
}

}  // namespace zoo::engine
