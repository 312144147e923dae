/*
 * Value types for 2D and 3D float vectors and integer grid cells, with the arithmetic the rest of
 * the engine builds on. Operands are taken by value and operators return new values; the compound
 * forms assign the result of the plain ones. A Vec2 turns into a Vec3 silently with z = 0, while
 * the way back needs an explicit xy(). Division follows float rules, so a zero divisor gives
 * infinity or NaN.
 */
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>

namespace zoo::engine {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
    friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.y * s}; }
    friend constexpr Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
    // Exact comparison without tolerance, so results of rounded arithmetic may differ by a last
    // digit; a NaN component makes a vector unequal even to itself.
    friend constexpr bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
    Vec2& operator+=(Vec2 o) { return *this = *this + o; }
    Vec2& operator-=(Vec2 o) { return *this = *this - o; }
    Vec2& operator*=(float s) { return *this = *this * s; }

    float Magnitude() const { return std::sqrt(x * x + y * y); }
    // Skips the square root; compare it with a squared limit, such as 25 for a radius of 5.
    float SqrMagnitude() const { return x * x + y * y; }
    /// Zero stays zero, as in the engines this transliterates from.
    Vec2 Normalized() const {
        float m = Magnitude();
        // Lengths up to 1e-5 count as zero, so rounding noise is not blown up into a full unit
        // direction. (3, 4) gives (0.6, 0.8).
        return m > 1e-5f ? *this / m : Vec2{};
    }
    static float Distance(Vec2 a, Vec2 b) { return (a - b).Magnitude(); }
    static float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
    // t is not clamped: from 0 to 10, a t of 1.5 gives 15.
    static Vec2 Lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
    static Vec2 MoveTowards(Vec2 current, Vec2 target, float maxDelta) {
        Vec2 d = target - current;
        float m = d.Magnitude();
        // Returning the target itself makes repeated steps end exactly on it without overshoot.
        // The zero test matters for a negative maxDelta, where d / m would otherwise be NaN.
        if (m <= maxDelta || m == 0.0f) return target;
        // From (0, 0) towards (3, 4) with maxDelta 1, m is 5 and the result is (0.6, 0.8).
        return current + d / m * maxDelta;
    }
    static constexpr Vec2 zero() { return {0, 0}; }
    static constexpr Vec2 one() { return {1, 1}; }
    // Positive y points up, so code working with row-down coordinates must flip the sign.
    static constexpr Vec2 up() { return {0, 1}; }
    static constexpr Vec2 down() { return {0, -1}; }
    static constexpr Vec2 left() { return {-1, 0}; }
    static constexpr Vec2 right() { return {1, 0}; }
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    // z defaults to 0, so a braced pair such as {x, y} also makes a point in the z = 0 plane.
    constexpr Vec3(float x_, float y_, float z_ = 0.0f) : x(x_), y(y_), z(z_) {}
    /// Implicit, so 2D positions pass where a 3D one is taken (z = 0).
    constexpr Vec3(Vec2 v) : x(v.x), y(v.y), z(0.0f) {}

    constexpr Vec2 xy() const { return {x, y}; }

    friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vec3 operator*(float s, Vec3 a) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
    friend constexpr bool operator==(Vec3 a, Vec3 b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
    Vec3& operator+=(Vec3 o) { return *this = *this + o; }
    Vec3& operator-=(Vec3 o) { return *this = *this - o; }
    Vec3& operator*=(float s) { return *this = *this * s; }

    // Depth counts here and in Distance: (3, 4, 12) has length 13, but its xy() only 5. Drop z
    // first when only the plane matters.
    float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    float SqrMagnitude() const { return x * x + y * y + z * z; }
    Vec3 Normalized() const {
        float m = Magnitude();
        return m > 1e-5f ? *this / m : Vec3{};
    }
    static float Distance(Vec3 a, Vec3 b) { return (a - b).Magnitude(); }
    static float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    /// Component-wise product.
    static constexpr Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    // Unclamped like the 2D form, and z is blended as well.
    static Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
    static Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDelta) {
        Vec3 d = target - current;
        float m = d.Magnitude();
        // Same exact arrival as in Vec2; the z difference uses up part of maxDelta.
        if (m <= maxDelta || m == 0.0f) return target;
        return current + d / m * maxDelta;
    }
    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
};

/// Grid cell: x is the column, y the row.
struct Vec2Int {
    int x = 0;
    int y = 0;

    constexpr Vec2Int() = default;
    constexpr Vec2Int(int x_, int y_) : x(x_), y(y_) {}

    friend constexpr bool operator==(Vec2Int a, Vec2Int b) { return a.x == b.x && a.y == b.y; }
    friend constexpr Vec2Int operator+(Vec2Int a, Vec2Int b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2Int operator-(Vec2Int a, Vec2Int b) { return {a.x - b.x, a.y - b.y}; }
};

struct Vec2IntHash {
    std::size_t operator()(Vec2Int v) const noexcept {
        // Packs x into the upper 32 bits and y into the lower, so (1, 2) becomes 0x100000002 and
        // swapped coordinates give different keys. The unsigned cast stops a negative y from
        // sign-extending over x: -1 fills just the lower half.
        return std::hash<long long>()((static_cast<long long>(v.x) << 32) ^
                                      static_cast<unsigned int>(v.y));
    }
};

}  // namespace zoo::engine

// Lets standard unordered containers take Vec2Int keys without naming a hasher; it forwards to
// Vec2IntHash, so both give equal hashes.
template <>
struct std::hash<zoo::engine::Vec2Int> {
    std::size_t operator()(zoo::engine::Vec2Int v) const noexcept {
        return zoo::engine::Vec2IntHash()(v);
    }
};
