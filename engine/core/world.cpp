#include "engine/core/world.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

#include "engine/core/camera.h"
#include "engine/core/log.h"

namespace pk {

// ---------------------------------------------------------------- handles

namespace {
// Live worlds by serial. The game has one thread; tests make worlds one after another.
std::vector<World*>& Worlds() {
  static std::vector<World*> worlds{nullptr};  // serial 0 names no world
  return worlds;
}
}  // namespace

void* detail::ResolveSlot(const SlotRef& ref) {
  if (ref.generation == 0) return nullptr;
  auto& worlds = Worlds();
  if (ref.world >= worlds.size() || !worlds[ref.world]) return nullptr;
  return worlds[ref.world]->ResolveSlot(ref.index, ref.generation);
}

detail::SlotRef World::AllocSlot(void* p) {
  uint32_t index;
  if (!freeSlots_.empty()) {
    index = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.push_back({});
  }
  slots_[index].ptr = p;
  return {serial_, index, slots_[index].generation};
}

void World::FreeSlot(detail::SlotRef& ref) {
  if (ref.generation == 0 || ref.index >= slots_.size()) return;
  Slot& s = slots_[ref.index];
  if (s.generation != ref.generation) return;
  s.ptr = nullptr;
  if (++s.generation == 0) s.generation = 1;
  freeSlots_.push_back(ref.index);
  ref = {};
}

// ---------------------------------------------------------------- life of the world

World::World(uint64_t randomSeed) : random_(randomSeed) {
  auto& worlds = Worlds();
  serial_ = static_cast<uint32_t>(worlds.size());
  worlds.push_back(this);
  updateList_.reserve(1024);
}

World::~World() {
  for (Object* r : std::vector<Object*>(rootPtrs_)) MarkDestroy(*r);
  DrainDestroyQueues();
  scheduler_.DestroyAllRoutines();  // before the services a routine's locals may refer to
  while (!services_.empty()) services_.pop_back();  // newest first
  Worlds()[serial_] = nullptr;
}

// ---------------------------------------------------------------- objects

Object* World::NewObject(std::string name, Object* parent, bool building) {
  PK_ASSERT(!parent || &parent->world() == this, "parent from another world");
  auto owned = std::unique_ptr<Object>(new Object(*this, std::move(name)));
  Object* o = owned.get();
  o->slot_ = AllocSlot(o);
  o->building_ = building;
  o->parent_ = parent;
  if (parent) {
    parent->children_.push_back(std::move(owned));
    parent->childPtrs_.push_back(o);
  } else {
    roots_.push_back(std::move(owned));
    rootPtrs_.push_back(o);
  }
  ++liveObjects_;
  RefreshActive(*o, parent ? parent->activeInHierarchy_ : true);
  return o;
}

Object* World::CreateObject(std::string name, Object* parent) { return NewObject(std::move(name), parent, false); }

Object* World::Instantiate(std::string name, const Template& tmpl, Object* parent) {
  Object* root = NewObject(std::move(name), parent, true);
  Handle<Object> h = root;
  if (tmpl) tmpl(*root);
  if (!h.Get()) return nullptr;
  root->building_ = false;
  RefreshActive(*root, root->parent_ ? root->parent_->activeInHierarchy_ : true);
  return root;
}

Object* World::Clone(const Object& source, Object* parent) {
  std::function<void(const Object&, Object&)> copyInto = [&](const Object& src, Object& dst) {
    dst.tag_ = src.tag_;
    dst.activeSelf_ = src.activeSelf_;
    dst.localPosition = src.localPosition;
    dst.localRotation = src.localRotation;
    dst.localScale = src.localScale;
    for (size_t i = 0; i < src.components_.size(); ++i) {
      const Component& c = *src.components_[i];
      if (c.destroyed_) continue;
      auto cloner = src.cloners_[i];
      if (!cloner) {
        Log::Warning("Clone: component ", c.TypeName(), " of ", src.Path(), " cannot be copied; skipped");
        continue;
      }
      auto copy = cloner(c);
      copy->enabled_ = c.enabled_;
      dst.AttachComponent(std::move(copy), cloner);
    }
    for (Object* child : src.childPtrs_) {
      if (child->destroyPending_) continue;
      Object* dc = NewObject(child->name_, &dst, false);
      copyInto(*child, *dc);
    }
  };
  Object* root = NewObject(source.name_, parent, true);
  copyInto(source, *root);
  root->building_ = false;
  RefreshActive(*root, root->parent_ ? root->parent_->activeInHierarchy_ : true);
  return root;
}

void World::DontDestroyOnLoad(Object* object) {
  if (!object) return;
  object->root().survivesLoads_ = true;
}

// ---------------------------------------------------------------- activation

void World::RefreshActive(Object& o, bool parentActive) {
  bool now = parentActive && o.activeSelf_ && !o.building_ && !o.destroyPending_;
  if (now == o.activeInHierarchy_) return;
  o.activeInHierarchy_ = now;
  Handle<Object> self = &o;
  if (now) {
    for (size_t i = 0; i < o.components_.size(); ++i) {
      ActivateComponent(*o.components_[i]);
      if (!self.Get() || o.activeInHierarchy_ != now) return;  // a callback changed it again
    }
  } else {
    for (size_t i = 0; i < o.components_.size(); ++i) {
      Component& c = *o.components_[i];
      DeactivateComponent(c, true);
      if (!self.Get() || o.activeInHierarchy_ != now) return;
    }
  }
  std::vector<Handle<Object>> kids(o.childPtrs_.begin(), o.childPtrs_.end());
  for (auto& k : kids) {
    Object* child = k.Get();
    if (!child || child->parent_ != &o) continue;
    RefreshActive(*child, o.activeInHierarchy_);
    if (o.activeInHierarchy_ != now) return;
  }
}

void World::ActivateComponent(Component& c) {
  if (c.destroyed_ || !c.object_->activeInHierarchy_) return;
  Handle<Component> h = &c;
  if (!c.awoken_) {
    c.awoken_ = true;
    c.Awake();
    if (!h.Get() || c.destroyed_ || !c.object_->activeInHierarchy_) return;
  }
  if (!c.enabled_ || c.onEnableCalled_) return;
  c.onEnableCalled_ = true;
  AddToUpdateList(c);
  QueueStart(c);
  c.OnEnable();
}

void World::DeactivateComponent(Component& c, bool stopRoutines) {
  if (c.onEnableCalled_) {
    c.onEnableCalled_ = false;
    RemoveFromUpdateList(c);
    c.OnDisable();
  }
  if (stopRoutines) scheduler_.StopRoutinesOf(c);
}

void World::AddToUpdateList(Component& c) {
  if (c.updateIndex_ >= 0) return;
  c.updateIndex_ = static_cast<int32_t>(updateList_.size());
  updateList_.push_back(&c);
}

void World::RemoveFromUpdateList(Component& c) {
  if (c.updateIndex_ < 0) return;
  updateList_[c.updateIndex_] = nullptr;
  c.updateIndex_ = -1;
  updateListHoles_ = true;
}

void World::CompactUpdateList() {
  if (!updateListHoles_ || iterating_ > 0) return;
  size_t w = 0;
  for (size_t r = 0; r < updateList_.size(); ++r) {
    Component* c = updateList_[r];
    if (!c) continue;
    c->updateIndex_ = static_cast<int32_t>(w);
    updateList_[w++] = c;
  }
  updateList_.resize(w);
  updateListHoles_ = false;
}

void World::QueueStart(Component& c) {
  if (c.started_ || c.pendingStart_) return;
  c.pendingStart_ = true;
  pendingStart_.push_back(&c);
}

// ---------------------------------------------------------------- destruction

void World::Destroy(Object* object, float delay) {
  if (!object) return;
  if (delay > 0) {
    delayedDestroy_.push_back({object, time_.timeMicros + SecondsToMicros(delay)});
    return;
  }
  MarkDestroy(*object);
}

void World::Destroy(Component* component) {
  if (!component || component->destroyed_) return;
  componentDestroyQueue_.push_back(component);
}

void World::DestroyImmediate(Object* object) {
  if (!object) return;
  MarkDestroy(*object);
  DrainDestroyQueues();
}

void World::MarkDestroy(Object& o) {
  if (o.destroyPending_) return;
  o.destroyPending_ = true;
  destroyQueue_.push_back(&o);
  std::vector<Object*> stack(o.childPtrs_.begin(), o.childPtrs_.end());
  while (!stack.empty()) {
    Object* c = stack.back();
    stack.pop_back();
    c->destroyPending_ = true;
    stack.insert(stack.end(), c->childPtrs_.begin(), c->childPtrs_.end());
  }
}

void World::CallOnDestroy(Object& o) {
  Handle<Object> self = &o;
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    if (c.destroyed_) continue;
    c.destroyed_ = true;
    scheduler_.StopRoutinesOf(c);
    c.CancelAllInvokes();
    if (c.awoken_) c.OnDestroy();
    if (!self.Get()) return;
  }
  for (size_t i = 0; i < o.childPtrs_.size(); ++i) CallOnDestroy(*o.childPtrs_[i]);
}

