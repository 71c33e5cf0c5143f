/*
 * Writes the occluder's centre and radius, in object space, to JSON.
 */
#include "engine/render/soft_occluder.h"

#include <nlohmann/json.hpp>

namespace pk {

void SoftOccluder::Dump(nlohmann::json& out) const {
  out["center"] = {center.x, center.y, center.z};
  out["radius"] = radius;
}

}  // namespace pk
