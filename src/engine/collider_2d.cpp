/*
 * Keeps a physics shape matched to the collider's enabled state: enabling builds it and disabling
 * removes it. Attach() chooses the body, and the subclass's MakeShape() turns the scaled fields
 * into geometry.
 */
#include "engine/collider_2d.h"

#include <algorithm>
#include <cmath>

#include "engine/physics_scene_2d.h"
#include "engine/rigidbody_2d.h"
#include "engine/scene.h"

namespace zoo::engine {

void Collider2D::Detach() {
    if (physics_) {
        // The shape is removed before its body, and only a body created here is destroyed. Zeroed
        // ids make a repeated call harmless, which Attach() relies on.
        if (shape_) physics_->RemoveShape(shape_);
        if (ownBody_) physics_->DestroyBody(ownBody_);
    }
    shape_ = 0;
    ownBody_ = 0;
    attachedBody_.Reset();
    physics_ = nullptr;
}

void Collider2D::Attach() {
    Detach();
    uint32_t body = 0;
    auto* rb = GetComponent<Rigidbody2D>();
    // A disabled or bodiless Rigidbody2D is treated as absent, so the collider falls back to its
    // own static body.
    if (rb && rb->isActiveAndEnabled() && rb->body_) {
        body = rb->body_;
        physics_ = rb->physicsScene();
        attachedBody_ = rb;
    } else {
        Scene* s = gameObject().scene();
        physics_ = s ? s->physics() : nullptr;
        if (!physics_) return;
        ownBody_ = physics_->CreateBody(RigidbodyType2D::Static, nullptr);
        body = ownBody_;
    }
    Vec3 scale = transform().lossyScale();
    scale = {std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
    shape_ = physics_->AddShape(body, *this, MakeShape(scale), isTrigger);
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

Shape2D BoxCollider2D::MakeShape(Vec3 scale) const {
    Shape2D shape;
    shape.box = true;
    // The floor prevents a zero extent: size 2 at scale 3 gives 3, while size 0 gives 0.001.
    shape.half = {std::max(size.x * scale.x * 0.5f, 0.001f),
                  std::max(size.y * scale.y * 0.5f, 0.001f)};
    shape.center = {offset.x * scale.x, offset.y * scale.y};
    return shape;
}

Shape2D CircleCollider2D::MakeShape(Vec3 scale) const {
    Shape2D shape;
    // The larger axis scale wins, so radius 0.5 under scale (2, 3) becomes 1.5.
    shape.radius = std::max(radius * std::max(scale.x, scale.y), 0.001f);
    shape.center = {offset.x * scale.x, offset.y * scale.y};
    return shape;
}

}  // namespace zoo::engine