void World::ReleaseObject(std::unique_ptr<Object> owned) {
  Object& o = *owned;
  for (auto& child : o.children_) ReleaseObject(std::move(child));
  o.children_.clear();
  o.childPtrs_.clear();
  for (auto& c : o.components_) {
    RemoveFromUpdateList(*c);
    FreeSlot(c->slot_);
  }
  FreeSlot(o.slot_);
  --liveObjects_;
  owned.reset();
}

void World::DestroyObjectNow(Object& o) {
  Handle<Object> self = &o;
  // Disabled first (the object counts as inactive once it is going), then destroyed.
  RefreshActive(o, false);
  if (!self.Get()) return;
  CallOnDestroy(o);
  if (!self.Get()) return;
  auto& owners = o.parent_ ? o.parent_->children_ : roots_;
  auto& ptrs = o.parent_ ? o.parent_->childPtrs_ : rootPtrs_;
  std::unique_ptr<Object> owned;
  for (auto it = owners.begin(); it != owners.end(); ++it)
    if (it->get() == &o) {
      owned = std::move(*it);
      owners.erase(it);
      break;
    }
  std::erase(ptrs, &o);
  if (owned) ReleaseObject(std::move(owned));
}

void World::DestroyComponentNow(Component& c) {
  Object& o = *c.object_;
  if (!c.destroyed_) {
    DeactivateComponent(c, true);
    c.destroyed_ = true;
    scheduler_.StopRoutinesOf(c);
    c.CancelAllInvokes();
    if (c.awoken_) c.OnDestroy();
  }
  for (size_t i = 0; i < o.components_.size(); ++i)
    if (o.components_[i].get() == &c) {
      RemoveFromUpdateList(c);
      FreeSlot(c.slot_);
      auto owned = std::move(o.components_[i]);
      o.components_.erase(o.components_.begin() + static_cast<long>(i));
      o.cloners_.erase(o.cloners_.begin() + static_cast<long>(i));
      return;
    }
}

