#pragma once

#include <cmath>

#include "engine/vec.h"

namespace zoo::gfx {

/// A half-line from `origin` along `direction` (unit length).
struct Ray {
    engine::Vec3 origin;
    engine::Vec3 direction{0, 0, 1};

    engine::Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

/// A plane through `point` with `normal`.
struct Plane {
    engine::Vec3 normal{0, 0, -1};
    engine::Vec3 point;

    /// Where the ray meets the plane, as a distance along it. False when the ray runs parallel
    /// to the plane or meets it at a distance not above 0 (behind or at its origin).
    bool Raycast(const Ray& ray, float& enter) const {
        float along = Dot(ray.direction, normal);
        if (std::fabs(along) < 1e-6f) {
            enter = 0.0f;
            return false;
        }
        enter = Dot(point - ray.origin, normal) / along;
        return enter > 0.0f;
    }

  private:
    static float Dot(engine::Vec3 a, engine::Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
};

}  // namespace zoo::gfx
