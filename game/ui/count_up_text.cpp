#include "game/ui/count_up_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "game/ui/ui_kit.h"

namespace pufkin {

void CountUpText::CountTo(int64_t value) {
  // The first value, or one set while the pill is hidden, shows at once: nobody would see it count.
  if (!hasValue_ || !object().activeInHierarchy()) {
    hasValue_ = true;
    target_ = shown_ = value;
    if (counting_) Finish();
    return;
  }
  if (value == target_) return;
  from_ = shown_;
  target_ = value;
  elapsed_ = 0;
  if (!counting_) Begin();
}

// The twin copies the real label's look, fills the same box and takes over until the count ends.
void CountUpText::Begin() {
  pk::Text* real = object().GetComponent<pk::Text>();
  if (!real) return;
  pk::Text* twin = twin_.Get();
  if (!twin) {
    pk::Object* o = kit::MakeFill(object(), "Counting");
    twin = o->AddComponent<pk::Text>();
    twin_ = twin;
  }
  twin->fontSize = real->fontSize;
  twin->fontStyle = real->fontStyle;
  twin->align = real->align;
  twin->valign = real->valign;
  twin->wrap = real->wrap;
  twin->bestFit = real->bestFit;
  twin->minFontSize = real->minFontSize;
  twin->shadowColor = real->shadowColor;
  twin->color = real->color;
  twin->raycastTarget = false;
  twin->text = Formatted(shown_);
  twin->object().SetActive(true);
  real->SetEnabled(false);
  counting_ = true;
}

void CountUpText::Finish() {
  counting_ = false;
  shown_ = target_;
  if (pk::Text* real = object().GetComponent<pk::Text>()) real->SetEnabled(true);
  if (pk::Text* twin = twin_.Get()) twin->object().SetActive(false);
}

// Unscaled: the level-up's coins count while its dialog pauses the room.
void CountUpText::Update(const pk::Time& time) {
  if (!counting_) return;
  elapsed_ += time.unscaledDeltaTime;
  const float k = std::min(1.0f, elapsed_ / kSeconds);
  if (k >= 1) {
    Finish();
    return;
  }
  const float eased = 1 - (1 - k) * (1 - k) * (1 - k);
  const double value = static_cast<double>(from_) + (static_cast<double>(target_) - static_cast<double>(from_)) * eased;
  const int64_t step = static_cast<int64_t>(std::llround(value));
  // Only a new digit rewrites the twin: a text is laid out again only when it changes.
  if (step != shown_) {
    shown_ = step;
    if (pk::Text* twin = twin_.Get()) twin->text = Formatted(step);
  }
}

// A pill hidden mid-count comes back at its value, not stuck half-way.
void CountUpText::OnDisable() {
  if (counting_) Finish();
}

void CountUpText::Dump(nlohmann::json& out) const {
  out["target"] = target_;
  out["shown"] = shown_;
  out["counting"] = counting_;
}

}  // namespace pufkin
