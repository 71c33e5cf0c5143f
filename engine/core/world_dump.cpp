/*
 * Turns the live world into JSON for automation: scenes first, then a flat list of objects in
 * parent-before-child order, then time and whatever the services add. Objects waiting for
 * destruction are left out together with their subtrees.
 */
#include "engine/core/world.h"

#include <nlohmann/json.hpp>

namespace pk {

namespace {
void DumpObject(const Object& o, nlohmann::json& list) {
  if (o.destroyPending()) return;
  nlohmann::json j;
  j["path"] = o.Path();
  j["active"] = o.activeSelf();
  j["activeInHierarchy"] = o.activeInHierarchy();
  if (o.tag() != "Untagged") j["tag"] = o.tag();
  nlohmann::json comps = nlohmann::json::object();
  for (auto& c : o.components()) {
    nlohmann::json state = nlohmann::json::object();
    c->Dump(state);
    if (!c->enabled()) state["enabled"] = false;
    std::string key = c->TypeName();
    // Keeps components of one type apart: three named Box become "Box", "Box#2" and "Box#3".
    for (int n = 2; comps.contains(key); ++n) key = c->TypeName() + "#" + std::to_string(n);
    comps[key] = std::move(state);
  }
  j["components"] = std::move(comps);
  list.push_back(std::move(j));
  for (Object* c : o.children()) DumpObject(*c, list);
}
}  // namespace

void World::Dump(nlohmann::json& out) const {
  nlohmann::json scenes = nlohmann::json::array();
  if (activeScene_.buildIndex >= 0) scenes.push_back({{"name", activeScene_.name}, {"buildIndex", activeScene_.buildIndex}});
  bool survivors = false;
  for (Object* r : rootPtrs_) survivors = survivors || r->survivesLoads_;
  // Survivors belong to no registered scene, so they show up under a pseudo scene with index -1.
  if (survivors) scenes.push_back({{"name", "DontDestroyOnLoad"}, {"buildIndex", -1}});
  out["scenes"] = std::move(scenes);
  nlohmann::json objects = nlohmann::json::array();
  for (Object* r : rootPtrs_) DumpObject(*r, objects);
  out["objects"] = std::move(objects);
  out["timeScale"] = time_.timeScale;
  out["frame"] = time_.frameCount;
  // Services get the root object itself and can add top-level keys beside these.
  for (auto& s : services_) s.service->Dump(*this, out);
}

}  // namespace pk