void World::DrainDestroyQueues() {
  // OnDestroy callbacks may destroy more; a bound keeps a buggy cycle from hanging the game.
  for (int round = 0; round < 64; ++round) {
    if (destroyQueue_.empty() && componentDestroyQueue_.empty()) return;
    componentDestroyScratch_.clear();
    componentDestroyScratch_.swap(componentDestroyQueue_);
    for (auto& h : componentDestroyScratch_)
      if (Component* c = h.Get()) DestroyComponentNow(*c);
    destroyScratch_.clear();
    destroyScratch_.swap(destroyQueue_);
    for (auto& h : destroyScratch_)
      if (Object* o = h.Get()) DestroyObjectNow(*o);
  }
  Log::Error("Destroy callbacks kept destroying objects for 64 rounds; the rest waits a frame");
}

void World::FlushDestroyed() {
  if (!delayedDestroy_.empty()) {
    for (auto& d : delayedDestroy_)
      if (d.dueUs <= time_.timeMicros) {
        if (Object* o = d.object.Get()) MarkDestroy(*o);
        d.object.Reset();
      }
    std::erase_if(delayedDestroy_, [](const DelayedDestroy& d) { return d.object.IsNull() || !d.object.Get(); });
  }
  DrainDestroyQueues();
}

// ---------------------------------------------------------------- lookups

