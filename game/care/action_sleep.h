#pragma once
// Sleep: a bedtime line, the music muted for the whole action, and a light switch. With the light
// off a shadow covers the room, a sleeping figure replaces Pufkin, a night tune plays and every
// half second notes float up while the Sleep need and the level points grow.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/world.h"
#include "engine/render/texture.h"

namespace pk {
class AudioSource;
class Object;
class SpriteRenderer;
}  // namespace pk

namespace pufkin {

class ActionSleep final : public pk::Component {
 public:
  // --- designer-set
  pk::Handle<pk::Object> bearZzzPos;  // where the character holder goes when Pufkin wakes
  pk::Template notePrefab;            // one floating note (SpriteRenderer + Note)
  std::vector<pk::TexturePtr> sprites;
  pk::TexturePtr spriteOn, spriteOff;  // the switch while asleep / awake
  pk::Handle<pk::SpriteRenderer> turnButton;
  std::vector<pk::AudioClipPtr> moment, moment18;
  pk::Handle<pk::AudioSource> nightMusic;
  pk::Handle<pk::Object> shadow;
  pk::Handle<pk::Object> brumkaSleep;
  // The notes' spawn area is drawn as the rules say and then scaled by this, to fit the view.
  float noteSpread = 1;

  static constexpr float kTickSeconds = 0.5f;
  static constexpr int kPointsPerTick = 70;
  static constexpr float kNoPointsFrom = 99;
  static constexpr float kNoteLife = 2;
  // As many notes as are ever in the air at once, made when the action first opens.
  static constexpr int kNotesReady = static_cast<int>(kNoteLife / kTickSeconds) + 1;

  void _Turn_();
  bool isSleep() const { return isSleep_; }
  float timer() const { return timer_; }
  // The sleep ticks of one frame; public for the tests of its rules.
  void Tick(float deltaTime);

  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update(const pk::Time& time) override { Tick(time.deltaTime); }

 private:
  void Wake();
  pk::Object* NextNote();
  pk::Object* MakeNote();
  float timer_ = 0;
  bool isSleep_ = false;
  int ticks_ = 0;
  // The notes: made when the action first opens, one that has floated away hides and is sent
  // again, so a sleep makes none.
  std::vector<pk::Handle<pk::Object>> notes_;
};

// The light switch: a tap toggles sleep; while not marked active, it pulses.
class LightSwitcher final : public pk::Component {
 public:
  pk::Handle<ActionSleep> action;  // found in the scene when empty
  pk::AudioClipPtr clickSound;     // the switch's click; the shared click when empty
  bool isActive() const { return isActive_; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void OnPointerTap(const pk::PointerEvent&) override;
  void FixedUpdate(const pk::Time&) override;

 private:
  pk::Handle<pk::SpriteRenderer> outline_;
  bool isActive_ = false;
  float time_ = 0;
};

// A note that rises and fades.
class Note final : public pk::Component {
 public:
  float speed = 1;
  float alpha() const { return a_; }
  // Kept by its maker for another flight: after `life` seconds it hides instead of going.
  void Keep(float life);
  // Another flight from the start, at full strength.
  void Restart();
  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const pk::Time& time) override;

 private:
  float a_ = 1;
  float age_ = 0;
  float life_ = 0;  // 0: not kept
};

}  // namespace pufkin
