#pragma once
// The game's button: shrinks to 95 % while pressed and clicks (its own sound or the shared
// click). The click action is the engine button's: release inside.
#include "engine/audio/audio_clip.h"
#include "engine/core/math.h"
#include "engine/ui/button.h"

namespace pufkin {

class SuperButton final : public pk::Button {
 public:
  pk::AudioClipPtr clip;  // designer-set; empty: the shared click at 0.4
  pk::Vec3 startSize = pk::Vec3::One();

  static constexpr float kPressScale = 0.95f;

  std::string TypeName() const override { return "SuperButton"; }

 protected:
  void Awake() override;
  void Start() override;
  void OnPointerDown(const pk::PointerEvent& e) override;
  void OnPointerUp(const pk::PointerEvent& e) override;
  void OnPointerExit(const pk::PointerEvent& e) override;
  void OnDisable() override;

 private:
  void Restore();
  bool shrunk_ = false;  // the press made it small and nothing has let go of it yet
};

}  // namespace pufkin
