/*
 * Runs a three-lane game of falling things. While play lasts, each frame raises the fall speed,
 * counts the seconds into the score and, when the wait is over, drops things from a pool into the
 * lanes. Each thing moves itself down and goes back to the pool below the bottom line, while the
 * saucer glides to the lane the arrows choose. Touching a thing that is not cool ends the game:
 * the lanes are cleared and, after a pause, the game-over screen opens with a callback that
 * restarts play.
 */
#include "game/minigames/game_space.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/text.h"
#include "game/minigames/window_game_over.h"
#include "game/sound/sound_manager.h"
#include "game/ui/windows.h"

namespace pufkin {

// --- GameSpace

void GameSpace::OnEnable() {
  MakeReady();
  Restart();
  if (pk::Text* t = scoreText.Get()) t->object().SetActive(true);
}

void GameSpace::OnDisable() {
  if (pk::Text* t = scoreText.Get()) t->object().SetActive(false);
  // Left in the half second before the game-over screen: nothing opens over the room.
  CancelInvoke(&GameSpace::OpenGameOverWindow);
  Restart();
}

void GameSpace::Restart() {
  if (pk::Object* b = brumkaObject.Get()) b->SetActive(true);
  score = 0;
  time_ = 0;
  isGameOver_ = false;
  speed = kStartSpeed;
  objectSpeed = kStartObjectSpeed;
  ClearFalling();
  if (pk::Text* t = scoreText.Get()) t->text = "0";
}

void GameSpace::ClearFalling() {
  // Inactive ones too: leaving the page switches the game off with everything under it.
  std::vector<CosmoObject*> items;
  world().FindObjectsOfType(items, true);
  for (CosmoObject* c : items) {
    if (c->game.Get() == this) PutAway(*c);
    else world().Destroy(&c->object());
  }
}

void GameSpace::PutAway(CosmoObject& item) { waiting_.PutAway(item.object(), item.prefab); }

pk::Object* GameSpace::Build(const pk::Prefab& make) {
  pk::Object* item = world().Instantiate("CosmoObject", make.build(), &object());
  if (!item) return nullptr;  // the prefab took its own root away
  if (auto* c = item->GetComponent<CosmoObject>()) {
    c->game = this;
    c->prefab = make.id();
  }
  return item;
}

// Counts what is already waiting, so a later opening only tops up: with keepReady 4 and 3 waiting,
// one is built. A negative keepReady is taken as 0, as the cast to size_t would turn it into a
// huge count.
void GameSpace::MakeReady() {
  for (const pk::Prefab& make : itemsPrefabs)
    for (size_t have = waiting_.waitingFor(make.id()); have < static_cast<size_t>(std::max(keepReady, 0)); ++have) {
      pk::Object* item = Build(make);
      if (!item) break;
      if (item->GetComponent<CosmoObject>()) waiting_.PutAway(*item, make.id());
      else world().Destroy(item);  // not a falling thing: nothing to keep
    }
}

void GameSpace::Update(const pk::Time& t) {
  if (!isGameOver_) {
    // Up by 1 every 20 seconds: after a minute objectSpeed is 7 and speed is 80 + 7 * 4 = 108.
    objectSpeed += t.deltaTime / 20;
    speed = kStartSpeed + objectSpeed * 4;
    time_ += t.deltaTime;
    score = static_cast<int>(time_);
    time2_ += t.deltaTime;
    if (pk::Text* text = scoreText.Get()) text->text = std::to_string(score);
  }
  // The wait grows with the speed: with deltaTime 1 it is one second at objectSpeed 4 and two at
  // 8. After a crash time2_ and objectSpeed stand still, so this stays false until a restart.
  if (time2_ / (objectSpeed * 0.25f) > deltaTime) SpawnDecision();
  if (!isGameOver_)
    if (pk::MeshRenderer* bg = texture.Get(); bg && bg->material()) {
      const pk::Vec2 previous = bg->material()->mainTextureOffset();
      bg->material()->SetMainTextureOffset({previous.y + time_ * speed / 100, 0});
    }
}

void GameSpace::SpawnDecision() {
  pk::Random& r = world().random();
  // Reset before the draw, so a decision to drop nothing also uses up a whole wait.
  time2_ = 0;
  if (r.Range(0, 10) >= 8) return;
  // Each test draws anew, so the odds are 20% nothing, 24% left and right, 16.8% left and middle,
  // 11.76% middle and right, and 27.44% a single lane. One decision never fills all three lanes,
  // which leaves a way through.
  if (r.Range(0, 10) < 3) {
    Spawn(-1);
    Spawn(1);
  } else if (r.Range(0, 10) < 3) {
    Spawn(-1);
    Spawn(0);
  } else if (r.Range(0, 10) < 3) {
    Spawn(0);
    Spawn(1);
  } else {
    Spawn(r.Range(0, 3) - 1);
  }
}

void GameSpace::Spawn(int lane) {
  if (itemsPrefabs.empty()) return;
  const pk::Prefab& make = itemsPrefabs[static_cast<size_t>(world().random().Range(0, static_cast<int>(itemsPrefabs.size())))];
  const float y = startPos.Get() ? startPos.Get()->position().y : object().position().y + 4.5f;
  pk::Object* item = waiting_.Take(make.id());
  if (!item) item = Build(make);
  if (!item) return;
  item->SetPosition({static_cast<float>(lane) * kLaneX, y, -0.1f});
  // A pooled thing may still be turned from its last fall.
  item->localRotation = pk::Quat::Identity();
  item->SetActive(true);
  if (auto* c = item->GetComponent<CosmoObject>()) {
    // The cast cuts the fraction, so 4.9 falls at 4, and a thing keeps the speed it was dropped
    // with while the game gets faster.
    c->speed = static_cast<int>(objectSpeed);
    c->game = this;
    c->prefab = make.id();
  }
}

void GameSpace::GameOver() {
  // A second crash must not queue a second game-over screen.
  if (isGameOver_) return;
  ClearFalling();
  isGameOver_ = true;
  if (SoundManager* s = SoundManager::Instance.Get(); s && crashClip) s->PlayClip(crashClip, 1, 1);
  Invoke(&GameSpace::OpenGameOverWindow, 0.5f);
}

void GameSpace::OpenGameOverWindow() {
  WindowGameOver* over = Windows::GetWindow<WindowGameOver>(world());
  if (!over) {
    pk::Log::Warning("GameSpace: the scene has no game-over screen");
    return;
  }
  // The callback goes through a handle, as the screen may outlast the game. The pay is rounded
  // down: 37 seconds give 18.
  pk::Handle<GameSpace> self(this);
  over->Open(score, score / 2, [self] {
    if (GameSpace* g = self.Get()) g->Restart();
  });
}

void GameSpace::Dump(nlohmann::json& out) const {
  out["score"] = score;
  out["speed"] = speed;
  out["objectSpeed"] = objectSpeed;
  out["deltaTime"] = deltaTime;
  out["time"] = time_;
  out["time2"] = time2_;
  out["isGameOver"] = isGameOver_;
  out["waiting"] = waiting_.waiting();
}

// --- Game3Player

void Game3Player::Turn(int dir) { currentState_ = std::clamp(currentState_ + dir, -1, 1); }

void Game3Player::ResetLane() {
  currentState_ = 0;
  pk::Vec3 p = object().localPosition;
  object().localPosition = {0, p.y, p.z};
}

void Game3Player::Update(const pk::Time& t) {
  // The lanes are world x = lane * 1.8; the saucer glides there so a change reads as a move.
  pk::Vec3 p = object().position();
  const float target = static_cast<float>(currentState_) * GameSpace::kLaneX;
  // The exponential keeps the glide the same at any frame rate: a frame of 1/60 second covers
  // about 19% of the remaining way, and 0.08 seconds about 63%.
  const float k = 1 - std::exp(-t.deltaTime / kGlideSeconds);
  p.x += (target - p.x) * k;
  if (std::fabs(target - p.x) < 0.005f) p.x = target;
  object().SetPosition(p);
  // A little lean into the move.
  object().localRotation = pk::Quat::Euler(0, 0, (p.x - target) * 12);
}

void Game3Player::OnTriggerEnter(const pk::ContactEvent& e) {
  if (!e.other) return;
  CosmoObject* item = e.other->GetComponent<CosmoObject>();
  GameSpace* game = gameSpace.Get();
  if (!item || !game || game->isGameOver()) return;
  if (item->isCool) {
    score_ += item->score;
    if (SoundManager* s = SoundManager::Instance.Get(); s && game->bonusClip) s->PlayClip(game->bonusClip, 1, 1);
    return;
  }
  if (crashEffect) {
    // Hung on the saucer's parent, as the saucer itself is switched off below, and placed before
    // GameOver puts the other thing away.
    pk::Object* blast = world().Instantiate("Blast", crashEffect, object().parent());
    blast->SetPosition(e.other->position());
    blast->localRotation = pk::Quat::Identity();
  }
  game->GameOver();
  object().SetActive(false);
}

void Game3Player::Dump(nlohmann::json& out) const {
  out["currentState"] = currentState_;
  out["score"] = score_;
  out["x"] = object().position().x;
}

// --- CosmoObject

void CosmoObject::Update(const pk::Time& t) {
  pk::Vec3 p = object().position();
  p.y -= static_cast<float>(speed) * t.deltaTime;
  object().SetPosition(p);
  if (spin != 0) object().Rotate({0, 0, spin * t.deltaTime});
  if (p.y >= GameSpace::kBottomY) return;
  if (GameSpace* g = game.Get()) g->PutAway(*this);
  else world().Destroy(&object());
}

void CosmoObject::Dump(nlohmann::json& out) const {
  out["isCool"] = isCool;
  out["score"] = score;
  out["speed"] = speed;
}

// --- ButtonMove

void ButtonMove::Press() {
  // Looked up on each press, so the button needs no link to the saucer; when none is found only
  // the clip plays.
  if (Game3Player* ship = world().FindObjectOfType<Game3Player>()) ship->Turn(dir);
  if (SoundManager* s = SoundManager::Instance.Get(); s && clip) s->PlayClip(clip, 1, 1);
}

void ButtonMove::Update(const pk::Time&) {
  if (world().input().KeyDown(dir < 0 ? pk::Key::Left : pk::Key::Right)) Press();
}

}  // namespace pufkin
