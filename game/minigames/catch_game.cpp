/*
 * Runs one round of the throwing game from spawn to result window. SwipeManager turns a press and
 * release into callback lists, and Move slides the player between lanes around startPosition_. The
 * controller's timer throws prefabs, and a Projectile reports its hit back through
 * Game1Controller::Instance, which Awake must have set by then. GameOver closes the round by
 * stopping throws and swipes, and a delayed call opens the result window. The player is found by
 * the tag "player" that Awake gives him.
 */
#include "game/minigames/catch_game.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/animation/animator.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics3d.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "game/ads/ads_manager.h"
#include "game/character/creator.h"
#include "game/character/pufkin_face.h"
#include "game/minigames/play_game_over.h"
#include "game/sound/music_player.h"
#include "game/sound/sound_manager.h"
#include "game/state/scene_indices.h"
#include "game/ui/loading_manager.h"

namespace pufkin {

namespace {
MusicPlayer* Music(pk::World& world) { return world.FindObjectOfType<MusicPlayer>(true); }
double Now(const pk::World& world) { return world.time().realtimeSinceStartup; }
void Fire(const std::vector<std::function<void()>>& calls) {
  // Iterates over a copy, so a handler may add or remove callbacks without breaking the loop;
  // empty functions are skipped.
  auto copy = calls;
  for (auto& c : copy)
    if (c) c();
}
}  // namespace

// --- swipes

void SwipeManager::Press(pk::Vec2 at, double now) {
  // Both points start at the press, so a release at the same spot measures as zero movement.
  fingerDown_ = fingerUp_ = at;
  fingerDownTime_ = now;
}

void SwipeManager::Release(pk::Vec2 at, double now) {
  // After this, fingerDown_ holds the release point and fingerUp_ still holds the press point; the
  // signs in CheckSwipe depend on that.
  fingerDown_ = at;
  fingerUpTime_ = now;
  CheckSwipe();
}

void SwipeManager::Update(const pk::Time&) {
  const pk::Input& in = world().input();
  // Press is handled before release, so a tap that begins and ends within one frame is measured
  // from its own start and not from the previous gesture.
  if (in.pointerDown()) Press(in.pointerPosition(), Now(world()));
  if (in.pointerUp()) Release(in.pointerPosition(), Now(world()));
}

void SwipeManager::CheckSwipe() {
  if (fingerUpTime_ - fingerDownTime_ > timeThreshold) return;
  // Release minus press: from x 100 to x 180 gives 80, over the default threshold of 50, so
  // OnSwipeRight fires.
  const float dx = fingerDown_.x - fingerUp_.x;
  if (std::fabs(dx) > swipeThreshold) {
    ++swipes_;
    Fire(dx > 0 ? OnSwipeRight : OnSwipeLeft);
  }
  // The vertical test runs even after a horizontal hit, so a long diagonal fires two lists and
  // counts as two swipes.
  const float dy = fingerDown_.y - fingerUp_.y;
  if (std::fabs(dy) > swipeThreshold) {
    ++swipes_;
    Fire(dy > 0 ? OnSwipeUp : OnSwipeDown);
  }
  fingerUp_ = fingerDown_;
}

void SwipeManager::Dump(nlohmann::json& out) const {
  out["swipeThreshold"] = swipeThreshold;
  out["timeThreshold"] = timeThreshold;
  out["swipes"] = swipes_;
  out["enabled"] = enabled();
}

// --- the game

void Game1Controller::Awake() {
  Instance = this;
  Creator* creator = world().FindObjectOfType<Creator>();
  if (!creator) {
    pk::Log::Error("Catch game: no Creator, Pufkin is not made");
    return;
  }
  // Without a Creator these handles stay empty, which is why the later methods check the player
  // before using him.
  pk::Object* p = creator->CreatePufkin();
  pufkinTransform_ = p;
  // The middle lane; Move computes its targets from this point.
  startPosition_ = p->localPosition;
  pufkinAnimation_ = p->GetComponent<PufkinAnimation>();
  if (auto* capsule = p->GetComponent<pk::CapsuleCollider>()) capsule->isTrigger = true;
  p->SetTag("player");
  // The microphone in his right paw (the wardrobe's own prop takes its place when it has one).
  if (!micro)
    if (pk::Object* hand = p->FindChild("Hips/Torso/ArmR/HandR")) {
      pk::Object* m = world().CreateObject("Micro", hand);
      m->localPosition = {0, -0.05f, -0.2f};
      m->localRotation = pk::Quat::Euler(150, 0, 0);
      auto handle = pk::Material::Toon(pk::Color::Hex(0x3B3550));
      auto mesh = pk::Mesh::Capsule(0.06f, 0.5f);
      m->AddComponent<pk::MeshRenderer>(mesh, handle);
      pk::Object* head = world().CreateObject("Head", m);
      head->localPosition = {0, 0.28f, 0};
      head->AddComponent<pk::MeshRenderer>(pk::Mesh::Sphere(0.12f), pk::Material::Toon(pk::Color::Hex(0xC8C4D8)));
      // Stays hidden until Start shows it.
      m->SetActive(false);
      micro = m;
    }
  if (MusicPlayer* player = Music(world())) player->PlayRandomMusic();
}

void Game1Controller::Start() {
  if (MusicPlayer* player = Music(world())) player->SetVisible(false);
  if (pk::Object* p = pufkinTransform_.Get())
    if (auto* face = p->GetComponent<PufkinFace>()) face->Talk(999);
  world().EnsureService<pk::Physics3D>().SetGravity({0, -20, 0});
  ++gamesCount;
  // The count is static and survives scene reloads, so replays count too: starts 4, 8 and 12 ask
  // for an ad.
  if (gamesCount % 4 == 0)
    if (AdsManager* ads = AdsManager::Instance.Get()) ads->ShowInterstitial();
  if (pk::Object* m = micro.Get()) m->SetActive(true);
}

void Game1Controller::Update(const pk::Time& time) {
  if (world().input().KeyDown(pk::Key::Escape)) {
    world().LoadScene(kDollSceneIndex);
    return;
  }
  if (isGameOver_) return;
  timer_ += time.deltaTime;
  if (timer_ > delay) {
    // The timer restarts from zero and drops the overshoot, so throws are at least `delay` apart
    // and never bunch up after a slow frame.
    timer_ = 0;
    ShootObject();
  }
}

void Game1Controller::ShootObject() {
  if (prefabs.empty()) return;
  pk::Random& r = world().random();
  // One index picks both the lane and its sideways force. With the defaults, lane 0 starts at x -2
  // and is pushed by +200, lane 2 mirrors it, and lane 1 flies straight.
  const int a = r.Range(0, 3);
  pk::Object* spawner = spawnerObject.Get();
  if (!spawner) return;
  pk::Vec3 at = spawner->position();
  at.x = xPositions[static_cast<size_t>(a)];
  spawner->SetPosition(at);
  const auto& t = prefabs[static_cast<size_t>(r.Range(0, static_cast<int>(prefabs.size())))];
  pk::Object* o = world().Instantiate("thrown", t);
  o->SetPosition(at);
  ++thrown_;
  if (auto* body = o->GetComponent<pk::RigidBody>()) {
    body->AddForce({xForces[static_cast<size_t>(a)], forceY, forceZ});
    const float i = static_cast<float>(r.Range(0, 30)), j = static_cast<float>(r.Range(0, 30));
    body->AddTorque({i, j, 0});
  }
}

void Game1Controller::Move(int direction) {
  // currentState_ runs from -1 (left) to 1 (right); a move past an outer lane is dropped before
  // any sound or animation.
  if ((currentState_ == 1 && direction == 1) || (currentState_ == -1 && direction == -1)) return;
  if (direction != 1 && direction != -1) return;
  if (SoundManager* sound = SoundManager::Instance.Get())
    sound->PlayClip(whipSound, 1, static_cast<float>(world().random().Range(900, 1200)) / 1000.0f);
  currentState_ += direction;
  pk::Object* p = pufkinTransform_.Get();
  if (!p) return;
  // The target comes from the start position and not from where he is now, so a swipe during a
  // running slide still ends exactly on a lane: state -1 is two units left.
  world().TweenLocalMove(*p, startPosition_ + pk::Vec3::Right() * static_cast<float>(currentState_ * 2), 0.3f);
  if (PufkinAnimation* anim = pufkinAnimation_.Get())
    anim->SetAnimationTrigger(direction == 1 ? "moveRight" : "moveLeft");
}

void Game1Controller::AddCoin() {
  coins_ += kCoinValue;
  // Shows the round's total, not the last gain: the second coin makes it "+40".
  if (pk::Text* t = coinsText.Get()) t->text = "+" + std::to_string(coins_);
  if (SoundManager* sound = SoundManager::Instance.Get()) sound->Coin();
}

void Game1Controller::GameOver() {
  if (isGameOver_) return;  // a second hit in the same moment ends nothing more
  pk::Object* p = pufkinTransform_.Get();
  if (p)
    if (auto* animator = p->GetComponent<pk::Animator>()) animator->SetTrigger("GameOver");
  if (p)
    if (auto* face = p->GetComponent<PufkinFace>()) face->StopTalking();
  if (SwipeManager* s = swipeManager.Get()) s->SetEnabled(false);
  // Stops Update from throwing and makes later hits return early, so the window is scheduled once.
  isGameOver_ = true;
  pk::Log::Info("Catch game over with ", coins_, " coins");
  Invoke(&Game1Controller::OpenGameOverWindow, 1.5f);
  if (MusicPlayer* player = Music(world())) player->Pause();
}

void Game1Controller::OpenGameOverWindow() {
  pk::World* w = &world();
  const int index = world().activeScene().buildIndex;
  // The callback holds the world and the scene index instead of this controller, so replaying does
  // not depend on the controller still existing.
  OpenPlayGameOver(world(), 0, coins_, [w, index] { w->LoadScene(index); });
}

void Game1Controller::_GoToMenu_() {
  if (LoadingManager* loading = LoadingManager::Instance.Get())
    loading->LoadScene(std::string(kMainSceneName), LoadingManager::kLoadingText);
  else
    world().LoadScene(kMainSceneIndex);
}

void Game1Controller::Dump(nlohmann::json& out) const {
  out["coins"] = coins_;
  out["currentState"] = currentState_;
  out["isGameOver"] = isGameOver_;
  out["gamesCount"] = gamesCount;
  out["thrown"] = thrown_;
  out["delay"] = delay;
  if (pk::Object* p = pufkinTransform_.Get()) out["pufkinX"] = p->localPosition.x;
}

// --- thrown things

void Projectile::OnTriggerEnter(const pk::ContactEvent& e) {
  // Collisions are forwarded here as well as triggers, so done_ makes one throw count once even if
  // several contacts arrive before it is destroyed.
  if (done_) return;
  if (e.otherTag == "wall") {
    done_ = true;
    world().Destroy(&object());
    return;
  }
  // Contact with anything else leaves done_ false, and the thing can still hit the player or a
  // wall later.
  if (e.otherTag != "player") return;
  done_ = true;
  Game1Controller* game = Game1Controller::Instance.Get();
  if (isMoney) {
    if (game) game->AddCoin();
  } else {
    // The splat shows on his body at once.
    if (e.other && newPufkinMaterial)
      if (pk::Object* body = e.other->FindChild("Hips/Torso/Body"))
        if (auto* r = body->GetComponent<pk::MeshRenderer>()) r->materials[0] = newPufkinMaterial;
    if (game) game->GameOver();
  }
  if (sound)
    if (SoundManager* s = SoundManager::Instance.Get()) s->PlayClip(sound, 1, 1);
  world().Destroy(&object());
}

void Projectile::Dump(nlohmann::json& out) const { out["isMoney"] = isMoney; }

// --- the music buttons

void PlayerButton::OnPointerDown(const pk::PointerEvent&) {
  // Shrinks only on the first press, so a repeated down event cannot shrink it twice; release
  // divides by the same 0.9 to restore the size.
  if (!pressed_) object().localScale = object().localScale * 0.9f;
  pressed_ = true;
  if (pk::Object* t = tip.Get()) t->SetActive(false);
  if (SoundManager* sound = SoundManager::Instance.Get())
    sound->PlayClip(sound->clickSound, SoundManager::kClickVolume, 1);
}

void PlayerButton::OnPointerUp(const pk::PointerEvent&) {
  // A release that did not begin on this button neither grows it nor changes the song.
  if (!pressed_) return;
  pressed_ = false;
  object().localScale = object().localScale / 0.9f;
  MusicPlayer* player = Music(world());
  if (!player) return;
  if (dir == 1) player->NextSong();
  else if (dir == -1) player->PrevSong();
}

}  // namespace pufkin
