#pragma once
// The shower: a sponge and a tap. With the water running, scrubbing Pufkin with the sponge raises
// the Shower need, trickles in level points, leaves soap bubbles and now and then gets a remark.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

namespace pk {
class Collider2D;
class Object;
class SpriteRenderer;
}  // namespace pk

namespace pufkin {

class ShowerSwitcher;

class ActionShower final : public pk::Component {
 public:
  // --- designer-set
  pk::Template bubblesPrefab;               // one soap bubble (an object with a SpriteRenderer)
  std::vector<pk::TexturePtr> sprites;      // bubble pictures
  pk::Handle<pk::Collider2D> bearCollider;  // Pufkin's body for washing; bubbles become its children
  pk::Handle<pk::Object> spongePos;         // the sponge's working point
  std::vector<pk::AudioClipPtr> clips;      // [0] never drawn; [1] goes with the Lock eyes
  pk::Handle<ShowerSwitcher> switcher;
  pk::AudioClipPtr washMe, already;
  pk::AudioClipPtr bubbleSound;             // now and then a bubble pops as it is made
  float spongeZ = -3;
  float bubbleZ = -1.5f;  // world z of a new bubble

  static constexpr float kAlreadyCleanAbove = 95;
  static constexpr float kNoPointsFrom = 99;
  static constexpr int kPointsPerStep = 2;
  static constexpr float kLevelPointsPerStep = 0.1f;
  static constexpr float kFirstRemarkAfter = 4;

  bool isPushed() const { return isPushed_; }
  float timer() const { return timer_; }
  float nextTime() const { return nextTime_; }
  // One washing frame (the sponge dragged while held); public for the tests of its rules.
  void Wash(float deltaTime);

  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate(const pk::Time&) override;
  void OnPointerDown(const pk::PointerEvent&) override;
  void OnPointerUp(const pk::PointerEvent&) override;
  void OnPointerDrag(const pk::PointerEvent&) override;

 private:
  float timer_ = 0;
  float nextTime_ = kFirstRemarkAfter;
  bool isPushed_ = false;
  pk::Vec3 startSpongePos_;
  int bubbles_ = 0;  // made so far, for the dump
};

// The tap: a tap turns the water on or off; while off, its highlight pulses.
class ShowerSwitcher final : public pk::Component {
 public:
  bool isActive = false;                 // designer-set start value: the water is on
  pk::Handle<pk::SpriteRenderer> outline;  // the highlight, with its own material
  pk::Handle<pk::Object> waterSound;     // an AudioSource that loops while the water runs (optional)
  pk::AudioClipPtr turnSound;            // the tap turning

  void Toggle();
  float time() const { return time_; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void OnEnable() override;
  void OnPointerTap(const pk::PointerEvent&) override;
  void FixedUpdate(const pk::Time&) override;

 private:
  void ShowWater();
  float time_ = 0;
};

}  // namespace pufkin
