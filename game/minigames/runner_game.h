#pragma once
// The runner: Pufkin runs on the spot at the left while obstacles and coins fly at him from the
// right, spinning. A tap on the right half jumps, holding the left half slides (his hit shape is
// half as tall while he slides); a coin is 20 coins, the first obstacle ends the game.
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/prefab_pool.h"
#include "engine/core/world.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/text.h"
#include "game/character/creator.h"

namespace pufkin {

class Game2_Object;
class RunnerDecor;

class Game2Controller final : public pk::Component {
 public:
  static inline pk::Handle<Game2Controller> Instance;

  static constexpr int kCoinValue = 20;
  static constexpr float kGroundHeight = -3.85f;  // his root is below this while on the ground
  static constexpr pk::Vec3 kGravity{0, -50, 0};

  // --- designer-set
  pk::Handle<Creator> creator;
  float force = 2900;
  pk::Handle<pk::MeshRenderer> pic1, pic2, pic3, pic4;  // scrolled by their "_Timera"
  std::vector<pk::Template> spawnObjects;
  // Flowers and stones passing behind: one past the screen waits to pass again for its prefab.
  std::vector<pk::Prefab> decorObjects;
  pk::Handle<pk::Text> coinsText;
  pk::AudioClipPtr jump;

  void Trigger(Game2_Object* obj, bool isMoney);
  // A decoration that has passed waits (inactive) to be sent again.
  void PutAway(RunnerDecor& decor);
  size_t decorWaiting() const { return decorWaiting_.waiting(); }
  void _BackToMenu_();
  void PauseMusic();
  void Jump();
  void SlideStart();
  void SlideEnd();

  int coinsCount() const { return coinsCount_; }
  bool isGameOver() const { return isGameOver_; }
  bool sliding() const { return sliding_; }
  pk::RigidBody* rigid() const { return rigid_.Get(); }
  pk::Animator* animator() const { return animator_.Get(); }

  std::string TypeName() const override { return "Game2Controller"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const pk::Time& time) override;
  void FixedUpdate(const pk::Time& time) override;

 private:
  void Spawn(const std::vector<pk::Template>& from, const char* what);
  void SpawnDecor();
  pk::PrefabPool decorWaiting_;
  void GameOver();
  void OpenGameOverWindow();
  pk::Handle<pk::Animator> animator_;
  pk::Handle<pk::RigidBody> rigid_;
  int coinsCount_ = 0;
  bool isGameOver_ = false;
  bool sliding_ = false;
  float timer_ = 0, randomTimer_ = 2, bgTimer_ = 0, timerDecor_ = 0, timeDecor_ = 0;
  int spawned_ = 0;
  float standHeight_ = 0, standCenter_ = 0;
};

class Game2_Object final : public pk::Component {
 public:
  // --- designer-set
  float minPositionY = -3.4f, maxPosotionY = -3.4f;
  float minSpeed = 8, maxSpeed = 10;
  float minRotationSpeed = -3, maxRotationSpeed = 3;
  pk::AudioClipPtr clip;
  pk::Template explosion;
  bool isMoney = false;

  float speed() const { return speed_; }
  std::string TypeName() const override { return "Game2_Object"; }
  void Dump(nlohmann::json& out) const override;

  static constexpr pk::Vec3 kStart{15, 0, 7};

 protected:
  void Start() override;
  void Update(const pk::Time& time) override;
  void OnTriggerEnter(const pk::ContactEvent& e) override;
  void OnCollisionEnter(const pk::ContactEvent& e) override { OnTriggerEnter(e); }

 private:
  float speed_ = 0, speedRotation_ = 0;
  bool done_ = false;
};

// A background decoration drifting left behind the lane; it goes once it is past the screen.
class RunnerDecor final : public pk::Component {
 public:
  float speed = 4.5f;
  // Where it was built to start, and the game and prefab that sent it (set by Game2Controller).
  pk::Vec3 start;
  const void* prefab = nullptr;
  pk::Handle<Game2Controller> game;
  std::string TypeName() const override { return "RunnerDecor"; }

 protected:
  void Update(const pk::Time& time) override;
};

// Removes whatever enters its trigger zone (tagged "destroyer", at the far left).
class Game2Destroyer final : public pk::Component {
 public:
  std::string TypeName() const override { return "Game2Destroyer"; }

 protected:
  void OnTriggerEnter(const pk::ContactEvent& e) override;
};

}  // namespace pufkin
