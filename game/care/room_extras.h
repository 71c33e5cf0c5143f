#pragma once
// The room's small pieces beside the need-filling actions: the touch action, a fading flash,
// a selector of objects, a material for a set of sprites, and the fish that swim across the room.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

namespace pk {
class Object;
class SpriteRenderer;
}  // namespace pk

namespace pufkin {

// The touch action: Pufkin stands at a fixed place and his body's touch zones are live.
class ActionFap final : public pk::Component {
 public:
  pk::Handle<pk::Object> TouchZones;  // the parent of the body's touch zones
  pk::Handle<pk::Object> button;      // a control hidden during this action
  pk::Template flashPrefab;           // a sparkle where a zone was touched (optional)

  void _ShareButton_() {}
  static constexpr pk::Vec3 kHolderPosition{0, -1, 0};
  static constexpr float kSparkleZ = -2.5f;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Sparkle();
};

// A flash sprite drawn white that fades out within a second and removes itself.
class Flashlight final : public pk::Component {
 public:
  float alpha() const { return a_; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const pk::Time& time) override;

 private:
  pk::Handle<pk::SpriteRenderer> rend_;
  float a_ = 1;
};

class ActionSelector final : public pk::Component {
 public:
  std::vector<pk::Handle<pk::Object>> actionObjecs;
  void SelectAction(int actionToSelct);
};

class ColorSelector final : public pk::Component {
 public:
  pk::MaterialPtr material;
  std::vector<pk::Handle<pk::Object>> objects;

 protected:
  void OnEnable() override;
};

class FishSpawner;

class Fish final : public pk::Component {
 public:
  float speed = 1;
  pk::AudioClipPtr splash;  // played when tapped
  float dir() const { return dir_; }
  void ChangeDir();
  // Swims off from where it stands, away from the nearer side, facing its way.
  void Launch();
  bool swimming() const { return swimming_; }
  static constexpr float kLeaveAt = 5;  // |x| beyond which a fish is gone
  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const pk::Time& time) override;
  void OnPointerTap(const pk::PointerEvent&) override;

 private:
  friend class FishSpawner;
  float dir_ = 1;
  float width_ = 0;        // its scale.x as made, before it turns to swim
  bool swimming_ = true;  // false while it waits under the spawner's "Away"
  pk::Handle<FishSpawner> spawner_;  // takes it back once gone (a fish of its own is destroyed)
};

// Sends a fish across the aquarium every one to four seconds. A fish that has swum out waits
// out of sight under "Away" until it is sent again, so the room makes no objects while it runs.
class FishSpawner final : public pk::Component {
 public:
  pk::Template fishPrefab;  // a SpriteRenderer and a Fish
  std::vector<pk::TexturePtr> sprites;
  float minY = 0, maxY = 1;
  float X = 4.5f;
  float zBack = 2.5f, zFor = 1.5f;
  int keepReady = 0;  // fish made at the start to wait, so the first crossings make none

  // One fish now, by the spawner's rules; returns it.
  pk::Object* SpawnOne();
  float delay() const { return delay_; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;

 private:
  friend class Fish;
  void TakeBack(Fish& fish);
  pk::Routine Spawn();
  float delay_ = 0;
  int spawned_ = 0;
  pk::Handle<pk::Object> away_;
};

}  // namespace pufkin
