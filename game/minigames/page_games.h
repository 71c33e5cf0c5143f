#pragma once
// The two small page games.
//   Page 0, apple aim: a sight sweeps across a target with an apple on it; a press while the
//   sight is on the apple scores, moves the apple and speeds the sweep up; a miss ends the round.
//   Page 1, catch Brumka: Brumka pops out of one of the burrows for a shorter and shorter time; a
//   tap on him in time scores, letting him hide costs one of three lives.
// Both pay one coin per point through the game-over screen.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace pk {
class Object;
class Text;
}  // namespace pk

namespace pufkin {

class GameAppleAim final : public pk::Component {
 public:
  static constexpr float kSweep = 1.3f;         // the sight's half-swing, page units
  static constexpr float kAppleRange = 0.92f;   // the apple's x and y within this
  static constexpr float kHitRadius = 0.3f;     // sight centre within this of the apple's
  static constexpr float kStartRate = 1.6f;     // radians of swing per second at the start
  static constexpr float kSpeedUp = 1.12f;      // per hit

  // --- designer-set
  pk::Handle<pk::Object> sight, apple;
  pk::Handle<pk::Text> scoreText;
  pk::AudioClipPtr hitClip, missClip;

  void Press();
  void Restart();
  bool SightOnApple() const;
  int score() const { return score_; }
  bool over() const { return over_; }
  float SightX() const;

  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update(const pk::Time& t) override;

 private:
  void PlaceApple();
  void OpenGameOverWindow();
  float phase_ = 0;
  float rate_ = kStartRate;
  int score_ = 0;
  bool over_ = false;
};

class GameCatchBrumka final : public pk::Component {
 public:
  static constexpr int kLives = 3;
  static constexpr float kStartShow = 1.5f;   // seconds Brumka stays out at first
  static constexpr float kShortest = 0.45f;
  static constexpr float kFaster = 0.92f;     // each catch
  static constexpr float kPause = 0.45f;      // between two pops

  // --- designer-set
  std::vector<pk::Handle<pk::Object>> burrows;  // each with a Brumka child that pops up
  pk::Handle<pk::Text> scoreText;
  std::vector<pk::Handle<pk::Object>> hearts;
  pk::AudioClipPtr popClip, catchClip, missClip;

  // A tap on burrow i (Brumka caught if he is out there).
  void TapBurrow(int i);
  void Restart();
  int score() const { return score_; }
  int lives() const { return lives_; }
  int shownAt() const { return shownAt_; }

  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update(const pk::Time& t) override;

 private:
  void Pop();
  void Hide(bool caught);
  void OpenGameOverWindow();
  pk::Object* BrumkaIn(int i) const;
  int score_ = 0;
  int lives_ = kLives;
  int shownAt_ = -1;      // the burrow he is out of, -1 while hidden
  float showFor_ = kStartShow;
  float timer_ = 0;       // out: time left; hidden: time to the next pop
  bool over_ = false;
};

// A tappable burrow of the catch game.
class BurrowTap final : public pk::Component {
 public:
  pk::Handle<GameCatchBrumka> game;
  int index = 0;

 protected:
  void OnPointerDown(const pk::PointerEvent&) override;
};

}  // namespace pufkin
