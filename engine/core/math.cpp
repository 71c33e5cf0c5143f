/*
 * Implements the quaternion and 4x4 matrix arithmetic for placing, viewing and projecting things.
 * Matrices are column-major, with element (row, column) at m[column * 4 + row] and translation in
 * m[12] to m[14]. They multiply column vectors, so in a * b the right-hand factor applies first,
 * as it does for quaternions. Rotating a vector and TRS both assume a unit quaternion, which
 * Normalized restores after rounding has built up.
 */
#include "engine/core/math.h"

namespace pk {

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
  Vec3 a = axis.Normalized();
  // A quaternion stores half the angle: 90 degrees about y gives (0, 0.707, 0, 0.707).
  float h = degrees * kDeg2Rad * 0.5f;
  float s = std::sin(h);
  return {a.x * s, a.y * s, a.z * s, std::cos(h)};
}

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
  // Applied z first, then x, then y: q = qy * qx * qz.
  Quat qx = AngleAxis(xDeg, {1, 0, 0});
  Quat qy = AngleAxis(yDeg, {0, 1, 0});
  Quat qz = AngleAxis(zDeg, {0, 0, 1});
  return (qy * qx * qz).Normalized();
}

Vec3 Quat::EulerAngles() const {
  // Inverse of Euler() above (YXZ order).
  float sinX = 2 * (w * x - y * z);
  // Rounding can push the value just past 1, where asin would return NaN.
  sinX = std::clamp(sinX, -1.0f, 1.0f);
  float ex = std::asin(sinX);
  float ey, ez;
  // Within about 0.8 degrees of straight up or down, the y and z turns share an axis and only
  // their combination can be recovered. The other branch gives all of it to y and sets z to 0.
  if (std::abs(sinX) < 0.9999f) {
    ey = std::atan2(2 * (w * y + x * z), 1 - 2 * (x * x + y * y));
    ez = std::atan2(2 * (w * z + x * y), 1 - 2 * (x * x + z * z));
  } else {
    ey = std::atan2(-2 * (x * z - w * y), 1 - 2 * (y * y + z * z));
    ez = 0;
  }
  // Brings angles into 0 to 360, so -30 comes back as 330. Compare angles with that wrap in mind.
  auto wrap = [](float deg) { return deg < 0 ? deg + 360.0f : deg; };
  return {wrap(ex * kRad2Deg), wrap(ey * kRad2Deg), wrap(ez * kRad2Deg)};
}

