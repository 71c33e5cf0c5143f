/*
 * Drives five small scene components that share no state with one another; each works on its own
 * object, except BG_Helper, which writes to the main camera. Bar and Tip record their starting
 * place in Start and use it as a fixed reference later. Timers, Tip and RotateAnim advance every
 * frame.
 */
#include "game/ui/screen_decor.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/rect_transform.h"

namespace pufkin {

void Timers::Awake() {
  if (!Instance) Instance = this;
}

void Timers::Update(const pk::Time& time) { adsTimer -= time.deltaTime; }

std::string Timers::TimerText(float seconds) {
  // Both casts drop the fraction: 125.7 seconds gives 2 minutes and 5 seconds, so the text is
  // "02:05".
  const int minutes = static_cast<int>(seconds / 60);
  const int secs = static_cast<int>(std::fmod(seconds, 60.0f));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, secs);
  return buf;
}

std::string Timers::TimerText() const { return TimerText(adsTimer); }

void Timers::Dump(nlohmann::json& out) const {
  out["adsTimer"] = adsTimer;
  out["TimerText"] = TimerText();
}

void Bar::Start() {
  if (auto* r = object().GetComponent<pk::RectTransform>()) {
    anMin = r->anchorMin;
    anMax = r->anchorMax;
    pos = r->anchoredPosition;
  }
}

void Bar::ResetPosition() {
  if (auto* r = object().GetComponent<pk::RectTransform>()) {
    r->anchorMin = anMin;
    r->anchorMax = anMax;
    r->anchoredPosition = pos;
  }
}

void Tip::Start() { startY = object().localPosition.y; }

void Tip::Update(const pk::Time& time) {
  pk::Vec3 p = object().localPosition;
  // Computed from startY rather than added to the current y, so the bob cannot drift and stays
  // within 0.02 of the start.
  p.y = startY + 0.02f * std::sin(2 * time.time);
  object().localPosition = p;
}

void BG_Helper::OnEnable() {
  // Our scenes have no sky box: the sky is the main camera's clear colour.
  if (!skyboxMaterial) return;
  if (pk::Object* cam = world().FindWithTag("MainCamera"))
    if (auto* c = cam->GetComponent<pk::Camera>()) c->backgroundColor = skyboxMaterial->GetColor("_Color");
}

void RotateAnim::Update(const pk::Time& time) {
  object().localRotation = object().localRotation * pk::Quat::AngleAxis(speed * time.deltaTime, {0, 0, 1});
}

}  // namespace pufkin
