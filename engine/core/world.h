#pragma once
// The world: every live scene object, the frame loop, time, routines, delayed calls, tweens,
// scenes and the services that plug into the frame. One per running game (tests make their own).
//
// Frame order (World::Frame, in world_frame.cpp):
//   input events -> physics steps (FixedUpdate, services' PhysicsStep with contact callbacks)
//   -> Start -> Update -> routines -> delayed calls -> tweens -> render -> destruction
//   -> scene load -> services' EndFrame
//
// The rest lives by job: world.cpp (handles, objects, activation, lookups, app lifecycle),
// world_destruction.cpp, world_scene_loading.cpp, world_dump.cpp, and the parts with state of
// their own: Scheduler (routines, delayed calls), InputDispatcher (pointer and keys), TweenRunner.
#include <nlohmann/json_fwd.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/input.h"
#include "engine/core/input_dispatcher.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/scheduler.h"
#include "engine/core/service.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/core/tween.h"

namespace pk {

struct SceneInfo {
  int buildIndex = -1;
  std::string name;
};

// Builds a scene's objects. Preload steps (optional) run one per frame before the scene is
// built, and drive the progress of an asynchronous load.
using SceneBuilder = std::function<void(World&)>;
using ScenePreload = std::function<void(World&)>;

// What the running scene asks of the device. The platform applies it each frame (on a desktop the
// orientation only keeps the window portrait; on a phone it locks the screen).
struct DeviceWishes {
  enum class Orientation : uint8_t { Any, Portrait, Landscape } orientation = Orientation::Any;
  int targetFrameRate = 60;
  bool screenNeverSleeps = false;
};

class AsyncLoad {
 public:
  float progress() const { return progress_; }  // 0 .. 0.9 while loading, 1 when done
  bool IsDone() const { return done_; }

 private:
  friend class World;
  int buildIndex_ = -1;
  size_t stepsDone_ = 0;
  float progress_ = 0;
  bool done_ = false;
};

// A template builds an object tree under the root it is handed. The root stays inactive while the
// template runs, so every component is created (Awake) once the whole tree exists.
using Template = std::function<void(Object& root)>;

// A template with an identity: the copies of a prefab are one prefab, as a prefab asset is, so a
// pool can keep what it built and hand it out again for it (copies of a Template cannot be told
// apart).
class Prefab {
 public:
  Prefab() = default;
  Prefab(Template build) : build_(std::make_shared<const Template>(std::move(build))) {}  // NOLINT(google-explicit-constructor)
  const Template& build() const {
    static const Template none = [](Object&) {};
    return build_ && *build_ ? *build_ : none;
  }
  const void* id() const { return build_.get(); }
  explicit operator bool() const { return build_ && *build_; }

 private:
  std::shared_ptr<const Template> build_;
};

class World {
 public:
  explicit World(uint64_t randomSeed = 1);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // --- frame
  // Runs one frame of `unscaledMicros` real time.
  void Frame(int64_t unscaledMicros);
  const Time& time() const { return time_; }
  float timeScale() const { return time_.timeScale; }
  void SetTimeScale(float scale);
  int maxPhysicsStepsPerFrame = 8;  // the rest of a long frame is dropped (no spiral of death)
  bool inFrame() const { return inFrame_; }

  // --- objects
  Object* CreateObject(std::string name, Object* parent = nullptr);
  Object* Instantiate(std::string name, const Template& tmpl, Object* parent = nullptr);
  // Copies a tree: names, tags, flags, transforms and every copyable component's fields.
  Object* Clone(const Object& source, Object* parent = nullptr);
  // Destruction happens at the end of the frame (or of the frame in which `delay` seconds of
  // scaled time have passed). Handles test absent from then on.
  void Destroy(Object* object, float delay = 0);
  void Destroy(Component* component);
  // Right now (outside callbacks: tests, scene unloads).
  void DestroyImmediate(Object* object);
  // The object's root survives scene loads.
  void DontDestroyOnLoad(Object* object);

  template <class T>
  T* Get(const Handle<T>& h) const { return h.Get(); }

