#pragma once
// The game's button: shrinks to 95 % while pressed and clicks (its own sound or the shared
// click). The click action is the engine button's: release inside. Let go, it is back at its size
// at once and then springs: a short squash-and-stretch wobble that settles in a quarter second.
#include "engine/audio/audio_clip.h"
#include "engine/core/math.h"
#include "engine/ui/button.h"

namespace pufkin {

class SuperButton final : public pk::Button {
 public:
  pk::AudioClipPtr clip;  // designer-set; empty: the shared click at 0.4
  pk::Vec3 startSize = pk::Vec3::One();

  static constexpr float kPressScale = 0.95f;
  static constexpr float kSpringSeconds = 0.28f;
  static constexpr float kSpringAmount = 0.07f;  // the first overshoot, as a share of the size

  // The spring's scale factors (x, y) this long after the release: exactly 1 at the release
  // itself and at the end, wider-and-flatter then taller-and-narrower in between.
  static pk::Vec2 SpringAt(float seconds);
  bool springing() const { return springing_; }

  std::string TypeName() const override { return "SuperButton"; }

 protected:
  void Awake() override;
  void Start() override;
  void OnPointerDown(const pk::PointerEvent& e) override;
  void OnPointerUp(const pk::PointerEvent& e) override;
  void OnPointerExit(const pk::PointerEvent& e) override;
  void OnDisable() override;
  void Update(const pk::Time& time) override;

 private:
  void Restore();
  void StopSpring();
  bool shrunk_ = false;  // the press made it small and nothing has let go of it yet
  bool springing_ = false;
  float springTime_ = 0;
};

}  // namespace pufkin
