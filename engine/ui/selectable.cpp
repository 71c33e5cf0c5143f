/*
 * Combines the control's own flags with a walk to the root, where one enabled, non-interactable
 * CanvasGroup is enough to refuse.
 */
#include "engine/ui/selectable.h"

#include "engine/core/object.h"
#include "engine/ui/canvas.h"

namespace pk {

bool Selectable::IsInteractable() const {
  if (!interactable || !isActiveAndEnabled()) return false;
  for (const Object* o = &object(); o; o = o->parent())
    if (auto* g = o->GetComponent<CanvasGroup>(); g && g->enabled() && !g->interactable) return false;
  return true;
}

}  // namespace pk