Object* World::Find(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  for (Object* r : rootPtrs_) {
    if (r->destroyPending_ || r->name_ != first) continue;
    if (slash == std::string_view::npos) return r;
    if (Object* o = r->FindChild(path.substr(slash + 1))) return o;
  }
  return nullptr;
}

namespace {
template <class Pred>
Object* FindDepthFirst(Object* o, bool includeInactive, const Pred& pred) {
  if (o->destroyPending()) return nullptr;
  if (!includeInactive && !o->activeInHierarchy()) return nullptr;
  if (pred(*o)) return o;
  for (Object* c : o->children())
    if (Object* f = FindDepthFirst(c, includeInactive, pred)) return f;
  return nullptr;
}
template <class Pred>
void CollectDepthFirst(Object* o, bool includeInactive, const Pred& pred, std::vector<Object*>& out) {
  if (o->destroyPending()) return;
  if (!includeInactive && !o->activeInHierarchy()) return;
  if (pred(*o)) out.push_back(o);
  for (Object* c : o->children()) CollectDepthFirst(c, includeInactive, pred, out);
}
}  // namespace

Object* World::FindByName(std::string_view name, bool includeInactive) const {
  for (Object* r : rootPtrs_)
    if (Object* f = FindDepthFirst(r, includeInactive, [&](const Object& o) { return o.name() == name; })) return f;
  return nullptr;
}

Object* World::FindWithTag(std::string_view tag, bool includeInactive) const {
  for (Object* r : rootPtrs_)
    if (Object* f = FindDepthFirst(r, includeInactive, [&](const Object& o) { return o.tag() == tag; })) return f;
  return nullptr;
}

void World::FindAllWithTag(std::string_view tag, std::vector<Object*>& out, bool includeInactive) const {
  for (Object* r : rootPtrs_) CollectDepthFirst(r, includeInactive, [&](const Object& o) { return o.tag() == tag; }, out);
}

// ---------------------------------------------------------------- scenes

void World::RegisterScene(int buildIndex, std::string name, SceneBuilder build, std::vector<ScenePreload> preload) {
  for (auto& s : scenes_)
    if (s.buildIndex == buildIndex) {
      s = {buildIndex, std::move(name), std::move(build), std::move(preload)};
      return;
    }
  scenes_.push_back({buildIndex, std::move(name), std::move(build), std::move(preload)});
}

bool World::HasScene(int buildIndex) const { return FindScene(buildIndex) != nullptr; }

const World::RegisteredScene* World::FindScene(int buildIndex) const {
  for (auto& s : scenes_)
    if (s.buildIndex == buildIndex) return &s;
  return nullptr;
}

const World::RegisteredScene* World::FindScene(std::string_view name) const {
  for (auto& s : scenes_)
    if (s.name == name) return &s;
  return nullptr;
}

int World::SceneBuildIndex(std::string_view name) const {
  const RegisteredScene* s = FindScene(name);
  return s ? s->buildIndex : -1;
}

void World::LoadScene(int buildIndex) {
  if (!FindScene(buildIndex)) {
    Log::Error("LoadScene: no scene with build index ", buildIndex);
    return;
  }
  pendingLoad_ = buildIndex;
}

void World::LoadScene(std::string_view name) {
  const RegisteredScene* s = FindScene(name);
  if (!s) {
    Log::Error("LoadScene: no scene named '", name, "'");
    return;
  }
  pendingLoad_ = s->buildIndex;
}

