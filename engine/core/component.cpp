/*
 * Holds the enabled switch, the dump name and the timing calls that components share. The flags
 * live here, but the work is passed to the owning world: activation to the world itself, routines
 * and delayed calls to its scheduler. The timing calls reach it through object_, so they need a
 * component already attached to an object.
 */
#include "engine/core/component.h"

#include <nlohmann/json.hpp>
#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace pk {

Component::~Component() = default;

World& Component::world() const { return object_->world(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Without an object, or once destroyed, only the flag changes and no callback follows.
  if (!object_ || destroyed_) return;
  if (enabled) {
    if (object_->activeInHierarchy()) world().ActivateComponent(*this);
  } else if (onEnableCalled_) {
    // Reached only if OnEnable has run, so the two callbacks stay paired; the component's routines
    // are not asked to stop.
    world().DeactivateComponent(*this, /*stopRoutines=*/false);
  }
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

std::string Component::TypeName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  // __cxa_demangle returns a buffer from malloc, so it must be released with std::free.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // Drop namespaces and template arguments' namespaces: "pufkin::MainController" -> "MainController".
  size_t templ = name.find('<');
  // The search stops at the first '<', so a "::" inside template arguments is not taken for the
  // cut: "pk::Box<pk::Vec2>" gives "Box<pk::Vec2>".
  size_t cut = name.rfind("::", templ == std::string::npos ? std::string::npos : templ);
  return cut == std::string::npos ? name : name.substr(cut + 2);
}

void Component::Dump(nlohmann::json& out) const { (void)out; }

RoutineId Component::StartRoutine(Routine routine) { return world().scheduler_.StartRoutine(*this, std::move(routine)); }

void Component::StopRoutine(RoutineId id) { world().scheduler_.StopRoutine(id); }

void Component::StopAllRoutines() { world().scheduler_.StopRoutinesOf(*this); }

void Component::ScheduleInvoke(Thunk thunk, const void* method, size_t size, float seconds) {
  PK_ASSERT(size <= 16, "member pointer too large for Invoke");
  world().scheduler_.ScheduleInvoke(handle(), thunk, method, size, seconds);
}

void Component::CancelInvokeRaw(const void* method, size_t size) {
  world().scheduler_.CancelInvoke(handle(), method, size);
}

bool Component::IsInvokingRaw(const void* method, size_t size) const {
  return world().scheduler_.IsInvoking(handle(), method, size);
}

void Component::CancelAllInvokes() { world().scheduler_.CancelAllInvokes(handle()); }

}  // namespace pk
