/*
 * Plays an endless runner in which the player's body stays in place and the world moves left past
 * it. Game2Controller prepares the body, spawns objects and decorations on two separate clocks and
 * turns pointer input into jumps and slides. Each Game2_Object moves itself and reports its first
 * contact to the controller through Instance and Trigger, which either adds coins or ends the
 * game. Decorations that have passed go back to the controller for reuse. A restart reloads the
 * whole scene, so nothing here resets the round's fields.
 */
#include "game/minigames/runner_game.h"

#include <nlohmann/json.hpp>

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/physics/character_joint.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics3d.h"
#include "game/character/pufkin_ragdoll.h"
#include "game/minigames/play_game_over.h"
#include "game/sound/music_player.h"
#include "game/sound/sound_manager.h"
#include "game/state/scene_indices.h"
#include "game/ui/loading_manager.h"

namespace pufkin {

namespace {
// Share of his standing height his hit shape keeps while he slides.
constexpr float kSlideShare = 0.5f;

MusicPlayer* Music(pk::World& world) { return world.FindObjectOfType<MusicPlayer>(true); }
}  // namespace

void Game2Controller::Start() {
  if (MusicPlayer* player = Music(world())) player->SetVisible(false);
  Instance = this;
  // GameOver leaves the music channel at a quarter of its volume, and a restart only reloads the
  // scene, so full volume is put back here.
  if (SoundManager* sound = SoundManager::Instance.Get())
    if (pk::AudioSource* m = sound->music.Get()) m->volume = 1;
  world().SetTimeScale(1);
  world().device().orientation = pk::DeviceWishes::Orientation::Landscape;
  // The height of a jump depends on this gravity together with force; changing one alone changes
  // how long he stays in the air.
  world().EnsureService<pk::Physics3D>().SetGravity(kGravity);

  Creator* c = creator.Get();
  // Without him rigid_ and animator_ stay empty. The other methods check both, so objects still
  // fly but there is nobody to jump.
  if (!c) {
    pk::Log::Error("Runner: no Creator, Pufkin is not made");
    return;
  }
  pk::Object* pufkin = c->CreatePufkin();
  rigid_ = pufkin->GetComponent<pk::RigidBody>();
  animator_ = pufkin->GetComponent<pk::Animator>();
  // No rag doll here: every joint goes, and every body but his root's.
  std::vector<pk::CharacterJoint*> joints;
  pufkin->GetComponentsInChildren<pk::CharacterJoint>(joints, true);
  for (pk::CharacterJoint* j : joints) world().Destroy(j);
  std::vector<pk::RigidBody*> bodies;
  pufkin->GetComponentsInChildren<pk::RigidBody>(bodies, true);
  // Starts at 1 because entry 0 is taken to be the root's own body, the one rigid_ points to. This
  // relies on the search listing the root before its children.
  for (size_t i = 1; i < bodies.size(); ++i) world().Destroy(bodies[i]);
  if (pk::RigidBody* body = rigid_.Get()) {
    body->isKinematic = false;
    // He runs on the spot: only up and down, never tipping over.
    body->constraints = pk::kFreezeRotation | pk::kFreezePositionX | pk::kFreezePositionZ;
  }
  if (auto* capsule = pufkin->GetComponent<pk::CapsuleCollider>()) {
    // The standing shape is remembered once, so that sliding can set its values outright instead
    // of halving whatever is there.
    standHeight_ = capsule->height;
    standCenter_ = capsule->center.y;
  }
  pufkin->SetTag("Player");
  if (MusicPlayer* player = Music(world())) player->PlayMusic(0);
}

void Game2Controller::Update(const pk::Time& time) {
  if (!isGameOver_) {
    timer_ += time.deltaTime;
    // Decorations pass by now and then, on their own clock.
    timerDecor_ += time.deltaTime;
  }
  // timeDecor_ starts at 0, so the first decoration comes as soon as the clock has moved at all.
  if (timerDecor_ > timeDecor_) {
    if (!isGameOver_) SpawnDecor();
    timerDecor_ = 0;
    // The upper bound is exclusive, as the index draws in Spawn and SpawnDecor need it to be, so
    // the wait is 1 or 2 whole seconds.
    timeDecor_ = static_cast<float>(world().random().Range(1, 3));
  }
  // The first object comes after 2 seconds, the initial randomTimer_; later gaps are 1, 2 or 3
  // seconds. The clock stops at game over, which also stops the spawning.
  if (timer_ > randomTimer_) {
    Spawn(spawnObjects, "object");
    timer_ = 0;
    randomTimer_ = static_cast<float>(world().random().Range(1, 4));
  }
  if (!isGameOver_) {
    const pk::Input& in = world().input();
    // The screen is split at its middle: a press to the right jumps, one to the left slides, and
    // one exactly on the line does nothing.
    const float half = world().screenSize().x * 0.5f;
    const float x = in.pointerPosition().x;
    if (in.pointerDown()) {
      if (x > half) Jump();
      else if (x < half) SlideStart();
    }
    // A finger that slid across the middle still ends the slide.
    if (in.pointerUp() && (x < half || sliding_)) SlideEnd();
  }
  // Outside the game-over check, so R also reloads the scene once the game has ended.
  if (world().input().KeyDown(pk::Key::R)) world().LoadScene(world().activeScene().buildIndex);
}

void Game2Controller::FixedUpdate(const pk::Time& time) {
  if (isGameOver_) return;
  // The pictures scroll by this running time, so they stand still once the early return above
  // stops it from growing.
  bgTimer_ += time.fixedDeltaTime;
  for (auto* pic : {&pic1, &pic2, &pic3, &pic4})
    if (pk::MeshRenderer* r = pic->Get())
      for (auto& m : r->materials)
        if (m) m->SetFloat("_Timera", bgTimer_);
}

void Game2Controller::Spawn(const std::vector<pk::Template>& from, const char* what) {
  if (from.empty()) return;
  const auto& t = from[static_cast<size_t>(world().random().Range(0, static_cast<int>(from.size())))];
  // No position is given here: the object picks its own height, speed and spin in
  // Game2_Object::Start.
  world().Instantiate(what, t);
  ++spawned_;
}

void Game2Controller::SpawnDecor() {
  if (decorObjects.empty()) return;
  const pk::Prefab& make = decorObjects[static_cast<size_t>(world().random().Range(0, static_cast<int>(decorObjects.size())))];
  ++spawned_;
  // A decoration of the same prefab that has already passed is sent again before a new one is
  // built.
  if (pk::Object* o = decorWaiting_.Take(make.id())) {
    // It was put away past the left edge, so it must return to its start before it is shown, or it
    // would appear there and be put away again at once.
    if (auto* d = o->GetComponent<RunnerDecor>()) o->localPosition = d->start;
    o->SetActive(true);
    return;
  }
  pk::Object* o = world().Instantiate("decoration", make.build());
  if (!o) return;
  if (auto* d = o->GetComponent<RunnerDecor>()) {
    // Recorded right after building, before Update has moved it; this is the place every later
    // pass begins from.
    d->start = o->localPosition;
    d->prefab = make.id();
    d->game = this;
  }
}

void Game2Controller::PutAway(RunnerDecor& decor) { decorWaiting_.PutAway(decor.object(), decor.prefab); }

void Game2Controller::Jump() {
  pk::RigidBody* body = rigid_.Get();
  // At or above this height he is in the air, so a second tap cannot lift him further.
  if (!body || body->object().position().y >= kGroundHeight) return;
  if (SoundManager* sound = SoundManager::Instance.Get()) sound->PlayClip(jump, 1, 1);
  if (pk::Animator* a = animator_.Get()) a->SetTrigger("jump");
  body->AddForce({0, force, 0});
}

void Game2Controller::SlideStart() {
  if (pk::Animator* a = animator_.Get()) a->SetTrigger("slide_start");
  sliding_ = true;
  if (pk::RigidBody* body = rigid_.Get())
    if (auto* capsule = body->object().GetComponent<pk::CapsuleCollider>()) {
      // Height and centre shrink by the same share, which keeps the feet in place: a capsule of
      // height 2 centred at 1 becomes height 1 centred at 0.5, and its bottom stays at 0.
      capsule->height = standHeight_ * kSlideShare;
      capsule->center.y = standCenter_ * kSlideShare;
    }
}

// May run without a slide, since Update calls it for any release on the left half. It writes the
// remembered standing values, so an extra call leaves the capsule as it was.
void Game2Controller::SlideEnd() {
  if (pk::Animator* a = animator_.Get()) a->SetTrigger("slide_end");
  sliding_ = false;
  if (pk::RigidBody* body = rigid_.Get())
    if (auto* capsule = body->object().GetComponent<pk::CapsuleCollider>()) {
      capsule->height = standHeight_;
      capsule->center.y = standCenter_;
    }
}

void Game2Controller::Trigger(Game2_Object* obj, bool isMoney) {
  if (isGameOver_) return;  // what touches him after the end is cleared away, not counted
  // Coins and obstacles alike are used up by the touch; only then does isMoney decide between
  // paying and falling.
  if (obj) world().Destroy(&obj->object());
  if (isMoney) {
    coinsCount_ += kCoinValue;
    if (pk::Text* t = coinsText.Get()) t->text = std::to_string(coinsCount_);
    if (SoundManager* sound = SoundManager::Instance.Get()) sound->Coin();
    return;
  }
  if (pk::Animator* a = animator_.Get()) a->SetTrigger("fall");
  GameOver();
}

void Game2Controller::GameOver() {
  // Everything still in flight is cleared, so nothing goes on flying at him while he falls.
  std::vector<Game2_Object*> flying;
  world().FindObjectsOfType<Game2_Object>(flying);
  for (Game2_Object* o : flying) world().Destroy(&o->object());
  isGameOver_ = true;
  if (SoundManager* sound = SoundManager::Instance.Get())
    if (pk::AudioSource* m = sound->music.Get()) m->volume *= 0.25f;
  pk::Log::Info("Runner over with ", coinsCount_, " coins");
  // The one-second delay lets the fall triggered in Trigger be seen before the screen covers it.
  Invoke(&Game2Controller::OpenGameOverWindow, 1);
}

void Game2Controller::OpenGameOverWindow() {
  pk::World* w = &world();
  const int index = world().activeScene().buildIndex;
  // The runner keeps no score, so 0 is passed and only the coins count. The callback captures the
  // world and the scene index rather than this component, so it does not depend on the controller
  // still being there.
  OpenPlayGameOver(world(), 0, coinsCount_, [w, index] { w->LoadScene(index); });
}

void Game2Controller::_BackToMenu_() {
  // Undoes the quieter volume from GameOver, since the channel's volume is not reset by leaving.
  // The coins collected so far are not paid on this path.
  if (SoundManager* sound = SoundManager::Instance.Get())
    if (pk::AudioSource* m = sound->music.Get()) m->volume = 1;
  if (LoadingManager* loading = LoadingManager::Instance.Get())
    loading->LoadScene(std::string(kMainSceneName), LoadingManager::kLoadingText);
  else
    world().LoadScene(kMainSceneIndex);
}

void Game2Controller::PauseMusic() {
  if (MusicPlayer* player = Music(world())) player->Pause();
}

void Game2Controller::Dump(nlohmann::json& out) const {
  out["coinsCount"] = coinsCount_;
  out["isGameOver"] = isGameOver_;
  out["sliding"] = sliding_;
  out["timer"] = timer_;
  out["randomTimer"] = randomTimer_;
  out["bgTimer"] = bgTimer_;
  out["spawned"] = spawned_;
  out["decorWaiting"] = decorWaiting_.waiting();
  if (pk::RigidBody* body = rigid_.Get()) out["height"] = body->object().position().y;
  if (pk::Animator* a = animator_.Get()) out["state"] = a->currentStateName();
}

void Game2_Object::Start() {
  pk::Random& r = world().random();
  // Draws in whole thousandths, with 1 added so that the upper limit can come up too: 8 to 10
  // becomes Range(8000, 10001), giving 8.000 to 10.000. Equal limits also work: -3.4 and -3.4
  // leave only -3400, so the height is fixed.
  auto draw = [&r](float lo, float hi) {
    return static_cast<float>(r.Range(static_cast<int>(lo * 1000), static_cast<int>(hi * 1000) + 1)) / 1000.0f;
  };
  object().SetPosition({kStart.x, draw(minPositionY, maxPosotionY), kStart.z});
  speed_ = draw(minSpeed, maxSpeed);
  speedRotation_ = draw(minRotationSpeed, maxRotationSpeed);
}

void Game2_Object::Update(const pk::Time& time) {
  pk::Object& o = object();
  o.SetPosition(o.position() + pk::Vec3{-speed_ * time.deltaTime, 0, 0});
  o.localRotation = o.localRotation * pk::Quat::Euler(0, 0, speedRotation_);
}

void Game2_Object::OnTriggerEnter(const pk::ContactEvent& e) {
  if (done_) return;
  // An object that reaches the far end was avoided: it goes without effect or sound, and the
  // controller is not told.
  if (e.otherTag == "destroyer") {
    done_ = true;
    world().Destroy(&object());
    return;
  }
  done_ = true;  // one contact per object: his capsule and a limb in one step count once
  // Effect and sound come before Trigger, because Trigger destroys this object while the game is
  // running.
  if (explosion) {
    pk::Object* fx = world().Instantiate("explosion", explosion);
    fx->SetPosition(object().position());
  }
  if (clip)
    if (SoundManager* sound = SoundManager::Instance.Get()) sound->PlayClip(clip, 1, 1);
  if (Game2Controller* game = Game2Controller::Instance.Get()) game->Trigger(this, isMoney);
}

void Game2_Object::Dump(nlohmann::json& out) const {
  out["isMoney"] = isMoney;
  out["speed"] = speed_;
  out["speedRotation"] = speedRotation_;
}

void RunnerDecor::Update(const pk::Time& time) {
  pk::Object& o = object();
  o.SetPosition(o.position() + pk::Vec3{-speed * time.deltaTime, 0, 0});
  if (o.position().x >= -14) return;
  // Only decorations sent by SpawnDecor know their game and can be reused; one without a live
  // controller removes itself.
  if (Game2Controller* g = game.Get()) g->PutAway(*this);
  else world().Destroy(&o);
}

void Game2Destroyer::OnTriggerEnter(const pk::ContactEvent& e) {
  if (e.other) world().Destroy(e.other);
}

}  // namespace pufkin
