/*
 * Dresses the window and the room's light for the time of day. Refresh takes the pinned hour or
 * the local clock, turns it into a part of the day and calls Show only when that part changes;
 * Start, SetHour and a once-a-second check in Update all go through it. Show pushes the matching
 * look into materials, objects, glows and the renderer, and at night Update also makes the stars
 * twinkle.
 */
#include "game/room/room_window.h"

#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite_renderer.h"

namespace pufkin {

namespace {
constexpr float kCheckEverySeconds = 1;
}  // namespace

std::string_view ToString(TimeOfDay t) {
  switch (t) {
    case TimeOfDay::Morning: return "morning";
    case TimeOfDay::Day: return "day";
    case TimeOfDay::Evening: return "evening";
    case TimeOfDay::Night: return "night";
  }
  return "day";
}

TimeOfDay RoomWindow::OfHour(float hour) {
  // fmod keeps the sign: 25 becomes 1, while -1 stays -1 and the next line makes it 23.
  hour = std::fmod(hour, 24.0f);
  if (hour < 0) hour += 24;
  if (hour >= kMorningFrom && hour < kDayFrom) return TimeOfDay::Morning;
  if (hour >= kDayFrom && hour < kEveningFrom) return TimeOfDay::Day;
  if (hour >= kEveningFrom && hour < kNightFrom) return TimeOfDay::Evening;
  return TimeOfDay::Night;
}

float RoomWindow::LocalHour(int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return 12;
  // Half past six in the evening gives 18.5, so the limits in OfHour may fall within an hour.
  return static_cast<float>(local.tm_hour) + static_cast<float>(local.tm_min) / 60.0f +
         static_cast<float>(local.tm_sec) / 3600.0f;
}

// An empty value drops the pin and returns to the clock at once.
void RoomWindow::SetHour(std::optional<float> hour) {
  pinned_ = hour;
  Refresh();
}

void RoomWindow::Awake() { Instance = this; }

void RoomWindow::Start() { Refresh(); }

void RoomWindow::Update(const pk::Time& time) {
  sinceCheck_ += time.unscaledDeltaTime;
  if (sinceCheck_ >= kCheckEverySeconds) Refresh();
  if (shown_ != TimeOfDay::Night) return;
  // Each cluster at its own pace and phase, so the sky never pulses as one.
  float i = 0;
  for (const pk::MaterialPtr& m : starMaterials) {
    // The factor swings between 0.24 and 1, so stars dim without going out or passing starColor.
    const float k = 0.62f + 0.38f * std::sin(time.unscaledTime * (1.7f + 0.6f * i) + i * 2.4f);
    m->SetColor(pk::Color(starColor.r * k, starColor.g * k, starColor.b * k, starColor.a));
    i += 1;
  }
}

void RoomWindow::Refresh() {
  sinceCheck_ = 0;
  hour_ = pinned_ ? *pinned_ : LocalHour(world().clock().NowUnixSeconds());
  const TimeOfDay t = OfHour(hour_);
  // applied_ lets the very first call through even when the part of day equals the starting value
  // of shown_.
  if (applied_ && t == shown_) return;
  Show(t);
}

void RoomWindow::Show(TimeOfDay t) {
  shown_ = t;
  applied_ = true;
  // Indexed by the enum's value, so the looks must stay in the order of TimeOfDay.
  const WindowLook& look = looks[static_cast<size_t>(t)];
  const bool night = t == TimeOfDay::Night;
  if (skyMaterial && look.sky) skyMaterial->SetMainTexture(look.sky);
  if (sunMaterial) sunMaterial->SetColor(look.sun);
  if (cloudMaterial) cloudMaterial->SetColor(look.clouds);
  if (lampShade) lampShade->SetColor("_EmissionColor", look.lampEmission);
  if (pk::Object* s = sun.Get()) {
    s->SetActive(!night);
    s->localPosition = look.sunAt;
  }
  if (pk::Object* m = moon.Get()) m->SetActive(night);
  if (pk::Object* c = clouds.Get()) c->SetActive(!night);
  if (pk::Object* s = stars.Get()) s->SetActive(night);
  if (pk::Object* g = lampNightGlow.Get()) g->SetActive(night);
  if (pk::SpriteRenderer* g = windowGlow.Get()) g->color = look.windowGlow;
  if (pk::SpriteRenderer* g = lampGlow.Get()) g->color = look.lampGlow;
  if (pk::SpriteRenderer* d = wallDusk.Get()) {
    d->color = look.wallDusk;
    // A fully transparent dusk layer is switched off instead of being left active.
    d->object().SetActive(look.wallDusk.a > 0);
  }
  if (auto* renderer = world().GetService<pk::Renderer>()) {
    renderer->lightColor = look.light;
    renderer->ambientColor = look.ambient;
  }
}

void RoomWindow::Dump(nlohmann::json& out) const {
  out["timeOfDay"] = std::string(ToString(shown_));
  out["hour"] = hour_;
  out["hourPinned"] = pinned_.has_value();
  pk::Object* s = stars.Get();
  out["starsShown"] = s && s->activeInHierarchy() ? starCount : 0;
  pk::Object* g = lampNightGlow.Get();
  out["lampGlows"] = g && g->activeInHierarchy();
}

}  // namespace pufkin
