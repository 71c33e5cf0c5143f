/*
 * Builds the character and fits him for the room. CreatePufkin instantiates, places and optionally
 * re-equips him with a state machine; AdaptPufkinForRoom then works on the finished object,
 * skipping parts he lacks.
 */
#include "game/character/creator.h"

#include "engine/animation/animator.h"
#include "game/character/pufkin_animation.h"
#include "game/character/pufkin_look_at.h"
#include "game/character/test.h"
#include "game/character/pufkin_ragdoll.h"
#include "game/character/pufkin_slaps.h"
#include "game/character/pufkin_template.h"

namespace pufkin {

pk::Object* Creator::CreatePufkin() {
  pk::Object* pufkin = world().Instantiate("Pufkin", pufkinPrefab ? pufkinPrefab : pk::Template(BuildPufkin),
                                           transform3D.Get());
  if (pk::Object* marker = pufkinTransform.Get()) {
    // Position and rotation are set in world space after parenting, so the parent's own transform
    // does not shift them; the scale is copied as local and still multiplies with the parent's.
    pufkin->SetPosition(marker->position());
    pufkin->SetRotation(marker->rotation());
    pufkin->localScale = marker->localScale;
  }
  if (animatorController)
    if (auto* animator = pufkin->GetComponent<pk::Animator>()) animator->SetController(animatorController);
  return pufkin;
}

void AdaptPufkinForRoom(pk::Object& pufkin) {
  if (auto* slaps = pufkin.GetComponent<PufkinSlaps>()) slaps->SetEnableTriggers(true);
  if (auto* anim = pufkin.GetComponent<PufkinAnimation>()) anim->idleAnimation = true;
  if (auto* ragdoll = pufkin.GetComponent<PufkinRagdoll>()) ragdoll->DestroyRagdollComponents();
  DestroyRootBody(pufkin);
  // After the animator on the same object, so its turn lands on the pose of the frame.
  if (!pufkin.GetComponent<PufkinLookAt>()) pufkin.AddComponent<PufkinLookAt>();
  // Like the check above, this keeps a repeated call from adding a second helper.
  if (!pufkin.GetComponent<Test>()) AddDevTest(pufkin);
}

}  // namespace pufkin
