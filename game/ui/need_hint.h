#pragma once
// Points the way to care: while a need runs low, a little arrow bobs over the care button that
// fills it (the lowest need first, one arrow at a time). No arrow while that button is hidden,
// for instance during a care action or on another screen.
#include <array>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace pk {
class Image;
class Object;
}  // namespace pk

namespace pufkin {

class NeedHint final : public pk::Component {
 public:
  static constexpr size_t kNeeds = 4;
  std::array<pk::Handle<pk::Image>, kNeeds> fills;     // the gauges' fills, 0..1, Food..Sleep
  std::array<pk::Handle<pk::Object>, kNeeds> buttons;  // the care button of each need
  // One arrow per need, each a child of one overlay that fills the canvas and is drawn over the
  // care row and the typing bar; bottom-left anchored, placed over its button every frame (so it
  // follows the row when the advert banner lifts it).
  std::array<pk::Handle<pk::Object>, kNeeds> arrows;
  float threshold = 0.25f;                             // as the gauges' pulse

  int shownNeed() const { return shown_; }  // -1: no arrow
  std::string TypeName() const override { return "NeedHint"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Update(const pk::Time& time) override;

 private:
  int shown_ = -1;
  float phase_ = 0;
};

}  // namespace pufkin
