#pragma once
// The room's window follows the player's own clock: a peach morning, a blue day, a violet
// evening and a starry night with the moon, and the floor lamp glows once it is dark. The room's
// light shifts with it. Nothing here runs more than once a second except the stars' twinkle.
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

namespace pk {
class Object;
class SpriteRenderer;
}  // namespace pk

namespace pufkin {

enum class TimeOfDay { Morning = 0, Day = 1, Evening = 2, Night = 3 };
inline constexpr int kTimesOfDay = 4;
std::string_view ToString(TimeOfDay t);

// What one time of day looks like; filled in by the scene code.
struct WindowLook {
  pk::TexturePtr sky;
  pk::Color sun = pk::Color::White();  // the sun's (or the moon's) colour
  pk::Vec3 sunAt;                      // in the window's space
  pk::Color clouds = pk::Color::White();
  pk::Color windowGlow = pk::Color::White();  // the light falling in
  pk::Color lampGlow = pk::Color::White();
  pk::Color lampEmission = pk::Color::Black();
  pk::Color light = pk::Color::White();    // the room's key light
  pk::Color ambient = pk::Color::White();  // and its fill
  pk::Color wallDusk{0, 0, 0, 0};            // a veil over the painted walls; clear: none
};

class RoomWindow final : public pk::Component {
 public:
  static inline pk::Handle<RoomWindow> Instance;

  // --- set by the scene code
  std::array<WindowLook, kTimesOfDay> looks{};
  pk::MaterialPtr skyMaterial, sunMaterial, cloudMaterial, lampShade;
  pk::Handle<pk::Object> sun, moon, clouds, stars;  // stars: a parent of small star objects
  pk::Handle<pk::SpriteRenderer> windowGlow, lampGlow;
  pk::Handle<pk::SpriteRenderer> wallDusk;
  std::vector<pk::MaterialPtr> starMaterials;  // one per cluster of stars
  pk::Color starColor = pk::Color::White();
  int starCount = 0;
  pk::Handle<pk::Object> lampNightGlow;  // the warm pool of light, at night only, in both qualities

  // Hours of the local clock, [start, end): night runs over midnight.
  static constexpr float kMorningFrom = 5, kDayFrom = 10, kEveningFrom = 17, kNightFrom = 21;
  static TimeOfDay OfHour(float hour);
  // The local hour (0 to 24) of a Unix time, in the player's time zone.
  static float LocalHour(int64_t unixSeconds);

  // Scripts and tests pin the hour (0 to 24); nullopt follows the clock again. Applied at once.
  void SetHour(std::optional<float> hour);
  float hour() const { return hour_; }
  TimeOfDay timeOfDay() const { return shown_; }

  std::string TypeName() const override { return "RoomWindow"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void Start() override;
  void Update(const pk::Time& time) override;

 private:
  void Refresh();
  void Show(TimeOfDay t);

  std::optional<float> pinned_;
  float hour_ = 12;
  float sinceCheck_ = 0;
  TimeOfDay shown_ = TimeOfDay::Day;
  bool applied_ = false;
};

}  // namespace pufkin
