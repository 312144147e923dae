#pragma once

#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/vec.h"

namespace zoo::engine {

/// Position, rotation (degrees about z) and scale of a GameObject, local to its parent. Every
/// GameObject has exactly one, made with it. World values compose through the parents:
/// world = parent.position + rotate(parent.rotation, parent.lossyScale * local).
class Transform : public Component {
  public:
    Vec3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 p) { localPosition_ = p; }
    float localRotation() const { return localRotation_; }
    void SetLocalRotation(float degrees) { localRotation_ = degrees; }
    Vec3 localScale() const { return localScale_; }
    void SetLocalScale(Vec3 s) { localScale_ = s; }

    Vec3 position() const;
    void SetPosition(Vec3 worldPosition);
    /// World rotation in degrees about z.
    float rotation() const;
    void SetRotation(float worldDegrees);
    Vec3 lossyScale() const;
    void SetPositionAndRotation(Vec3 worldPosition, float worldDegrees);
    /// World position and rotation from one walk up the parents.
    void GetPositionAndRotation(Vec3& worldPosition, float& worldDegrees) const;
    void Translate(Vec3 worldDelta) { SetPosition(position() + worldDelta); }

    /// Local point of this transform to world space, and back.
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;

    Transform* parent() const { return parent_; }
    /// Moves this object under parent (nullptr: to the root of its scene). With
    /// worldPositionStays the world position, rotation and scale are kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    std::vector<Transform*> children() const;
    int childCount() const;
    Transform* GetChild(int index) const;
    /// Direct child by name, or a path of names separated by '/'.
    Transform* Find(std::string_view name) const;
    Transform& root();
    /// Place among the parent's children (or the scene's roots); later siblings draw on top.
    int GetSiblingIndex() const;
    /// Moves this object to that place among its siblings (clamped to the list).
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    bool IsChildOf(const Transform& other) const;

  private:
    struct Pose {
        Vec3 position;
        float rotation;
        Vec3 scale;
    };
    Pose WorldPose() const;

    friend class GameObject;
    Transform* parent_ = nullptr;  // mirrors the object's parent, read by every world query
    Vec3 localPosition_{};
    float localRotation_ = 0.0f;
    Vec3 localScale_{1, 1, 1};
};

}  // namespace zoo::engine
