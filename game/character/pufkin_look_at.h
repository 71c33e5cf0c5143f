#pragma once
// Pufkin turns his head (and a little his eyes) toward where the player touches the screen,
// eased and within a comfortable range, and back to the middle a moment after the finger lifts.
// Only while he is free and nothing else has a claim on him. His ears lag behind each turn of the
// head and wobble out, so a quick look reads soft.
//
// Runs after the room's animator in each frame (added to the character after it): the animator
// writes the head and ears from the clips every frame, this adds its turn on top.
#include <nlohmann/json_fwd.hpp>
#include <functional>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace pk {
class Object;
}

namespace pufkin {

class PufkinLookAt final : public pk::Component {
 public:
  // --- tuning
  float maxYaw = 28;        // degrees either side
  float maxPitchUp = 16;    // degrees
  float maxPitchDown = 10;  // degrees
  float holdSeconds = 1.6f; // after the finger lifts, before he looks back to the middle
  float easeRate = 7;       // 1/s: how fast the head follows its target
  // Set by the room: true while a care action, a screen or his talking has him busy.
  std::function<bool()> busy;

  float lookYaw = 0, lookPitch = 0;      // the turn applied now, degrees (+yaw: to the screen's left)
  float targetYaw = 0, targetPitch = 0;  // where he wants to look

  // The head turn (yaw, pitch in degrees, limited) that faces a world point from the head.
  pk::Vec2 AnglesToward(pk::Vec3 worldPoint) const;
  // Looks toward a screen point (pixels from the bottom left) now, when he may.
  bool LookAtScreenPoint(pk::Vec2 screenPx);
  bool mayLook() const;

  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const pk::Time& time) override;

 private:
  void ApplyEars(float dt, float headYawVelocity);

  pk::Handle<pk::Object> head_, eyes_, earL_, earR_;
  float holdTimer_ = 0;
  float earAngle_ = 0, earVelocity_ = 0;
  float lastYaw_ = 0;
  bool looking_ = false;
};

}  // namespace pufkin
