#pragma once
// A developer's helper on Pufkin in the room, built into development builds only
// (PUFKIN_DEV_TOOLS): Escape (Android's back button) reloads the room, the body material shows
// both faces of its triangles, and Sit / Stand / Zhopa set those triggers, for trying moves from
// the debugger or a script without buying tricks.
#include <nlohmann/json_fwd.hpp>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace pk {
class Animator;
class MeshRenderer;
}  // namespace pk

namespace pufkin {

class Test final : public pk::Component {
 public:
  // Whether this build carries the developer's helpers at all.
  static constexpr bool kBuilt =
#if defined(PUFKIN_DEV_TOOLS) && PUFKIN_DEV_TOOLS
      true;
#else
      false;
#endif

  // --- designer-set; found on this object (the renderer: also below it) when empty
  pk::Handle<pk::MeshRenderer> rend;
  pk::Handle<pk::Animator> animator;

  void Sit();
  void Stand();
  void Zhopa();

  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const pk::Time& time) override;

 private:
  void Trigger(const char* name);
  int reloads_ = 0;
};

// Puts the helper on a character made for the room, in development builds; does nothing in
// release builds and packages.
void AddDevTest(pk::Object& pufkin);

}  // namespace pufkin
