#include "game/character/doll_scene_controller.h"

#include <nlohmann/json.hpp>

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/character_joint.h"
#include "engine/ui/graphic.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "game/character/creator.h"
#include "game/character/pufkin_ragdoll.h"
#include "game/character/pufkin_scale.h"
#include "game/character/ragdoll_element.h"
#include "game/sound/music_player.h"
#include "game/sound/sound_assets.h"
#include "game/state/scene_indices.h"
#include "game/ui/loading_manager.h"
#include "game/ui/super_button.h"

namespace pufkin {

namespace {

struct PartLook {
  const char* name;
  float minScale, maxScale;
  int minForce;
};
// The head and the body are the heavy parts: they thump at a harder knock than the limbs.
constexpr PartLook kParts[] = {
    {"Torso", 0.6f, 1.6f, 150}, {"Head", 0.5f, 2.0f, 90}, {"ArmL", 0.5f, 2.2f, 40},
    {"ArmR", 0.5f, 2.2f, 40},   {"LegL", 0.5f, 2.2f, 50}, {"LegR", 0.5f, 2.2f, 50},
};

constexpr float kSettleSpeed = 0.6f;  // m/s
constexpr float kSettleSpin = 6.0f;   // rad/s
constexpr float kSettle = 0.8f;       // kept per physics step

}  // namespace

void AdaptPufkinForDoll(pk::Object& pufkin, PufkinScale* scale) {
  auto* ragdoll = pufkin.GetComponent<PufkinRagdoll>();
  if (!ragdoll) return;
  // The tail hangs from the hips, which are no rag-doll part: it goes with the body instead, or
  // it would float where he stood.
  if (pk::Object* tail = pufkin.FindChild("Hips/Tail"))
    if (pk::Object* torso = pufkin.FindChild("Hips/Torso")) tail->SetParent(torso, true);
  std::vector<pk::AudioClipPtr> thuds = {LoadSound(pufkin.world(), "sounds/thud1"),
                                         LoadSound(pufkin.world(), "sounds/thud2")};
  std::erase(thuds, nullptr);
  for (auto& h : ragdoll->ragdollElements) {
    pk::Object* part = h.Get();
    if (!part) continue;
    const PartLook* look = &kParts[2];
    for (const PartLook& p : kParts)
      if (part->name() == p.name) look = &p;
    auto* element = part->AddComponent<RagdollElement>();
    element->clips = thuds;
    element->minForce = look->minForce;
    auto* scalable = part->AddComponent<Scalable>();
    scalable->minScale = look->minScale;
    scalable->maxScale = look->maxScale;
    if (auto* body = part->GetComponent<pk::RigidBody>()) {
      // Plush, not rubber: air slows a throw a little, spins die out.
      body->linearDamping = 0.08f;
      body->angularDamping = 0.6f;
    }
    if (auto* shape = part->GetComponent<pk::Collider>()) {
      shape->friction = 0.8f;
      shape->bounciness = 0.1f;
      if (scale) scale->scaleColliders.push_back(shape);
    }
  }
}

void DollSceneController::Awake() { Instance = this; }

void DollSceneController::Start() {
  if (MusicPlayer* player = world().FindObjectOfType<MusicPlayer>(true)) player->SetVisible(false);
  world().device().orientation = pk::DeviceWishes::Orientation::Landscape;
  Creator* c = creator.Get();
  if (!c) {
    pk::Log::Error("Doll scene: no Creator, Pufkin is not made");
    return;
  }
  pk::Object* p = c->CreatePufkin();
  pufkin_ = p;
  DestroyRootBody(*p);
  ragdoll_ = p->GetComponent<PufkinRagdoll>();
  AdaptPufkinForDoll(*p, pufkinScale.Get());
  UpdateButtons(0);
}

void DollSceneController::UpdateButtons(int num) {
  selected_ = num;
  for (size_t i = 0; i < buttons.size(); ++i) {
    SuperButton* b = buttons[i].Get();
    if (!b) continue;
    // The kit's buttons draw their colour on a "Face" child; other buttons on their own graphic.
    pk::Graphic* g = nullptr;
    if (pk::Object* face = b->object().FindChild("Face")) g = face->GetComponent<pk::Graphic>();
    if (!g) g = b->targetGraphic.Get();
    if (!g) g = b->object().GetComponent<pk::Graphic>();
    if (g) g->color = static_cast<int>(i) == num ? enableMaterial : disableMaterial;
  }
}

void DollSceneController::_SetActiveAction_(int actionNum) {
  UpdateButtons(actionNum);
  PufkinRagdoll* doll = ragdoll_.Get();
  PufkinScale* scale = pufkinScale.Get();
  switch (actionNum) {
    case 0:
      _ResetDoll_();
      if (scale) scale->scaleMult = 0;
      break;
    case 1:
    case 2:
      if (doll) doll->DisabeDoll();
      if (scale) scale->_SetScaleFactor_(actionNum == 1 ? 1 : -1);
      break;
    default:
      break;
  }
}

void DollSceneController::_ResetDoll_() {
  if (PufkinRagdoll* doll = ragdoll_.Get()) doll->_SetActiveGrab_();
}

void DollSceneController::_GoToMain_() {
  if (LoadingManager* loading = LoadingManager::Instance.Get())
    loading->LoadScene(std::string(kMainSceneName), LoadingManager::kLoadingText);
  else
    world().LoadScene(kMainSceneIndex);
}

void DollSceneController::FixedUpdate(const pk::Time&) {
  PufkinRagdoll* doll = ragdoll_.Get();
  if (!doll || !doll->dollOn()) return;
  bool lost = false;
  for (auto& h : doll->ragdollElements) {
    pk::Object* part = h.Get();
    if (!part) continue;
    auto* body = part->GetComponent<pk::RigidBody>();
    if (!body || body->isKinematic) continue;
    const pk::Vec3 v = body->velocity();
    const pk::Vec3 w = body->angularVelocity();
    if (v.Length() > maxSpeed) body->SetVelocity(v.Normalized() * maxSpeed);
    if (w.Length() > maxSpin) body->SetAngularVelocity(w.Normalized() * maxSpin);
    // A plush toy settles: once a part barely moves, what is left of its motion (the joints'
    // and the floor's small fight) dies out quickly instead of trembling on.
    if (v.Length() < kSettleSpeed && w.Length() < kSettleSpin) {
      body->SetVelocity(v * kSettle);
      body->SetAngularVelocity(w * kSettle);
    }
    const pk::Vec3 at = part->position();
    if (at.z < frontZ) {
      pk::Vec3 now = body->velocity();
      if (now.z < 0) now.z = -now.z * 0.3f;
      body->SetVelocity(now + pk::Vec3{0, 0, (frontZ - at.z) * 5});
    }
    if (!playBox.Contains(at)) lost = true;
  }
  if (lost) {
    // Only a fault in the physics could get him out of the box; bring him back rather than
    // leave the player with an empty scene.
    ++rescues_;
    pk::Log::Warning("Doll scene: a body part left the play box; Pufkin is put back on his feet");
    doll->DisabeDoll();
    doll->EnableDoll();
  }
}

void DollSceneController::Dump(nlohmann::json& out) const {
  out["selected"] = selected_;
  out["buttons"] = static_cast<int>(buttons.size());
  out["rescues"] = rescues_;
}

void ForceTest::Update(const pk::Time&) {
  if (!world().input().KeyDown(pk::Key::Space)) return;
  if (auto* body = object().GetComponent<pk::RigidBody>()) body->AddForce({0, forceY, 0});
}

}  // namespace pufkin
