#pragma once
// Scene objects: a name, a tag, an active flag, a place in the transform hierarchy, components.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace pk {

class Object {
 public:
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  World& world() const { return *world_; }
  Handle<Object> handle() const { return Handle<Object>::FromRef(slot_); }

  const std::string& name() const { return name_; }
  void SetName(std::string_view name) { name_.assign(name); }  // reuses the old name's storage
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Activation takes effect at once: enable/disable callbacks run before this returns.
  void SetActive(bool active);
  // Destroy() was called and the object goes at the end of the frame; later passes skip it.
  bool destroyPending() const { return destroyPending_; }
  bool survivesLoads() const { return survivesLoads_; }

  // --- hierarchy
  Object* parent() const { return parent_; }
  Object& root();
  const std::vector<Object*>& children() const { return childPtrs_; }
  size_t childCount() const { return childPtrs_.size(); }
  Object* child(size_t i) const { return i < childPtrs_.size() ? childPtrs_[i] : nullptr; }
  int siblingIndex() const;
  // Moves this object under `newParent` (null: to the scene root). With worldPositionStays the
  // world pose is kept; otherwise the local values are kept.
  void SetParent(Object* newParent, bool worldPositionStays = false);
  bool IsChildOf(const Object& ancestor) const;
  // "A/B/C" below this object, inactive objects included. Null when absent.
  Object* FindChild(std::string_view path) const;
  // Path from the scene root: "Canvas/WindowGameplay/ButtonFood".
  std::string Path() const;
  // Writes the same path over `out`, in the room `out` already has.
  void PathInto(std::string& out) const;

  // --- transform (local values are the truth; world values are computed from the parents)
  Vec3 localPosition;
  Quat localRotation;
  Vec3 localScale = Vec3::One();

  Mat4 LocalMatrix() const { return Mat4::TRS(localPosition, localRotation, localScale); }
  Mat4 WorldMatrix() const;
  Vec3 position() const;
  void SetPosition(Vec3 world);
  Quat rotation() const;
  void SetRotation(Quat world);
  Vec3 lossyScale() const;
  Vec3 eulerAngles() const { return rotation().EulerAngles(); }
  Vec3 localEulerAngles() const { return localRotation.EulerAngles(); }
  void SetLocalEulerAngles(Vec3 deg) { localRotation = Quat::Euler(deg); }
  Vec3 forward() const { return rotation() * Vec3::Forward(); }
  Vec3 up() const { return rotation() * Vec3::Up(); }
  Vec3 right() const { return rotation() * Vec3::Right(); }
  Vec3 TransformPoint(Vec3 local) const { return WorldMatrix().TransformPoint(local); }
  Vec3 InverseTransformPoint(Vec3 world) const { return WorldMatrix().Inverse().TransformPoint(world); }
  // Rotates by Euler degrees in local space.
  void Rotate(Vec3 eulerDeg) { localRotation = (localRotation * Quat::Euler(eulerDeg)).Normalized(); }

  // --- components
  template <class T, class... Args>
  T* AddComponent(Args&&... args);
  template <class T>
  T* GetComponent() const;
  template <class T>
  void GetComponents(std::vector<T*>& out) const;
  // This object and its descendants, depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class World;
  friend class Component;
  Object(World& world, std::string name);
  Component* AttachComponent(std::unique_ptr<Component> c, std::unique_ptr<Component> (*cloner)(const Component&));

  World* world_;
  detail::SlotRef slot_;
  std::string name_;
  std::string tag_ = "Untagged";
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyPending_ = false;
  bool survivesLoads_ = false;
  bool building_ = false;  // under construction by a template: not yet active
  Object* parent_ = nullptr;
  std::vector<std::unique_ptr<Object>> children_;
  std::vector<Object*> childPtrs_;
  std::vector<std::unique_ptr<Component>> components_;
  std::vector<std::unique_ptr<Component> (*)(const Component&)> cloners_;  // parallel to components_
};

template <class T>
Handle<T>::Handle(const T* target) {
  if (target) {
    if constexpr (std::is_same_v<T, Object>) ref_ = target->handle().ref();
    else ref_ = static_cast<const Component*>(target)->handle().ref();
  }
}

template <class T, class... Args>
T* Object::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "AddComponent<T> needs a Component");
  std::unique_ptr<Component> (*cloner)(const Component&) = nullptr;
  if constexpr (std::is_copy_constructible_v<T>) {
    cloner = [](const Component& src) -> std::unique_ptr<Component> {
      return std::make_unique<T>(static_cast<const T&>(src));
    };
  }
  auto owned = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = owned.get();
  AttachComponent(std::move(owned), cloner);
  return raw;
}

template <class T>
T* Object::GetComponent() const {
  for (auto& c : components_)
    if (!c->destroyed_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
void Object::GetComponents(std::vector<T*>& out) const {
  for (auto& c : components_)
    if (!c->destroyed_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
}

template <class T>
T* Object::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  for (Object* c : childPtrs_)
    if (auto* t = c->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
void Object::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return;
  GetComponents<T>(out);
  for (Object* c : childPtrs_) c->GetComponentsInChildren<T>(out, includeInactive);
}

template <class T>
T* Object::GetComponentInParent() const {
  for (const Object* o = this; o; o = o->parent_)
    if (auto* t = o->GetComponent<T>()) return t;
  return nullptr;
}

}  // namespace pk
