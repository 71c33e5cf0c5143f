/*
 * Gives a character a few debugging hooks. Start finds the renderer and animator and swaps in a
 * private material, Update polls the key that reloads the scene, and the named moves all go
 * through Trigger to the animator.
 */
#include "game/character/test.h"

#include <nlohmann/json.hpp>

#include "engine/animation/animator.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/mesh_renderer.h"
#include "game/character/pufkin_parts.h"
#include "game/state/scene_indices.h"

namespace pufkin {

void Test::Start() {
  // A renderer set by the designer wins, then one on this object, then the first body renderer
  // listed by PufkinParts.
  if (!rend) rend = object().GetComponent<pk::MeshRenderer>();
  if (!rend)
    if (PufkinParts* parts = object().GetComponent<PufkinParts>(); parts && !parts->bodyRenderers.empty())
      rend = parts->bodyRenderers.front();
  if (!animator) animator = object().GetComponent<pk::Animator>();
  // "_Cull" 2 culls back faces only. A private copy: the material is shared with other parts.
  if (pk::MeshRenderer* r = rend.Get(); r && r->material()) {
    auto own = r->material()->Clone();
    own->SetFloat("_Cull", 2);
    r->SetMaterial(std::move(own));
  }
}

void Test::Update(const pk::Time&) {
  if (!world().input().KeyDown(pk::Key::Escape)) return;
  pk::Log::Info("Test: Escape, reloading the room");
  ++reloads_;
  world().LoadScene(kMainSceneIndex);
}

void Test::Trigger(const char* name) {
  // The handle is resolved at each call; with no animator the trigger is dropped silently.
  if (pk::Animator* a = animator.Get()) a->SetTrigger(name);
}

void Test::Sit() { Trigger("Sit"); }
void Test::Stand() { Trigger("Stand"); }
void Test::Zhopa() { Trigger("Zhopa"); }

void Test::Dump(nlohmann::json& out) const {
  const pk::MeshRenderer* r = rend.Get();
  // Reads 0 when there is no renderer or no material.
  out["cull"] = r && r->material() ? r->material()->GetFloat("_Cull", 2) : 0.0f;
  out["reloads"] = reloads_;
}

void AddDevTest(pk::Object& pufkin) {
  // This is not a template, so the call must compile even in builds where kBuilt is false.
  if constexpr (Test::kBuilt) pufkin.AddComponent<Test>();
}

}  // namespace pufkin