std::shared_ptr<AsyncLoad> World::LoadSceneAsync(int buildIndex) {
  auto op = std::make_shared<AsyncLoad>();
  if (!FindScene(buildIndex)) {
    Log::Error("LoadSceneAsync: no scene with build index ", buildIndex);
    op->done_ = true;
    op->progress_ = 1;
    return op;
  }
  op->buildIndex_ = buildIndex;
  if (asyncLoad_) {
    asyncLoad_->done_ = true;  // superseded
    asyncLoad_->progress_ = 1;
  }
  asyncLoad_ = op;
  return op;
}

std::shared_ptr<AsyncLoad> World::LoadSceneAsync(std::string_view name) {
  const RegisteredScene* s = FindScene(name);
  if (!s) {
    Log::Error("LoadSceneAsync: no scene named '", name, "'");
    auto op = std::make_shared<AsyncLoad>();
    op->done_ = true;
    op->progress_ = 1;
    return op;
  }
  return LoadSceneAsync(s->buildIndex);
}

void World::RunSceneLoad() {
  if (asyncLoad_) {
    auto op = asyncLoad_;
    const RegisteredScene* s = FindScene(op->buildIndex_);
    if (s && op->stepsDone_ < s->preload.size()) {
      s->preload[op->stepsDone_](*this);
      ++op->stepsDone_;
      op->progress_ = 0.9f * static_cast<float>(op->stepsDone_) / static_cast<float>(s->preload.size());
      return;
    }
    asyncLoad_.reset();
    pendingLoad_ = -1;
    if (s) {
      RegisteredScene copy = *s;  // the builder may register scenes
      ActivateScene(copy);
    }
    op->progress_ = 1;
    op->done_ = true;
    return;
  }
  if (pendingLoad_ >= 0) {
    const RegisteredScene* s = FindScene(pendingLoad_);
    pendingLoad_ = -1;
    if (s) {
      RegisteredScene copy = *s;
      ActivateScene(copy);
    }
  }
}

void World::ActivateScene(const RegisteredScene& scene) {
  Log::Info("Loading scene '", scene.name, "' (", scene.buildIndex, ")");
  for (Object* r : std::vector<Object*>(rootPtrs_))
    if (!r->survivesLoads_) MarkDestroy(*r);
  DrainDestroyQueues();
  activeScene_ = {scene.buildIndex, scene.name};
  time_.sceneStartMicros = time_.timeMicros;
  time_.time = 0;
  time_.unscaledTime = 0;
  if (scene.build) scene.build(*this);
  for (auto& s : services_) s.service->OnSceneLoaded(*this);
}

// ---------------------------------------------------------------- the frame

void World::SetTimeScale(float scale) { time_.timeScale = scale < 0 ? 0 : scale; }

void World::Frame(int64_t unscaledMicros) {
  PK_ASSERT(!inFrame_, "World::Frame called from inside a frame");
  if (unscaledMicros < 0) unscaledMicros = 0;
  inFrame_ = true;
  ++time_.frameCount;
  int64_t scaledMicros = static_cast<int64_t>(static_cast<double>(unscaledMicros) * time_.timeScale + 0.5);
  time_.unscaledDeltaTime = static_cast<float>(MicrosToSeconds(unscaledMicros));
  time_.deltaTime = static_cast<float>(MicrosToSeconds(scaledMicros));
  time_.timeMicros += scaledMicros;
  time_.unscaledTimeMicros += unscaledMicros;
  time_.startupMicros += unscaledMicros;
  time_.time = static_cast<float>(MicrosToSeconds(time_.timeMicros - time_.sceneStartMicros));
  time_.unscaledTime += time_.unscaledDeltaTime;
  time_.realtimeSinceStartup = static_cast<float>(MicrosToSeconds(time_.startupMicros));

  inputDispatch_.Dispatch(input_);
  RunPhysicsSteps(scaledMicros);
  RunStarts();
  RunUpdates();
  scheduler_.RunRoutines();
  scheduler_.RunInvokes();
  tweens_.Run(time_);
  for (auto& s : services_) s.service->Render(*this);
  FlushDestroyed();
  RunSceneLoad();
  CompactUpdateList();
  for (auto& s : services_) s.service->EndFrame(*this);
  inFrame_ = false;
}

