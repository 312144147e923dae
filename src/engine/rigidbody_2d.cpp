/*
 * Ties a component to a body in its scene's physics and moves the object's colliders along when
 * that body appears, goes or changes scene. A body_ of 0 means no body, which makes CreateBody and
 * DestroyBody harmless to repeat.
 */
#include "engine/rigidbody_2d.h"

#include "engine/collider_2d.h"
#include "engine/physics_scene_2d.h"
#include "engine/scene.h"

namespace zoo::engine {

void Rigidbody2D::CreateBody() {
    if (body_) return;
    Scene* s = gameObject().scene();
    physics_ = s ? s->physics() : nullptr;
    // Without a scene or its physics, body_ stays 0.
    if (!physics_) return;
    body_ = physics_->CreateBody(bodyType, this);
}

void Rigidbody2D::DestroyBody() {
    if (!body_) return;
    // Colliders on it lose their shapes with the body.
    for (auto* c : GetComponents<Collider2D>())
        if (c->attachedBody_.get() == this) {
            c->shape_ = 0;
            c->attachedBody_.Reset();
            c->physics_ = nullptr;
        }
    if (physics_) physics_->DestroyBody(body_);
    body_ = 0;
    physics_ = nullptr;
}

void Rigidbody2D::OnEnable() {
    CreateBody();
    // Colliders enabled before us move from their own static bodies onto this one.
    for (auto* c : GetComponents<Collider2D>())
        if (c->isActiveAndEnabled()) c->Attach();
}

void Rigidbody2D::OnDisable() {
    // Gathered before DestroyBody, which resets the attachedBody_ link this test relies on.
    std::vector<Collider2D*> moved;
    for (auto* c : GetComponents<Collider2D>())
        if (c->attachedBody_.get() == this) moved.push_back(c);
    DestroyBody();
    for (auto* c : moved)
        if (c->isActiveAndEnabled()) c->Attach();
}

void Rigidbody2D::OnSceneChanged() {
    std::vector<Collider2D*> moved;
    for (auto* c : GetComponents<Collider2D>())
        if (c->attachedBody_.get() == this) moved.push_back(c);
    DestroyBody();
    // Comes before the colliders attach again, so that they can find the new body.
    CreateBody();
    for (auto* c : moved)
        if (c->isActiveAndEnabled()) c->Attach();
}

}  // namespace zoo::engine
