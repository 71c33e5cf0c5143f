/*
 * Runs the room's small behaviours: a touch mode with a flash, the flash's fade, picking one
 * object out of a list, handing out a material, and fish crossing on a timer. The fish form a
 * pool. The spawner's routine sends one out, the fish moves itself until it is past the edge and
 * then hands itself back, and it waits under a child object until the next send reuses it. Both
 * sides share swimming_, which must be false while a fish waits, since its movement and its taps
 * depend on it.
 */
#include "game/care/room_extras.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/render/sprite_renderer.h"
#include "game/character/bear_controller.h"
#include "game/character/touch_zone.h"
#include "game/sound/sound_manager.h"

namespace pufkin {

// --- ActionFap

void ActionFap::OnEnable() {
  if (pk::Object* b = button.Get()) b->SetActive(false);
  if (pk::Object* z = TouchZones.Get()) z->SetActive(true);
  if (BearController* bear = BearController::Instance.Get()) {
    bear->object().localPosition = kHolderPosition;
    bear->object().localScale = pk::Vec3::One();
  }
}

void ActionFap::Awake() {
  // A little sparkle where a zone is touched while this action is on.
  TouchZone::touched.Subscribe(this, [this](TouchZoneType) {
    // The subscription made in Awake outlives a disable, so this check keeps touches outside the
    // action from flashing.
    if (isActiveAndEnabled()) Sparkle();
  });
}

void ActionFap::OnDisable() {
  pk::Object* b = button.Get();
  pk::Object* z = TouchZones.Get();
  // The two are switched back as a pair: if either handle is empty, neither object changes.
  if (b && z) {
    b->SetActive(true);
    z->SetActive(false);
  }
}

void ActionFap::Sparkle() {
  if (!flashPrefab) return;
  pk::Camera* cam = pk::Camera::Main(world());
  if (!cam) return;
  pk::Ray ray = cam->ScreenPointToRay(world().input().pointerPosition());
  // A ray running parallel to the sparkle plane never meets it, and the division below would blow
  // up.
  if (std::fabs(ray.direction.z) < 1e-6f) return;
  pk::Object* flash = world().Instantiate("Flash", flashPrefab, &object());
  // Distance along the ray to the plane z = -2.5: from z = -10 with direction z of 1 it is 7.5.
  flash->SetPosition(ray.At((kSparkleZ - ray.origin.z) / ray.direction.z));
}

// --- Flashlight

void Flashlight::Start() {
  rend_ = object().GetComponent<pk::SpriteRenderer>();
  world().Destroy(&object(), 3);
}

void Flashlight::Dump(nlohmann::json& out) const { out["a"] = a_; }

void Flashlight::Update(const pk::Time& time) {
  a_ -= time.deltaTime;
  // a_ keeps falling below 0 until the object goes, so only the drawn alpha is clamped; Dump and
  // alpha() report the raw value.
  if (pk::SpriteRenderer* r = rend_.Get()) r->color = pk::Color(1, 1, 1, std::max(0.0f, a_));
}

// --- ActionSelector

void ActionSelector::SelectAction(int actionToSelct) {
  // An index outside the list, such as -1, matches nothing and so switches every listed object
  // off.
  for (size_t i = 0; i < actionObjecs.size(); ++i)
    if (pk::Object* o = actionObjecs[i].Get()) o->SetActive(static_cast<int>(i) == actionToSelct);
}

// --- ColorSelector

void ColorSelector::OnEnable() {
  for (const auto& h : objects)
    if (pk::Object* o = h.Get())
      if (auto* sr = o->GetComponent<pk::SpriteRenderer>()) sr->material = material;
}

// --- Fish

void Fish::Start() {
  if (swimming_) Launch();  // not one made to wait
}

void Fish::Launch() {
  // Taken at the first launch only, with 0 meaning not taken yet. The scale is overwritten with a
  // signed value below, so reading it again would let one crossing's facing leak into the next.
  if (width_ == 0) width_ = object().localScale.x;
  dir_ = object().position().x > 0 ? -1.0f : 1.0f;
  // With a width of 0.5, a fish at x = 4.5 gets direction -1 and scale 0.5; one at -4.5 gets
  // direction 1 and scale -0.5, mirrored.
  object().localScale.x = -(width_ * dir_);
  swimming_ = true;
}

void Fish::Update(const pk::Time& time) {
  if (!swimming_) return;
  if (std::fabs(object().position().x) > kLeaveAt) {
    if (FishSpawner* spawner = spawner_.Get()) {
      spawner->TakeBack(*this);
      // The fish is parked by now, so the step below must not move it.
      return;
    }
    world().Destroy(&object());
  }
  pk::Vec3 p = object().position();
  p.x += dir_ * speed * time.deltaTime;
  object().SetPosition(p);
}

void Fish::OnPointerTap(const pk::PointerEvent&) {
  if (!swimming_) return;
  ChangeDir();
  if (SoundManager* s = SoundManager::Instance.Get()) s->PlayClip(splash, 1, 1);
}

void Fish::ChangeDir() {
  dir_ = -dir_;
  object().localScale.x = -object().localScale.x;
}

void Fish::Dump(nlohmann::json& out) const {
  out["dir"] = dir_;
  out["speed"] = speed;
  out["x"] = object().position().x;
  out["swimming"] = swimming_;
}

// --- FishSpawner

void FishSpawner::Start() {
  // All made under the spawner first, so that its list of children has room for every one of
  // them swimming at once and sending one out later never grows it.
  std::vector<Fish*> made;
  for (int i = 0; i < keepReady && fishPrefab; ++i)
    if (Fish* f = world().Instantiate("Fish", fishPrefab, &object())->GetComponent<Fish>()) made.push_back(f);
  for (Fish* f : made) TakeBack(*f);
  StartRoutine(Spawn());
}

pk::Object* FishSpawner::SpawnOne() {
  if (!fishPrefab) return nullptr;
  float y = world().random().Range(minY, maxY);
  // Side and depth are drawn separately, so each side can come with either depth.
  float x = world().random().Range(-1000, 1000) >= 0 ? X : -X;
  float z = world().random().Range(-1000, 1000) >= 0 ? zBack : zFor;
  // One that has swum out goes again before a new one is made.
  pk::Object* away = away_.Get();
  pk::Object* fish = away && !away->children().empty() ? away->children().front() : nullptr;
  Fish* again = fish ? fish->GetComponent<Fish>() : nullptr;
  if (again) {
    // Leaving the waiting parent also takes the fish off the list that the next call picks from.
    fish->SetParent(&object());
  } else {
    fish = world().Instantiate("Fish", fishPrefab, &object());
  }
  fish->SetPosition({x, y, z});
  fish->localRotation = pk::Quat::Identity();
  auto* sr = fish->GetComponent<pk::SpriteRenderer>();
  // The draw is used directly as an index, so it relies on the integer Range leaving out its upper
  // bound. With no sprites the fish keeps the picture it has.
  if (sr && !sprites.empty())
    sr->sprite.texture = sprites[static_cast<size_t>(world().random().Range(0, static_cast<int>(sprites.size())))];
  if (sr) sr->SetEnabled(true);
  if (Fish* f = again ? again : fish->GetComponent<Fish>()) {
    f->spawner_ = this;
    // A new fish launches from its own Start; a reused one is launched here, after it has been
    // placed, because Launch reads the side from its position.
    if (again) f->Launch();
  }
  ++spawned_;
  return fish;
}

void FishSpawner::TakeBack(Fish& fish) {
  pk::Object* away = away_.Get();
  if (!away) {
    away = world().CreateObject("Away", &object());
    away_ = away;
  }
  fish.swimming_ = false;
  // Out of sight and out of reach of a tap (one made to wait stands where it was made).
  pk::Vec3 p = fish.object().position();
  if (std::fabs(p.x) <= Fish::kLeaveAt) fish.object().SetPosition({2 * Fish::kLeaveAt, p.y, p.z});
  if (auto* sr = fish.object().GetComponent<pk::SpriteRenderer>()) sr->SetEnabled(false);
  fish.object().SetParent(away);
}

pk::Routine FishSpawner::Spawn() {
  for (;;) {
    SpawnOne();
    delay_ = static_cast<float>(world().random().Range(1000, 4000)) / 1000.0f;
    co_await pk::WaitSeconds{delay_};
  }
}

void FishSpawner::Dump(nlohmann::json& out) const {
  out["delay"] = delay_;
  out["spawned"] = spawned_;
  const pk::Object* away = away_.Get();
  out["away"] = away ? away->children().size() : 0;
}

}  // namespace pufkin