  // --- lookups (inactive objects included unless said otherwise)
  const std::vector<Object*>& roots() const { return rootPtrs_; }
  [[nodiscard]] Object* Find(std::string_view path) const;  // "Canvas/WindowGameplay/ButtonFood"
  [[nodiscard]] Object* FindByName(std::string_view name, bool includeInactive = true) const;  // anywhere
  [[nodiscard]] Object* FindWithTag(std::string_view tag, bool includeInactive = false) const;
  void FindAllWithTag(std::string_view tag, std::vector<Object*>& out, bool includeInactive = false) const;
  template <class T>
  [[nodiscard]] T* FindObjectOfType(bool includeInactive = false) const;
  template <class T>
  void FindObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const;
  size_t objectCount() const { return liveObjects_; }

  // --- scenes
  void RegisterScene(int buildIndex, std::string name, SceneBuilder build, std::vector<ScenePreload> preload = {});
  [[nodiscard]] bool HasScene(int buildIndex) const;
  // Replaces the current scene at the end of this frame (survivors stay).
  void LoadScene(int buildIndex);
  void LoadScene(std::string_view name);
  std::shared_ptr<AsyncLoad> LoadSceneAsync(std::string_view name);
  std::shared_ptr<AsyncLoad> LoadSceneAsync(int buildIndex);
  const SceneInfo& activeScene() const { return activeScene_; }
  [[nodiscard]] int SceneBuildIndex(std::string_view name) const;  // -1: no such scene

  // --- services
  template <class T>
  [[nodiscard]] T* GetService() const;
  // Adds a service; the world owns it. Returns it for convenience.
  template <class T>
  T* AddService(std::unique_ptr<T> service);
  // The service of type T, made with T(World&) the first time it is asked for.
  template <class T>
  T& EnsureService();

  // --- platform state
  Input& input() { return input_; }
  const Input& input() const { return input_; }
  Random& random() { return random_; }
  const WallClock& clock() const { return *clock_; }
  void SetClock(const WallClock* clock) { clock_ = clock ? clock : &defaultClock_; }
  Vec2 screenSize() const { return screenSize_; }
  void SetScreenSize(Vec2 px) { screenSize_ = px; }
  DeviceWishes& device() { return device_; }
  const DeviceWishes& device() const { return device_; }
  // Layered settings (defaults, user file, command line), filled by the app at start.
  Settings& settings() { return settings_; }
  const Settings& settings() const { return settings_; }
  // Where a pointer must go to hit `object` (pixels, origin bottom left): the services are asked
  // in HitPriority order; else the main camera's projection of its position (false when there is
  // no camera or the object is behind it).
  [[nodiscard]] bool ScreenPointOf(const Object& object, Vec2& outPx) const;
  // Delivers a contact callback to every active and enabled component of `target` (physics
  // services call this after their step).
  enum class ContactKind : uint8_t { TriggerEnter, TriggerExit, CollisionEnter };
  void SendContact(Object& target, ContactKind kind, const ContactEvent& ev);
  // The pointer's current target (pressed object), if any.
  Object* pressedObject() const { return inputDispatch_.pressedObject(); }

  // --- app lifecycle, forwarded to components and services
  void ApplicationPause(bool paused);
  void ApplicationQuit();
  bool quitRequested() const { return quitRequested_; }
  void RequestQuit() { quitRequested_ = true; }

  // --- tweens
  TweenId TweenMove(Object& target, Vec3 to, float seconds, TweenOptions options = {});
  TweenId TweenLocalMove(Object& target, Vec3 to, float seconds, TweenOptions options = {});
  TweenId TweenScale(Object& target, Vec3 to, float seconds, TweenOptions options = {});
  TweenId TweenValue(Object& owner, float from, float to, float seconds, std::function<void(float)> onValue,
                     TweenOptions options = {});
  void KillTween(TweenId id);
  void KillTweens(Object& target);
  [[nodiscard]] bool IsTweening(TweenId id) const;

  // --- automation dump: scenes, objects, components' states and services' states.
  void Dump(nlohmann::json& out) const;

  // Internal: slot resolution for handles.
  void* ResolveSlot(uint32_t index, uint32_t generation) const {
    return index < slots_.size() && slots_[index].generation == generation ? slots_[index].ptr : nullptr;
  }
  uint32_t serial() const { return serial_; }

 private:
  friend class Object;
  friend class Component;
  friend class InputDispatcher;

  struct Slot {
    void* ptr = nullptr;
    uint32_t generation = 1;
  };
  struct DelayedDestroy {
    Handle<Object> object;
    int64_t dueUs;
  };
  struct RegisteredScene {
    int buildIndex;
    std::string name;
    SceneBuilder build;
    std::vector<ScenePreload> preload;
  };