void World::RunPhysicsSteps(int64_t scaledMicros) {
  fixedAccumulatorUs_ += scaledMicros;
  int steps = 0;
  while (fixedAccumulatorUs_ >= kFixedStepMicros) {
    if (steps >= maxPhysicsStepsPerFrame) {
      fixedAccumulatorUs_ %= kFixedStepMicros;  // drop what a slow frame could not catch up
      break;
    }
    Time ft = time_;
    ft.deltaTime = kFixedStep;
    ForEachUpdatable([&ft](Component& c) { c.FixedUpdate(ft); });
    for (size_t i = 0; i < services_.size(); ++i) services_[i].service->PhysicsStep(*this, kFixedStep);
    fixedAccumulatorUs_ -= kFixedStepMicros;
    ++steps;
  }
}

void World::RunStarts() {
  if (pendingStart_.empty()) return;
  startScratch_.clear();
  startScratch_.swap(pendingStart_);
  for (auto& h : startScratch_) {
    Component* c = h.Get();
    if (!c) continue;
    c->pendingStart_ = false;
    if (c->started_ || !c->onEnableCalled_ || c->object_->destroyPending_) continue;
    c->started_ = true;
    c->Start();
  }
}

template <class F>
void World::ForEachUpdatable(F&& f) {
  CompactUpdateList();
  ++iterating_;
  size_t n = updateList_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = updateList_[i];
    if (!c || !c->started_ || c->object_->destroyPending_) continue;
    f(*c);
  }
  --iterating_;
  CompactUpdateList();
}

void World::RunUpdates() {
  ForEachUpdatable([this](Component& c) { c.Update(time_); });
}

// ---------------------------------------------------------------- contacts

void World::SendContact(Object& target, ContactKind kind, const ContactEvent& ev) {
  if (!target.activeInHierarchy_ || target.destroyPending_) return;
  Handle<Object> h = &target;
  for (size_t i = 0; i < target.components_.size(); ++i) {
    Component* c = target.components_[i].get();
    if (!c->isActiveAndEnabled()) continue;
    switch (kind) {
      case ContactKind::TriggerEnter: c->OnTriggerEnter(ev); break;
      case ContactKind::TriggerExit: c->OnTriggerExit(ev); break;
      case ContactKind::CollisionEnter: c->OnCollisionEnter(ev); break;
    }
    if (!h.Get() || !target.activeInHierarchy_) return;
  }
}

// ---------------------------------------------------------------- lifecycle

void World::ApplicationPause(bool paused) {
  std::vector<Handle<Component>> all;
  for (Component* c : updateList_)
    if (c) all.push_back(c);
  for (auto& h : all)
    if (Component* c = h.Get()) c->OnApplicationPause(paused);
  for (auto& s : services_) s.service->OnApplicationPause(*this, paused);
}

void World::ApplicationQuit() {
  std::vector<Handle<Component>> all;
  for (Component* c : updateList_)
    if (c) all.push_back(c);
  for (auto& h : all)
    if (Component* c = h.Get()) c->OnApplicationQuit();
  for (auto& s : services_) s.service->OnApplicationQuit(*this);
}

// ---------------------------------------------------------------- dump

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
  if (survivors) scenes.push_back({{"name", "DontDestroyOnLoad"}, {"buildIndex", -1}});
  out["scenes"] = std::move(scenes);
  nlohmann::json objects = nlohmann::json::array();
  for (Object* r : rootPtrs_) DumpObject(*r, objects);
  out["objects"] = std::move(objects);
  out["timeScale"] = time_.timeScale;
  out["frame"] = time_.frameCount;
  for (auto& s : services_) s.service->Dump(*this, out);
}

}  // namespace pk
