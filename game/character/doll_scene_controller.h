#pragma once
// The doll scene: three mode buttons (the rag doll, grow, shrink) and the way back to the room.
// It makes Pufkin on its first frame and keeps the rag doll sane whatever the finger does: no
// part faster than a throw can be, no spin that never stops, and a doll that somehow left the
// play box comes back to his pose.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/physics/bounds.h"
#include "game/character/pufkin_ragdoll.h"

namespace pk {
class Object;
}

namespace pufkin {

class Creator;
class PufkinRagdoll;
class PufkinScale;
class SuperButton;

class DollSceneController final : public pk::Component {
 public:
  // --- designer-set
  pk::Handle<Creator> creator;
  pk::Handle<PufkinScale> pufkinScale;
  pk::Color disableMaterial = pk::Color(0.8f, 0.8f, 0.85f, 0.75f);  // tint of the modes not chosen
  pk::Color enableMaterial = pk::Color::White();           // tint of the chosen mode
  std::vector<pk::Handle<SuperButton>> buttons;            // modes 0 doll, 1 grow, 2 shrink
  pk::Bounds playBox{{-6, -4, -3}, {6, 6, 3}};            // where the parts may be
  float frontZ = -1.3f;  // the glass in front of the box: parts bounce softly off this line
  float maxSpeed = 22;  // m/s: faster than any throw the finger gives
  float maxSpin = 25;   // rad/s

  static inline pk::Handle<DollSceneController> Instance;

  void _SetActiveAction_(int actionNum);
  void _ResetDoll_();
  void _GoToMain_();
  void UpdateButtons(int num);

  PufkinRagdoll* ragdoll() const { return ragdoll_.Get(); }
  pk::Object* pufkin() const { return pufkin_.Get(); }

  std::string TypeName() const override { return "DollSceneController"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void Start() override;
  void FixedUpdate(const pk::Time&) override;

 private:
  pk::Handle<pk::Object> pufkin_;
  pk::Handle<PufkinRagdoll> ragdoll_;
  int selected_ = 0;
  int rescues_ = 0;
};

// The doll's body parts as the doll scene wants them: impact sounds, scale bounds, damping that
// lets a thrown part come to rest, and their shapes handed to the scale modes.
void AdaptPufkinForDoll(pk::Object& pufkin, PufkinScale* scale);

// The debug push: Space adds an upward force to its own body each frame.
class ForceTest final : public pk::Component {
 public:
  float forceY = 300;
  std::string TypeName() const override { return "ForceTest"; }

 protected:
  void Update(const pk::Time&) override;
};

}  // namespace pufkin
