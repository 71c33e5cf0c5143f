/*
 * Supplies the arithmetic behind positions, rotations, matrices, colours, rectangles and rays. The
 * types are plain floats with no shared state, and operators return new values except for the
 * compound assignments and the writable matrix accessor. Angles cross the interface in degrees. An
 * object's local position, Quat and scale become a Mat4 through TRS, and products of those
 * matrices carry points from one space to another. In both matrix and quaternion products the
 * parent stands on the left, as Object's world pose code relies on.
 */
#pragma once
// Small value types for positions, rotations and colours. Plain structs, no SIMD tricks:
// the game moves tens of objects, not millions.
#include <algorithm>
#include <cmath>

namespace pk {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  // Exact comparison, float by float: values that reached the same point through different
  // arithmetic may compare unequal, and a NaN is unequal even to itself.
  constexpr bool operator==(const Vec2&) const = default;
  float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  static constexpr Vec3 One() { return {1, 1, 1}; }
  static constexpr Vec3 Zero() { return {0, 0, 0}; }
  static constexpr Vec3 Up() { return {0, 1, 0}; }
  static constexpr Vec3 Forward() { return {0, 0, 1}; }
  static constexpr Vec3 Right() { return {1, 0, 0}; }
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  constexpr bool operator==(const Vec3&) const = default;
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  // (3, 0, 4) has length 5 and gives (0.6, 0, 0.8). A length of 1e-12 or less gives the zero
  // vector instead of a division by almost nothing, so the result is not unit length in that case.
  Vec3 Normalized() const { float l = Length(); return l > 1e-12f ? *this / l : Vec3{}; }
};

constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Order matters: Cross(Right(), Up()) works out to (0, 0, 1), which is Forward(), and swapping the
// two operands negates it.
constexpr Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// t is not clamped: from 2 to 10, t = 0.25 gives 4 and t = 1.5 overshoots to 14. Pass t through
// Clamp01 where overshoot is unwanted.
constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline float Distance(Vec3 a, Vec3 b) { return (a - b).Length(); }

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr bool operator==(const Vec4&) const = default;
};

// Unit quaternion (x, y, z, w).
struct Quat {
  // w starts at 1, so a default Quat is the identity; four zeros would be no rotation at all.
  float x = 0, y = 0, z = 0, w = 1;
  static constexpr Quat Identity() { return {0, 0, 0, 1}; }
  static Quat AngleAxis(float degrees, Vec3 axis);
  // Rotation about z, then x, then y (degrees), as an editor's Euler angles.
  static Quat Euler(float xDeg, float yDeg, float zDeg);
  static Quat Euler(Vec3 deg) { return Euler(deg.x, deg.y, deg.z); }
  Vec3 EulerAngles() const;  // degrees, inverse of Euler()
  Quat operator*(const Quat& o) const;
  Vec3 operator*(Vec3 v) const;  // rotates v
  // Flipping the vector part inverts only a unit quaternion, so products that feed this should be
  // normalized to keep rounding drift from building up.
  Quat Inverse() const { return {-x, -y, -z, w}; }
  Quat Normalized() const;
  constexpr bool operator==(const Quat&) const = default;
};
Quat Slerp(Quat a, Quat b, float t);

// Column-major 4x4 matrix, as GL expects.
struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static Mat4 Identity() { return {}; }
  static Mat4 TRS(Vec3 t, Quat r, Vec3 s);
  static Mat4 Perspective(float fovYDeg, float aspect, float zNear, float zFar);
  static Mat4 Orthographic(float left, float right, float bottom, float top, float zNear, float zFar);
  static Mat4 LookAt(Vec3 eye, Vec3 target, Vec3 up);
  Mat4 operator*(const Mat4& o) const;
  Vec3 TransformPoint(Vec3 p) const;
  Vec3 TransformVector(Vec3 v) const;
  Vec4 operator*(Vec4 v) const;
  Mat4 Inverse() const;
  // Columns lie one after another, so at(1, 3) is m[13]. Both indices must be 0 to 3; row 4 of one
  // column would land on row 0 of the next.
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
  // From 0xRRGGBB or 0xRRGGBBAA written as a hex literal.
  static constexpr Color Hex(unsigned rgb, float alpha = 1) {
    return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, alpha};
  }
  constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
  constexpr bool operator==(const Color&) const = default;
};
// Alpha is blended like the other channels, and t is not clamped here either.
constexpr Color Lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  // All four edges count as inside: x = 10, w = 5 accepts 10 through 15, so rectangles that share
  // an edge both contain its points. A negative width or height contains nothing.
  constexpr bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + w && p.y <= y + h; }
  constexpr bool operator==(const Rect&) const = default;
};

struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length
  // t is a distance in world units only while direction has unit length.
  Vec3 At(float t) const { return origin + direction * t; }
};

inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float LerpF(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace pk
