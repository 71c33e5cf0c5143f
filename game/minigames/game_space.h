#pragma once
// The space game (game page 2): Brumka's saucer in three lanes, space things falling down the
// lanes ever faster, two arrows to change lane, a blast on a crash; the score is the whole
// seconds survived and the game-over screen pays half of it.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/prefab_pool.h"
#include "engine/core/world.h"

namespace pk {
class MeshRenderer;
class Object;
class Text;
}  // namespace pk

namespace pufkin {

class CosmoObject;

class GameSpace final : public pk::Component {
 public:
  static constexpr float kLaneX = 1.8f;
  static constexpr float kStartSpeed = 80;
  static constexpr float kStartObjectSpeed = 4;
  static constexpr float kBottomY = -39;  // falling things go below this

  // --- designer-set
  pk::Handle<pk::MeshRenderer> texture;  // the scrolling background
  std::vector<pk::Prefab> itemsPrefabs;  // each builds an object with a CosmoObject
  pk::Handle<pk::Object> startPos;
  pk::Handle<pk::Text> scoreText;
  pk::Handle<pk::Object> brumkaObject;
  float speed = kStartSpeed;
  float objectSpeed = kStartObjectSpeed;
  float deltaTime = 1;
  int score = 0;
  // Things of each prefab built when the game first opens, waiting to fall: as many as fall at
  // once, so a game in play builds none.
  int keepReady = 4;
  pk::AudioClipPtr crashClip;  // the blast
  pk::AudioClipPtr bonusClip;  // a star passing through the saucer

  void GameOver();
  void Restart();
  // The next spawn decision, with the draws it takes (exposed for the odds' test).
  void SpawnDecision();
  void Spawn(int lane);
  // A thing that has fallen past the bottom, or is cleared away, waits (inactive, under the game)
  // to fall again for the prefab that built it: a running game makes nothing new.
  void PutAway(CosmoObject& item);
  size_t waiting() const { return waiting_.waiting(); }

  bool isGameOver() const { return isGameOver_; }
  float elapsed() const { return time_; }
  float sinceSpawn() const { return time2_; }

  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update(const pk::Time& t) override;

 private:
  void OpenGameOverWindow();
  void ClearFalling();  // every falling thing put away
  pk::Object* Build(const pk::Prefab& make);
  void MakeReady();
  pk::PrefabPool waiting_;
  float time_ = 0;
  float time2_ = 0;
  bool isGameOver_ = false;
};

// Brumka's saucer. Lane -1 left, 0 middle, 1 right; it glides to its lane's x.
class Game3Player final : public pk::Component {
 public:
  pk::Handle<GameSpace> gameSpace;
  pk::Template crashEffect;
  static constexpr float kGlideSeconds = 0.08f;  // time constant of the glide to the lane

  void Turn(int dir);
  int currentState() const { return currentState_; }
  int bonusScore() const { return score_; }
  // Back to the middle lane, at once (a restart).
  void ResetLane();

  void Dump(nlohmann::json& out) const override;

 protected:
  void Update(const pk::Time& t) override;
  void OnTriggerEnter(const pk::ContactEvent& e) override;

 private:
  int currentState_ = 0;
  int score_ = 0;
};

class CosmoObject final : public pk::Component {
 public:
  bool isCool = false;
  int score = 0;
  int speed = 0;
  float spin = 0;  // degrees per second, for looks
  // The game that dropped it and the prefab it was built from (set by GameSpace::Spawn).
  pk::Handle<GameSpace> game;
  const void* prefab = nullptr;

  void Dump(nlohmann::json& out) const override;

 protected:
  void Update(const pk::Time& t) override;
};

// An arrow under the game: a press moves the saucer one lane (the keyboard's arrow too).
class ButtonMove final : public pk::Component {
 public:
  int dir = 1;
  pk::AudioClipPtr clip;

  void Press();

 protected:
  void OnPointerDown(const pk::PointerEvent&) override { Press(); }
  void Update(const pk::Time&) override;
};

}  // namespace pufkin
