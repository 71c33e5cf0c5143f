#include "engine/core/camera.h"

#include "engine/core/object.h"
#include "engine/core/world.h"

namespace pk {

Camera* Camera::Main(const World& world) {
  // Asked every frame by whatever follows the camera: the lists keep their room between calls.
  static thread_local std::vector<Object*> tagged;
  static thread_local std::vector<Camera*> all;
  tagged.clear();
  all.clear();
  world.FindAllWithTag("MainCamera", tagged);
  for (Object* o : tagged)
    if (auto* c = o->GetComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
  world.FindObjectsOfType<Camera>(all);
  for (Camera* c : all)
    if (c->isActiveAndEnabled()) return c;
  return nullptr;
}

float Camera::Aspect() const {
  Vec2 s = world().screenSize();
  return s.y > 0 ? s.x / s.y : 1.0f;
}

Mat4 Camera::ViewMatrix() const {
  // The camera looks along its forward (+z) axis; the view matrix is the inverse of its pose
  // without scale.
  Object& o = object();
  Mat4 pose = Mat4::TRS(o.position(), o.rotation(), Vec3::One());
  return pose.Inverse();
}

Mat4 Camera::ProjectionMatrix() const {
  float aspect = Aspect();
  if (orthographic)
    return Mat4::Orthographic(-orthographicSize * aspect, orthographicSize * aspect, -orthographicSize,
                              orthographicSize, nearClip, farClip);
  const Mat4 p = Mat4::Perspective(fieldOfView, aspect, nearClip, farClip);
  if (lensShift.x == 0 && lensShift.y == 0) return p;
  // After the projection, so a point moves by the same fraction of the screen at every depth.
  return Mat4::TRS({lensShift.x, lensShift.y, 0}, Quat::Identity(), Vec3::One()) * p;
}

Ray Camera::ScreenPointToRay(Vec2 px) const {
  Vec2 s = world().screenSize();
  float nx = s.x > 0 ? px.x / s.x * 2 - 1 : 0;
  float ny = s.y > 0 ? px.y / s.y * 2 - 1 : 0;
  Mat4 inv = ViewProjection().Inverse();
  Vec3 nearP = inv.TransformPoint({nx, ny, -1});
  Vec3 farP = inv.TransformPoint({nx, ny, 1});
  if (orthographic) return {nearP, (farP - nearP).Normalized()};
  Vec3 eye = object().position();
  return {eye, (farP - eye).Normalized()};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 p) const {
  Ray r = ScreenPointToRay({p.x, p.y});
  Vec3 fwd = object().forward();
  float along = Dot(r.direction, fwd);
  if (along <= 1e-6f) return r.origin;
  // z is the distance along the view axis, not along the ray.
  Vec3 origin = orthographic ? r.origin - fwd * Dot(r.origin - object().position(), fwd) : r.origin;
  return origin + r.direction * (p.z / along);
}

Vec3 Camera::WorldToScreenPoint(Vec3 w) const {
  Vec4 clip = ViewProjection() * Vec4{w.x, w.y, w.z, 1};
  Vec2 s = world().screenSize();
  float depth = Dot(w - object().position(), object().forward());
  if (std::abs(clip.w) < 1e-12f) return {0, 0, depth};
  float nx = clip.x / clip.w, ny = clip.y / clip.w;
  return {(nx + 1) * 0.5f * s.x, (ny + 1) * 0.5f * s.y, depth};
}

}  // namespace pk