Quat Quat::operator*(const Quat& o) const {
  return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
          w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vec3 Quat::operator*(Vec3 v) const {
  // Expands q * v * conjugate(q) into two cross products, valid for unit quaternions only. For 90
  // degrees about y and v = (0, 0, 1), t is (1.414, 0, 0), t * w adds (1, 0, 0) and the last cross
  // adds (0, 0, -1), giving (1, 0, 0).
  Vec3 u{x, y, z};
  Vec3 t = Cross(u, v) * 2.0f;
  return v + t * w + Cross(u, t);
}

Quat Quat::Normalized() const {
  float l = std::sqrt(x * x + y * y + z * z + w * w);
  // A quaternion of almost no length has no direction to keep, so it becomes the identity instead
  // of dividing by zero.
  if (l < 1e-12f) return Identity();
  return {x / l, y / l, z / l, w / l};
}

Quat Slerp(Quat a, Quat b, float t) {
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same rotation; flipping b makes the blend take the shorter way round.
  if (d < 0) { b = {-b.x, -b.y, -b.z, -b.w}; d = -d; }
  // For rotations less than about 3.6 degrees apart, sin(th) is too small to divide by reliably,
  // so a normalized linear blend stands in. This also keeps acos from seeing a dot product rounded
  // above 1.
  if (d > 0.9995f) {
    return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .Normalized();
  }
  float th = std::acos(d);
  float s = std::sin(th);
  float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

Mat4 Mat4::TRS(Vec3 t, Quat r, Vec3 s) {
  Mat4 m;
  // Scales first, then rotates, then translates. Each of the first three columns is a rotated axis
  // times its scale factor; the doubled terms are shared between them.
  float x2 = r.x + r.x, y2 = r.y + r.y, z2 = r.z + r.z;
  float xx = r.x * x2, xy = r.x * y2, xz = r.x * z2;
  float yy = r.y * y2, yz = r.y * z2, zz = r.z * z2;
  float wx = r.w * x2, wy = r.w * y2, wz = r.w * z2;
  m.m[0] = (1 - (yy + zz)) * s.x;
  m.m[1] = (xy + wz) * s.x;
  m.m[2] = (xz - wy) * s.x;
  m.m[3] = 0;
  m.m[4] = (xy - wz) * s.y;
  m.m[5] = (1 - (xx + zz)) * s.y;
  m.m[6] = (yz + wx) * s.y;
  m.m[7] = 0;
  m.m[8] = (xz + wy) * s.z;
  m.m[9] = (yz - wx) * s.z;
  m.m[10] = (1 - (xx + yy)) * s.z;
  m.m[11] = 0;
  m.m[12] = t.x;
  m.m[13] = t.y;
  m.m[14] = t.z;
  m.m[15] = 1;
  return m;
}

// Left-handed view space (camera looks along +z), clip depth -1..1 as GL wants.
Mat4 Mat4::Perspective(float fovYDeg, float aspect, float n, float f) {
  Mat4 m;
  // Cotangent of half the vertical field of view: 90 degrees gives 1, and narrower angles give
  // more magnification.
  float t = 1.0f / std::tan(fovYDeg * kDeg2Rad * 0.5f);
  for (float& v : m.m) v = 0;
  m.m[0] = t / aspect;
  m.m[5] = t;
  // With n = 1 and f = 3 this is 2 and m[14] is -3, so z = 1 gives -1 / 1 = -1 and z = 3 gives 3 /
  // 3 = 1. The divisor is view z, which m[11] copies into w.
  m.m[10] = (f + n) / (f - n);
  m.m[11] = 1;
  m.m[14] = -2 * f * n / (f - n);
  return m;
}

Mat4 Mat4::Orthographic(float l, float r, float b, float t, float n, float f) {
  Mat4 m;
  // Maps each range to -1..1: l = 0 and r = 800 give a scale of 0.0025 and an offset of -1. The
  // two ends of a range must differ. Entries not set here, such as the 1 in m[15], come from
  // Mat4's default value.
  m.m[0] = 2 / (r - l);
  m.m[5] = 2 / (t - b);
  m.m[10] = 2 / (f - n);
  m.m[12] = -(r + l) / (r - l);
  m.m[13] = -(t + b) / (t - b);
  m.m[14] = -(f + n) / (f - n);
  return m;
}

Mat4 Mat4::LookAt(Vec3 eye, Vec3 target, Vec3 up) {
  Vec3 z = (target - eye).Normalized();
  // The up vector must not be parallel to the viewing direction, or this cross product is zero. y
  // needs no normalizing, being the cross of two perpendicular unit vectors.
  Vec3 x = Cross(up, z).Normalized();
  Vec3 y = Cross(z, x);
  Mat4 m;
  // The camera's axes go into rows, not columns: the transpose of a rotation is its inverse, which
  // takes world directions into view space.
  m.m[0] = x.x; m.m[4] = x.y; m.m[8] = x.z;
  m.m[1] = y.x; m.m[5] = y.y; m.m[9] = y.z;
  m.m[2] = z.x; m.m[6] = z.y; m.m[10] = z.z;
  m.m[12] = -Dot(x, eye);
  m.m[13] = -Dot(y, eye);
  m.m[14] = -Dot(z, eye);
  return m;
}

Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      // Each result column is this matrix applied to the matching column of o.
      for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * o.m[c * 4 + k];
      r.m[c * 4 + row] = s;
    }
  return r;
}

Vec3 Mat4::TransformPoint(Vec3 p) const {
  float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
  float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  // Divides by w for projected points. A w near zero leaves the point undivided, avoiding
  // infinities.
  if (w != 1 && std::abs(w) > 1e-12f) return {x / w, y / w, z / w};
  return {x, y, z};
}

// Leaves out the translation and any divide by w, as suits directions and offsets.
Vec3 Mat4::TransformVector(Vec3 v) const {
  return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
          m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

// Keeps w undivided, unlike TransformPoint.
Vec4 Mat4::operator*(Vec4 v) const {
  return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
          m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Mat4 Mat4::Inverse() const {
  // Builds the adjugate from cofactors, then divides by the determinant. Results go to a separate
  // matrix because every entry still reads the original elements.
  const float* a = m;
  Mat4 r;
  float* inv = r.m;
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Expands along the first column, reusing cofactors already computed.
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // A nearly singular matrix yields a default Mat4 with no error signal. The test is absolute, so
  // a uniform scale of 1e-7, with determinant 1e-21, also counts as singular.
  if (std::abs(det) < 1e-20f) return Mat4{};
  det = 1.0f / det;
  for (float& v : r.m) v *= det;
  return r;
}

}  // namespace pk
