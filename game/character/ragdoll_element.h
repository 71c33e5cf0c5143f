#pragma once
// A body part of the rag doll that thumps when it hits something hard enough: the impulse of a
// collision over the physics step is the force, and a force above minForce in x or y sounds one
// of the part's clips. After any counted impact the part stays quiet for 0.2 s, so a part that
// bounces on the floor thumps once.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"

namespace pufkin {

class RagdollElement final : public pk::Component {
 public:
  static constexpr float kQuietSeconds = 0.2f;
  // --- designer-set
  std::vector<pk::AudioClipPtr> clips;
  int minForce = 60;

  // The collision rule, for a collision with this impulse over a step of stepSeconds: whether it
  // sounds. Counts as an impact (restarting the quiet time) whenever the quiet time is over.
  bool Impact(pk::Vec3 impulse, float stepSeconds);

  float timer() const { return timer_; }
  int impacts() const { return impacts_; }

  std::string TypeName() const override { return "RagdollElement"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void FixedUpdate(const pk::Time& time) override;
  void OnCollisionEnter(const pk::ContactEvent& e) override;

 private:
  float timer_ = 0;
  int impacts_ = 0;  // impacts that sounded, for the dumps
};

}  // namespace pufkin
