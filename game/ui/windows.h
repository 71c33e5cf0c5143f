#pragma once
// Screens find each other by type, so no screen holds references to the others.
#include "engine/core/world.h"

namespace pufkin {

class Windows {
 public:
  // The first screen of type T among all loaded objects, closed (inactive) ones included.
  // Null when the scene has none.
  template <class T>
  [[nodiscard]] static T* GetWindow(const pk::World& world) {
    return world.FindObjectOfType<T>(true);
  }
};

}  // namespace pufkin
