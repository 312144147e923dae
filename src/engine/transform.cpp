/*
 * Composes local placements into world ones by recursing up the parents, and inverts that to turn
 * world values back into local ones. No world value is cached, so each world read below a parent
 * walks the ancestors again. Sibling order and ownership live in lists, either the parent object's
 * children_ or the scene's roots_. SetParent joins the two sides: it measures the world placement,
 * moves the object between lists, restores the placement, then runs activation and notifications.
 */
#include "engine/transform.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"

namespace zoo::engine {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// Turns x and y about z and leaves z alone: (1, 0) by 90 degrees gives about (0, 1). Zero degrees
// returns the input exactly, without rounding.
Vec3 Rotate(Vec3 v, float degrees) {
    if (degrees == 0.0f) return v;
    float r = degrees * kDegToRad;
    float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}
// A zero scale has no inverse, so that axis becomes 0 instead of infinity or NaN.
float SafeDiv(float a, float b) {
    return b == 0.0f ? 0.0f : a / b;
}
}  // namespace

Transform::Pose Transform::WorldPose() const {
    auto* p = parent();
    if (!p) return {localPosition_, localRotation_, localScale_};
    // The order is scale, rotate, then move. With a parent at (10, 0), rotated 90 degrees and
    // scaled by 2, a child at local (1, 0) scales to (2, 0), turns to (0, 2) and lands at (10, 2).
    // Rotations add and scales multiply per axis, so a rotated child under uneven scale gets no
    // skew.
    Pose up = p->WorldPose();
    return {up.position + Rotate(Vec3::Scale(up.scale, localPosition_), up.rotation),
            up.rotation + localRotation_, Vec3::Scale(up.scale, localScale_)};
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    Pose pose = WorldPose();
    return pose.position + Rotate(Vec3::Scale(pose.scale, local), pose.rotation);
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    Pose pose = WorldPose();
    // Undoes TransformPoint in reverse order. For a pose at (10, 0), 90 degrees, scale 2, world
    // (10, 2) becomes (0, 2), then (2, 0), then (1, 0).
    Vec3 d = Rotate(world - pose.position, -pose.rotation);
    Vec3 s = pose.scale;
    return {SafeDiv(d.x, s.x), SafeDiv(d.y, s.y), SafeDiv(d.z, s.z)};
}

Vec3 Transform::position() const {
    return parent() ? WorldPose().position : localPosition_;
}

void Transform::GetPositionAndRotation(Vec3& worldPosition, float& worldDegrees) const {
    Pose pose = WorldPose();
    worldPosition = pose.position;
    worldDegrees = pose.rotation;
}

void Transform::SetPosition(Vec3 worldPosition) {
    auto* p = parent();
    localPosition_ = p ? p->InverseTransformPoint(worldPosition) : worldPosition;
}

float Transform::rotation() const {
    return parent() ? WorldPose().rotation : localRotation_;
}

void Transform::SetRotation(float worldDegrees) {
    auto* p = parent();
    // Angles are not wrapped: world 10 under a parent at 350 is stored as -340.
    localRotation_ = p ? worldDegrees - p->rotation() : worldDegrees;
}

Vec3 Transform::lossyScale() const {
    return parent() ? WorldPose().scale : localScale_;
}

void Transform::SetPositionAndRotation(Vec3 worldPosition, float worldDegrees) {
    SetPosition(worldPosition);
    SetRotation(worldDegrees);
}

std::vector<Transform*> Transform::children() const {
    // A snapshot, so the caller can reparent or reorder children while looping over it.
    std::vector<Transform*> out;
    for (auto& c : gameObject().children_) out.push_back(&c->transform());
    return out;
}

int Transform::childCount() const {
    return static_cast<int>(gameObject().children_.size());
}

Transform* Transform::GetChild(int index) const {
    auto& list = gameObject().children_;
    if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
    return &list[static_cast<std::size_t>(index)]->transform();
}

