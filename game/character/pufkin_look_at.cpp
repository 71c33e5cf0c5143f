#include "game/character/pufkin_look_at.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/animation/animator.h"
#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "game/character/pufkin_animation.h"
#include "game/character/pufkin_parts.h"

namespace pufkin {

namespace {
constexpr float kRad2Deg = 180.0f / pk::kPi;
// How far the eyes slide across the face at the full turn, in head units: a glance, not a roll.
constexpr float kEyeShift = 0.014f;
// He looks at the finger's spot a little in front of himself (this share of the way from the
// camera to his head): a tap at the screen's edge turns him fully, one near him a little.
constexpr float kFingerDepth = 0.75f;
}  // namespace

void PufkinLookAt::Start() {
  if (PufkinParts* parts = object().GetComponent<PufkinParts>()) {
    head_ = parts->head;
    if (pk::Object* face = parts->face.Get()) eyes_ = face->FindChild("Eyes");
  }
  if (pk::Object* h = head_.Get()) {
    earL_ = h->FindChild("EarL");
    earR_ = h->FindChild("EarR");
  }
}

bool PufkinLookAt::mayLook() const {
  PufkinAnimation* anim = object().GetComponent<PufkinAnimation>();
  if (!anim || !anim->isFree()) return false;
  return !(busy && busy());
}

pk::Vec2 PufkinLookAt::AnglesToward(pk::Vec3 worldPoint) const {
  pk::Object* h = head_.Get();
  if (!h) return {};
  pk::Object* parent = h->parent();
  const pk::Quat frame = parent ? parent->rotation() : pk::Quat::Identity();
  // In the head's parent space he faces -z; +yaw turns the face toward -x, +pitch lifts it.
  const pk::Vec3 d = frame.Inverse() * (worldPoint - h->position());
  const float flat = std::sqrt(d.x * d.x + d.z * d.z);
  float yaw = std::atan2(-d.x, -d.z) * kRad2Deg;
  float pitch = std::atan2(d.y, flat) * kRad2Deg;
  return {std::clamp(yaw, -maxYaw, maxYaw), std::clamp(pitch, -maxPitchDown, maxPitchUp)};
}

bool PufkinLookAt::LookAtScreenPoint(pk::Vec2 screenPx) {
  pk::Object* h = head_.Get();
  pk::Camera* cam = pk::Camera::Main(world());
  if (!h || !cam || !mayLook()) return false;
  const pk::Ray ray = cam->ScreenPointToRay(screenPx);
  const float headDepth = pk::Dot(h->position() - ray.origin, ray.direction);
  if (!(headDepth > 0)) return false;
  const pk::Vec2 a = AnglesToward(ray.At(headDepth * kFingerDepth));
  targetYaw = a.x;
  targetPitch = a.y;
  holdTimer_ = holdSeconds;
  looking_ = true;
  return true;
}

void PufkinLookAt::Update(const pk::Time& time) {
  const pk::Input& input = world().input();
  if (input.pointerDown() || (input.pointerHeld() && looking_)) LookAtScreenPoint(input.pointerPosition());
  if (input.pointerHeld() && looking_) holdTimer_ = holdSeconds;
  const float dt = time.deltaTime;
  holdTimer_ -= dt;
  if (looking_ && (holdTimer_ <= 0 || !mayLook())) {
    looking_ = false;
    targetYaw = targetPitch = 0;
  }
  const float k = 1 - std::exp(-easeRate * dt);
  lookYaw += (targetYaw - lookYaw) * k;
  lookPitch += (targetPitch - lookPitch) * k;

  if (pk::Object* h = head_.Get()) h->localRotation = pk::Quat::Euler(lookPitch, lookYaw, 0) * h->localRotation;
  if (pk::Object* e = eyes_.Get())
    e->localPosition = e->localPosition + pk::Vec3{-lookYaw / maxYaw * kEyeShift, lookPitch / maxPitchUp * kEyeShift * 0.6f, 0};
  // The ears answer every turn of the head, his own idle moves' as much as the look's.
  float headYaw = lastYaw_;
  if (pk::Object* h = head_.Get()) {
    const pk::Vec3 f = h->rotation() * pk::Vec3{0, 0, -1};
    headYaw = std::atan2(-f.x, -f.z) * kRad2Deg;
  }
  const float yawVelocity = dt > 0 ? std::clamp((headYaw - lastYaw_) / dt, -400.0f, 400.0f) : 0;
  lastYaw_ = headYaw;
  ApplyEars(dt, yawVelocity);
}

// A damped spring pushed by the head's turning: the ears trail the turn, overshoot a little and
// settle.
void PufkinLookAt::ApplyEars(float dt, float headYawVelocity) {
  if (dt > 0) {
    constexpr float kStiffness = 120, kDamping = 9, kDrag = 0.35f;
    const float steps = std::ceil(dt / 0.01f);
    const float h = dt / steps;
    for (int i = 0; i < static_cast<int>(steps); ++i) {
      const float accel = -kStiffness * earAngle_ - kDamping * earVelocity_ - kDrag * headYawVelocity * kStiffness * 0.02f;
      earVelocity_ += accel * h;
      earAngle_ += earVelocity_ * h;
    }
    earAngle_ = std::clamp(earAngle_, -18.0f, 18.0f);
  }
  // The ear on the side he turns toward folds back, the other flops out.
  if (pk::Object* e = earL_.Get()) e->localRotation = e->localRotation * pk::Quat::Euler(0, 0, earAngle_);
  if (pk::Object* e = earR_.Get()) e->localRotation = e->localRotation * pk::Quat::Euler(0, 0, earAngle_);
}

void PufkinLookAt::Dump(nlohmann::json& out) const {
  out["lookYaw"] = lookYaw;
  out["lookPitch"] = lookPitch;
  out["targetYaw"] = targetYaw;
  out["targetPitch"] = targetPitch;
  out["looking"] = looking_;
  out["earAngle"] = earAngle_;
}

}  // namespace pufkin
