#include "game/ui/low_pulse.h"

#include <cmath>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/ui/image.h"

namespace pufkin {

void LowPulse::Start() { rest_ = object().localScale; }

void LowPulse::Update(const pk::Time& time) {
  const pk::Image* f = fill.Get();
  const bool low = f && f->fillAmount < threshold;
  if (!low) {
    // Finishes the beat it is in rather than snapping: stops when the swell is back to rest.
    if (!pulsing_) return;
    if (std::sin(phase_) > 0.05f) {
      phase_ += 2 * pk::kPi * kHz * time.unscaledDeltaTime;
    } else {
      pulsing_ = false;
      phase_ = 0;
      object().localScale = rest_;
      return;
    }
  } else {
    pulsing_ = true;
    phase_ += 2 * pk::kPi * kHz * time.unscaledDeltaTime;
    if (phase_ > 2 * pk::kPi) phase_ -= 2 * pk::kPi;
  }
  // Only the upper half of the wave: a swell and a rest, like a heartbeat, never smaller.
  const float s = 1 + kAmount * std::max(0.0f, std::sin(phase_));
  object().localScale = {rest_.x * s, rest_.y * s, rest_.z};
}

void LowPulse::OnDisable() {
  if (!pulsing_) return;
  pulsing_ = false;
  phase_ = 0;
  object().localScale = rest_;
}

}  // namespace pufkin