Transform* Transform::Find(std::string_view name) const {
    auto slash = name.find('/');
    // Without a slash the count is npos and the head is the whole name; "Arm/Hand" gives head
    // "Arm" and searches that child for "Hand".
    std::string_view head = name.substr(0, slash);
    for (auto& c : gameObject().children_) {
        if (c->name() != head) continue;
        if (slash == std::string_view::npos) return &c->transform();
        // A miss below this child goes on to the next sibling of the same name, so of two "Arm"
        // children the one that holds "Hand" is found.
        if (auto* t = c->transform().Find(name.substr(slash + 1))) return t;
    }
    return nullptr;
}

Transform& Transform::root() {
    Transform* t = this;
    while (auto* p = t->parent()) t = p;
    return *t;
}

// Starts at this transform, so an object counts as a child of itself; SetParent relies on that to
// refuse self-parenting.
bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent())
        if (t == &other) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    GameObject& self = gameObject();
    auto* parentObject = self.parentObject_;
    if (!parentObject && !self.scene_) return 0;
    const auto& list = parentObject ? parentObject->children_ : self.scene_->roots_;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &self) return static_cast<int>(i);
    return 0;
}

void Transform::SetSiblingIndex(int index) {
    GameObject& self = gameObject();
    auto* parentObject = self.parentObject_;
    if (!parentObject && !self.scene_) return;
    auto& list = parentObject ? parentObject->children_ : self.scene_->roots_;
    int from = GetSiblingIndex();
    // SetAsLastSibling passes 1 << 30 and depends on this clamp; in a list of four it becomes 3.
    int to = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    if (from == to) return;
    // Keeps the object owned while it is out of the list; otherwise the erase could free it.
    auto keep = list[static_cast<std::size_t>(from)];
    list.erase(list.begin() + from);
    // The index counts in the list after removal, which is also the final place: moving A to 2 in
    // A B C D leaves B C D, then B C A D.
    list.insert(list.begin() + to, std::move(keep));
    if (parentObject) parentObject->NotifyChildrenChanged();
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    GameObject& self = gameObject();
    if (newParent == parent()) return;
    // A cycle would make every walk up the parents endless.
    if (newParent && newParent->IsChildOf(*this)) {
        Log::Error("Cannot parent '" + self.name() + "' under itself or its own child.");
        return;
    }
    Scene* targetScene = newParent ? newParent->gameObject().scene_ : self.scene_;
    if (!newParent && !targetScene) {
        Log::Error("Cannot unparent '" + self.name() + "': it belongs to no scene.");
        return;
    }
    // Placement and active state are read before the detach, because they depend on the old
    // parents.
    Vec3 wp = position();
    float wr = rotation();
    Vec3 ws = lossyScale();
    bool wasActive = self.activeInHierarchy();

    GameObject* oldParent = self.parentObject_;
    auto keep = self.DetachFromOwner();
    if (newParent) {
        self.SetParentObject(&newParent->gameObject());
        newParent->gameObject().children_.push_back(keep);
    } else {
        targetScene->AddRoot(keep);
    }
    if (worldPositionStays) {
        // The new parent is already in place, so these setters convert against it. World scale 4
        // under a parent scale of 2 is stored as 2, and an axis where the parent's scale is 0 is
        // stored as 0. Without the flag the local values stay, and the world placement follows the
        // new parent.
        SetPosition(wp);
        SetRotation(wr);
        Vec3 ps = newParent ? newParent->lossyScale() : Vec3::one();
        localScale_ = {SafeDiv(ws.x, ps.x), SafeDiv(ws.y, ps.y), SafeDiv(ws.z, ps.z)};
    }
    self.SetSceneRecursive(targetScene);
    bool nowActive = self.activeInHierarchy();
    // Deactivation runs only on a change from active to inactive, while activation runs whenever
    // the object ends up active, even if it was active before.
    if (wasActive && !nowActive)
        self.RunDeactivation();
    else if (nowActive)
        self.RunActivation();
    // Notifications come last, so receivers see the final parent, scene and placement.
    self.NotifyParentChanged();
    if (oldParent) oldParent->NotifyChildrenChanged();
    if (newParent) newParent->gameObject().NotifyChildrenChanged();
}

}  // namespace zoo::engine
