#pragma once
// A gauge that breathes while it runs low: its object swells and settles gently, about once a
// second, as long as the watched fill stays under the threshold; above it the gauge is still.
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace pk {
class Image;
}

namespace pufkin {

class LowPulse final : public pk::Component {
 public:
  pk::Handle<pk::Image> fill;  // the gauge's fill; its fillAmount is the need, 0..1
  float threshold = 0.25f;
  static constexpr float kAmount = 0.07f;
  static constexpr float kHz = 1.1f;

  bool pulsing() const { return pulsing_; }
  std::string TypeName() const override { return "LowPulse"; }

 protected:
  void Start() override;
  void Update(const pk::Time& time) override;
  void OnDisable() override;

 private:
  pk::Vec3 rest_ = pk::Vec3::One();
  bool pulsing_ = false;
  float phase_ = 0;
};

}  // namespace pufkin
