#pragma once
// The throw-and-catch game: Pufkin sings with a microphone in the middle of three lanes while
// things are thrown at him from a random lane, arcing across to the opposite one. Swipes move
// him a lane; a coin caught is 20 coins, anything else that hits him ends the game.
#include <array>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/ui/text.h"
#include "game/character/pufkin_animation.h"

namespace pufkin {

class SwipeManager final : public pk::Component {
 public:
  // --- designer-set
  float swipeThreshold = 50;  // screen pixels
  float timeThreshold = 0.3f; // seconds
  std::vector<std::function<void()>> OnSwipeLeft, OnSwipeRight, OnSwipeUp, OnSwipeDown;

  // The gesture rule: a press at `start` at time t0 released at `end` at t1.
  void Press(pk::Vec2 at, double now);
  void Release(pk::Vec2 at, double now);

  std::string TypeName() const override { return "SwipeManager"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Update(const pk::Time&) override;

 private:
  void CheckSwipe();
  pk::Vec2 fingerUp_, fingerDown_;
  double fingerDownTime_ = 0, fingerUpTime_ = 0;
  int swipes_ = 0;
};

class Game1Controller final : public pk::Component {
 public:
  static constexpr int kCoinValue = 20;
  static inline int gamesCount = 0;  // starts since the app was launched

  // --- designer-set
  pk::Handle<SwipeManager> swipeManager;
  pk::Handle<pk::Text> coinsText;
  std::vector<pk::Template> prefabs;
  pk::Handle<pk::Object> spawnerObject;
  std::array<float, 3> xPositions{-2, 0, 2};
  std::array<float, 3> xForces{200, 0, -200};
  float forceY = 520, forceZ = 320;
  float delay = 1.6f;
  pk::AudioClipPtr whipSound;
  pk::Handle<pk::Object> micro;  // the microphone prop in his hand

  static inline pk::Handle<Game1Controller> Instance;

  void Move(int direction);
  void AddCoin();
  void GameOver();
  void _GoToMenu_();
  void ShootObject();

  int coins() const { return coins_; }
  int currentState() const { return currentState_; }
  bool isGameOver() const { return isGameOver_; }
  pk::Object* pufkin() const { return pufkinTransform_.Get(); }

  std::string TypeName() const override { return "Game1Controller"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void Start() override;
  void Update(const pk::Time& time) override;

 private:
  void OpenGameOverWindow();
  pk::Handle<pk::Object> pufkinTransform_;
  pk::Handle<PufkinAnimation> pufkinAnimation_;
  pk::Vec3 startPosition_;
  int currentState_ = 0;
  int coins_ = 0;
  float timer_ = 0;
  bool isGameOver_ = false;
  int thrown_ = 0;
};

class Projectile final : public pk::Component {
 public:
  // --- designer-set
  pk::MaterialPtr newPufkinMaterial;
  pk::AudioClipPtr sound;
  bool isMoney = false;

  std::string TypeName() const override { return "Projectile"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void OnTriggerEnter(const pk::ContactEvent& e) override;
  void OnCollisionEnter(const pk::ContactEvent& e) override { OnTriggerEnter(e); }

 private:
  bool done_ = false;
};

// A 3D button of the music player: next (dir 1) or previous (dir -1) song.
class PlayerButton final : public pk::Component {
 public:
  int dir = 1;
  pk::Handle<pk::Object> tip;

  std::string TypeName() const override { return "PlayerButton"; }

 protected:
  void OnPointerDown(const pk::PointerEvent&) override;
  void OnPointerUp(const pk::PointerEvent&) override;

 private:
  bool pressed_ = false;
};

}  // namespace pufkin
