#pragma once
// The toy box in the room (tapped: the games screen, if Pufkin is awake enough) and the closed
// box shown before it, whose outline pulses until it is tapped open.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/render/material.h"

namespace pk {
class Object;
}

namespace pufkin {

class GameBox final : public pk::Component {
 public:
  // --- designer-set
  std::vector<pk::AudioClipPtr> bored, bored18;
  pk::AudioClipPtr whatGame;

  // Pufkin plays only with a sleep gauge above this.
  static constexpr float kAwakeEnough = 60;

  // What a tap does (also the script's way in).
  void Tap();

 protected:
  void OnPointerTap(const pk::PointerEvent&) override { Tap(); }
};

class GameBoxActivator final : public pk::Component {
 public:
  // --- designer-set
  pk::Handle<pk::Object> gameBox;
  pk::AudioClipPtr clip;
  pk::MaterialPtr outline;  // "_Adjust3" pulses

  void Tap();
  float time() const { return time_; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void FixedUpdate(const pk::Time& t) override;
  void OnPointerTap(const pk::PointerEvent&) override { Tap(); }

 private:
  float time_ = 0;
};

}  // namespace pufkin
