#pragma once
// Services plug engine subsystems (physics, rendering, UI, audio, the saved store, HTTP) into the
// world's frame without the core knowing them. Every hook is optional.
#include <nlohmann/json_fwd.hpp>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace pk {

class World;

// What the pointer hit: the object whose components receive the pointer callbacks.
struct PointerHit {
  Object* object = nullptr;
  float distance = 0;  // from the camera; UI hits use 0
  Vec3 point;
};

class Service {
 public:
  virtual ~Service() = default;
  // Physics: called in each physics step, after the components' FixedUpdate. Deliver contact
  // callbacks from here, after stepping.
  virtual void PhysicsStep(World&, float /*dt*/) {}
  // Render phase (after tweens).
  virtual void Render(World&) {}
  // Very last thing of a frame, after destruction and scene loads (e.g. commit saved values).
  virtual void EndFrame(World&) {}
  // A new scene was built.
  virtual void OnSceneLoaded(World&) {}
  virtual void OnApplicationPause(World&, bool) {}
  virtual void OnApplicationQuit(World&) {}
  // Pointer hit test. Services with a lower priority number are asked first (UI 0, shapes 10);
  // within one priority the nearest hit wins.
  virtual int HitPriority() const { return 100; }
  virtual bool HitTest(World&, Vec2 /*screenPx*/, PointerHit& /*out*/) { return false; }
  // Where on screen (pixels, origin bottom left) a pointer must go to hit this object, for
  // automation taps by path. UI answers for its controls; the world falls back to projecting the
  // object's position through the main camera.
  virtual bool ScreenPointOf(const World&, const Object&, Vec2& /*outPx*/) const { return false; }
  // Adds its state to an automation dump (e.g. the saved store under "store").
  virtual void Dump(const World&, nlohmann::json& /*root*/) const {}
};

}  // namespace pk
