#pragma once
// The snake game (game page 3): Brumka runs across a small field all the time; a finger held on
// the right half of the screen turns him right, on the left half left; an edge turns him away by
// a quarter turn. Each lollipop he touches pays 5 coins, 2 level points and 30 s of fun, with a
// floating "+5". No end: it runs until the player leaves the page.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/world.h"
#include "engine/render/sprite_renderer.h"

namespace pk {
class RigidBody2D;
class TextMesh;
}  // namespace pk

namespace pufkin {

class BearSnake final : public pk::Component {
 public:
  static constexpr float kFieldHalf = 2.4f;    // beyond this he is put back in the middle
  static constexpr float kSpawnHalf = 2.2f;    // lollipops appear within this
  static constexpr int kCoins = 5;
  static constexpr float kLevelPoints = 2;
  static constexpr int kSmileSeconds = 30;
  static constexpr float kSteerPause = 0.3f;  // after an edge turn

  // --- designer-set
  pk::Template coinPrefab;     // with a CoinPlus
  pk::Template spinnerPrefab;  // with a Spinner
  pk::AudioClipPtr whip;
  std::vector<pk::AudioClipPtr> clips;  // remarks; element 0 is never said
  float speed = 1.6f;
  float rotatePower = 3.0f;  // degrees per frame while a finger is held

  // Heading in degrees, 0..360: 0 up, 90 left, 180 down, 270 right.
  float Heading() const;
  // The quarter turn an edge gives at this heading: +90 (left) or -90 (right).
  static float EdgeTurn(std::string_view borderTag, float heading);
  void Allow();
  bool allow() const { return allow_; }
  int collected() const { return collected_; }

  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;
  void Start() override;
  void Update(const pk::Time& t) override;
  void OnTriggerEnter(const pk::ContactEvent& e) override;

 private:
  void Collect(pk::Object& spinner);
  pk::Handle<pk::RigidBody2D> body_;
  float timer_ = 0;
  float nextTimer_ = 0;
  bool allow_ = true;
  int collected_ = 0;
};

// A lollipop: takes one of its pictures and spins.
class Spinner final : public pk::Component {
 public:
  std::vector<pk::Sprite> sprites;
  static constexpr float kTurnPerSecond = 500;
  void Destr();
  bool taken() const { return taken_; }

 protected:
  void Start() override;
  void Update(const pk::Time& t) override;

 private:
  bool taken_ = false;
};

// The floating coin sign: rises one unit a second and fades out in about a second.
class CoinPlus final : public pk::Component {
 public:
  pk::Handle<pk::TextMesh> txt, txtShadow;
  pk::Handle<pk::SpriteRenderer> sprite1, sprite2;
  void Init(const std::string& count);
  float alpha() const { return a_; }

 protected:
  void Update(const pk::Time& t) override;

 private:
  float a_ = 1;
};

// Brumka's tail of fading dots on the field, so his path reads like a snake's.
class SnakeTrail final : public pk::Component {
 public:
  pk::Handle<pk::Object> head;
  pk::Sprite dot;
  pk::Color color = pk::Color::Hex(0xD9A066);
  float every = 0.07f;   // seconds between two dots
  float lasts = 0.55f;   // seconds a dot takes to fade

  void Dump(nlohmann::json& out) const override;

 protected:
  void Update(const pk::Time& t) override;
  void OnDisable() override;

 private:
  // The dots made so far: one that has faded hides and is put down again, so the trail makes
  // its few dots once and then nothing while the snake runs.
  struct Dot {
    pk::Handle<pk::Object> object;
    float age = 0;
  };
  pk::Object* NextDot();
  std::vector<Dot> dots_;
  float timer_ = 0;
};

// Keeps a picture upright while its parent turns (Brumka's face on his turning head).
class KeepUpright final : public pk::Component {
 protected:
  void Update(const pk::Time&) override;
};

}  // namespace pufkin