  detail::SlotRef AllocSlot(void* p);
  void FreeSlot(detail::SlotRef& ref);
  Object* NewObject(std::string name, Object* parent, bool building);

  // activation
  void RefreshActive(Object& o, bool parentActive);
  void ActivateComponent(Component& c);
  void DeactivateComponent(Component& c, bool stopRoutines);
  void AddToUpdateList(Component& c);
  void RemoveFromUpdateList(Component& c);
  void CompactUpdateList();
  void QueueStart(Component& c);

  // destruction
  void MarkDestroy(Object& o);
  void DestroyComponentNow(Component& c);
  void DestroyObjectNow(Object& o);
  void CallOnDestroy(Object& o);
  void ReleaseObject(std::unique_ptr<Object> owned);
  void FlushDestroyed();
  void DrainDestroyQueues();

  // frame passes (world_frame.cpp)
  void AdvanceTime(int64_t unscaledMicros, int64_t scaledMicros);
  void RunPhysicsSteps(int64_t scaledMicros);
  void RunStarts();
  void RunUpdates();
  void RenderServices();
  void EndFrameServices();
  // Calls f on every started, active component that is not being destroyed, in enabling order;
  // components enabled meanwhile wait for the next pass.
  template <class F>
  void ForEachUpdatable(F&& f);

  // scenes
  void RunSceneLoad();
  void ActivateScene(const RegisteredScene& scene);
  const RegisteredScene* FindScene(int buildIndex) const;
  const RegisteredScene* FindScene(std::string_view name) const;

  uint32_t serial_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  std::vector<std::unique_ptr<Object>> roots_;
  std::vector<Object*> rootPtrs_;
  size_t liveObjects_ = 0;

  std::vector<Component*> updateList_;
  bool updateListHoles_ = false;
  int iterating_ = 0;
  std::vector<Handle<Component>> pendingStart_;
  std::vector<Handle<Component>> startScratch_;

  std::vector<Handle<Object>> destroyQueue_;
  std::vector<Handle<Component>> componentDestroyQueue_;
  std::vector<Handle<Object>> destroyScratch_;
  std::vector<Handle<Component>> componentDestroyScratch_;
  std::vector<DelayedDestroy> delayedDestroy_;
  std::vector<Object*> markScratch_;          // MarkDestroy's walk down a tree, kept for its capacity
  std::vector<Handle<Object>> refreshStack_;  // RefreshActive's children, level above level

  Scheduler scheduler_{time_};  // only binds time_, which is set up later in this list
  TweenRunner tweens_;

  std::vector<RegisteredScene> scenes_;
  SceneInfo activeScene_;
  int pendingLoad_ = -1;
  std::shared_ptr<AsyncLoad> asyncLoad_;

  struct ServiceEntry {
    std::type_index type;
    std::unique_ptr<Service> service;
  };
  std::vector<ServiceEntry> services_;

  Input input_;
  Settings settings_;
  DeviceWishes device_;
  InputDispatcher inputDispatch_{*this};
  Random random_;
  SystemClock defaultClock_;
  const WallClock* clock_ = &defaultClock_;
  Vec2 screenSize_{540, 960};
  Time time_;
  int64_t fixedAccumulatorUs_ = 0;
  bool inFrame_ = false;
  bool quitRequested_ = false;
};

template <class T>
T* World::FindObjectOfType(bool includeInactive) const {
  for (Object* r : rootPtrs_)
    if (auto* t = r->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
void World::FindObjectsOfType(std::vector<T*>& out, bool includeInactive) const {
  for (Object* r : rootPtrs_) r->GetComponentsInChildren<T>(out, includeInactive);
}

template <class T>
T* World::GetService() const {
  for (auto& e : services_)
    if (e.type == std::type_index(typeid(T))) return static_cast<T*>(e.service.get());
  return nullptr;
}

template <class T>
T* World::AddService(std::unique_ptr<T> service) {
  static_assert(std::is_base_of_v<Service, T>);
  T* raw = service.get();
  services_.push_back({std::type_index(typeid(T)), std::move(service)});
  inputDispatch_.ServicesChanged();
  return raw;
}

template <class T>
T& World::EnsureService() {
  if (T* s = GetService<T>()) return *s;
  return *AddService(std::make_unique<T>(*this));
}

}  // namespace pk
