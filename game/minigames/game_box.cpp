/*
 * Decides what a tap on the toy box does: with enough sleep the games screen opens, otherwise
 * Pufkin says a random bored line. The activator pulses its outline on fixed steps, and a tap on
 * it turns the box on and itself off. Spoken clips go through one helper.
 */
#include "game/minigames/game_box.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/animation/animator.h"
#include "game/character/pufkin_animation.h"
#include "game/minigames/mini_games.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/state/values_controller.h"

namespace pufkin {

namespace {

// Pufkin says it with his mouth moving (just the voice when he is not in the scene).
void PufkinSays(const pk::AudioClipPtr& clip) {
  if (!clip) return;
  if (PufkinAnimation* pufkin = PufkinAnimation::Instance.Get()) pufkin->SayClip(clip);
  else if (SoundManager* sound = SoundManager::Instance.Get()) sound->Say(clip);
}

}  // namespace

void GameBox::Tap() {
  // With the shop or chat on show the tap is dropped before even the click sounds.
  if (MiniGames::IsShown(world(), "WindowShop") || MiniGames::IsShown(world(), "WindowChat")) return;
  SoundManager* sound = SoundManager::Instance.Get();
  if (sound) sound->Click();
  const ValuesController* needs = world().FindObjectOfType<ValuesController>(true);
  // Without a controller sleep counts as 0, so the tap ends in a bored line; exactly 60 is refused
  // as well.
  const float sleep = needs ? needs->values[static_cast<size_t>(ActionType::Sleep)] : 0;
  if (sleep > kAwakeEnough) {
    PufkinSays(whatGame);
    MiniGames::SwitchScreens(world(), "WindowGameplay", "WindowGames");
    return;
  }
  const std::vector<pk::AudioClipPtr>& lines = SaveManager::expilicit() ? bored18 : bored;
  if (lines.empty()) return;
  PufkinSays(lines[static_cast<size_t>(world().random().Range(0, static_cast<int>(lines.size())))]);
}

void GameBoxActivator::FixedUpdate(const pk::Time& t) {
  // The phase grows by 5 a second, so one pulse takes about 1.26 seconds (2 pi / 5).
  time_ += 5 * t.fixedDeltaTime;
  if (outline) outline->SetFloat("_Adjust3", std::sin(time_) * 0.1f);
}

void GameBoxActivator::Tap() {
  if (SoundManager* sound = SoundManager::Instance.Get(); sound && clip) sound->PlayClip(clip, 1, 1);
  if (pk::Object* box = gameBox.Get()) box->SetActive(true);
  object().SetActive(false);
}

void GameBoxActivator::Dump(nlohmann::json& out) const { out["time"] = time_; }

}  // namespace pufkin
