#pragma once
// Tiny components that decorate screens: a count-down clock, a bar that can go back to its
// place, a bobbing hint, a sky setter and a spinner.
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/render/material.h"

namespace pufkin {

class Timers final : public pk::Component {
 public:
  static inline pk::Handle<Timers> Instance;  // the first one made
  float adsTimer = 0;                          // seconds; counts down with scaled time, no floor

  std::string TimerText() const;  // "MM:SS" of the whole minutes and seconds
  static std::string TimerText(float seconds);

  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void Update(const pk::Time& time) override;
};

class Bar final : public pk::Component {
 public:
  pk::Vec2 anMin, anMax, pos;
  void ResetPosition();

 protected:
  void Start() override;
};

class Tip final : public pk::Component {
 public:
  float startY = 0;

 protected:
  void Start() override;
  void Update(const pk::Time& time) override;
};

class BG_Helper final : public pk::Component {
 public:
  pk::MaterialPtr skyboxMaterial;

 protected:
  void OnEnable() override;
};

class RotateAnim final : public pk::Component {
 public:
  float speed = 1;  // degrees a second about the object's forward axis

 protected:
  void Update(const pk::Time& time) override;
};

}  // namespace pufkin
