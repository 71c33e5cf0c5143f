#include "game/ui/need_hint.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_layout.h"

namespace pufkin {

void NeedHint::Update(const pk::Time& time) {
  int lowest = -1;
  float lowestFill = threshold;
  for (size_t i = 0; i < kNeeds; ++i) {
    const pk::Image* fill = fills[i].Get();
    const pk::Object* button = buttons[i].Get();
    // A hidden button (a care action, another screen) gets no arrow.
    if (!fill || !arrows[i].Get() || !button || !button->activeInHierarchy()) continue;
    if (fill->fillAmount < lowestFill) {
      lowestFill = fill->fillAmount;
      lowest = static_cast<int>(i);
    }
  }
  if (lowest != shown_) {
    for (size_t i = 0; i < kNeeds; ++i)
      if (pk::Object* arrow = arrows[i].Get()) arrow->SetActive(static_cast<int>(i) == lowest);
    shown_ = lowest;
    phase_ = 0;
  }
  if (shown_ < 0) return;
  pk::Object* arrow = arrows[static_cast<size_t>(shown_)].Get();
  pk::Object* button = buttons[static_cast<size_t>(shown_)].Get();
  auto* rect = arrow ? arrow->GetComponent<pk::RectTransform>() : nullptr;
  pk::UiNode at, overlay;
  if (!rect || !button || !arrow->parent() || !pk::ui::NodeOf(world(), *button, at) ||
      !pk::ui::NodeOf(world(), *arrow->parent(), overlay) || overlay.PixelScale() <= 0)
    return;
  // Just above the button's top edge, bobbing toward it about once a second (unscaled time, so
  // it also moves while the game is paused).
  phase_ = std::fmod(phase_ + time.unscaledDeltaTime * 2 * 3.14159265f * 1.2f, 2 * 3.14159265f);
  const pk::Rect area = overlay.ScreenRect();
  const pk::Rect b = at.ScreenRect();
  const float scale = overlay.PixelScale();
  const float bob = 8 * std::fabs(std::sin(phase_));
  rect->anchorMin = rect->anchorMax = {0, 0};
  rect->pivot = {0.5f, 0};  // its tip, the bottom middle, is what points at the button
  rect->anchoredPosition = {(b.x + b.w * 0.5f - area.x) / scale, (b.y + b.h - area.y) / scale + 4 + bob};
}

void NeedHint::Dump(nlohmann::json& out) const { out["shownNeed"] = shown_; }

}  // namespace pufkin
