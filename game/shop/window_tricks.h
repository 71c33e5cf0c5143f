#pragma once
// The tricks screen: the tricks Pufkin can learn, each bought once for coins and then performed
// on request (an animation, most with a tune over the paused room music).
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/world.h"
#include "game/ui/gui_window.h"

namespace pk {
class Object;
class Text;
}  // namespace pk

namespace pufkin {

class SuperButton;

struct Trick {
  std::string trickName;  // shown, and the key part of the saved purchase
  std::string animName;   // the animation trigger; empty: none
  std::string voieName;   // not read
  pk::AudioClipPtr music;  // or none
  int32_t price = 0;
};

// Marks the screen's entries (kept for the scene's layout).
class Tricks final : public pk::Component {};

class TrickButton final : public pk::Component {
 public:
  Trick myTrick;
  pk::Handle<pk::Text> trickName, trickName2, priceText;
  pk::Handle<pk::Object> lockedButton;  // the lock with its purchase control
  pk::Handle<SuperButton> btnDoTrick;

  void _Init_();
  void _DoTrick_();
  void BuyTrick();

  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;

 private:
  void UpdateButton();
};

class WindowTricks final : public GUIWindow {
 public:
  // --- designer-set
  pk::Template buttonPrefab;  // an entry with a TrickButton on its root
  std::vector<Trick> tricks;
  pk::Handle<pk::Object> buttonParent;
  pk::Handle<pk::Text> coinsCountText;
  // The room's own refresh of its coin display (set by the scene).
  std::function<void()> roomCoinsChanged;

  // Performs the trick; while Pufkin is busy with something else it waits for him (a few
  // seconds at most) instead of dropping the request.
  void DoTrick(const Trick& trick);
  void UpdateCoinsCount();
  void _BackToGameplay_();
  void UpdateTricks() {}

  static constexpr const char* kNotEnoughCoins = "Не хватает монет!";

  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void OnEnable() override;

 private:
  void InitTricks();
  void UnpauseMusic();
  void RetryTrick();

  static constexpr float kRetrySeconds = 0.1f;
  static constexpr int kRetries = 40;  // four seconds, longer than any idle move
  Trick pending_;
  bool hasPending_ = false;
  int retries_ = 0;
};

}  // namespace pufkin
