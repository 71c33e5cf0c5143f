#pragma once
// Generation-checked handles to objects and components. Keep these (never raw pointers)
// in fields and across routine suspensions: Get() returns null once the target is gone,
// also after its slot has been reused by something newer.
#include <cstdint>
#include <type_traits>

namespace pk {

class World;
class Object;
class Component;

namespace detail {
struct SlotRef {
  World* world = nullptr;
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 never names a live slot
  bool operator==(const SlotRef&) const = default;
};
void* ResolveSlot(const SlotRef& ref);  // defined in world.cpp
}  // namespace detail

template <class T>
class Handle {
  static_assert(std::is_same_v<T, Object> || std::is_base_of_v<Component, T> || std::is_same_v<T, Component>,
                "Handle<T> names an Object or a Component type");

 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(const T* target);  // defined in object.h once Object and Component are complete
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
  Handle(const Handle<U>& other) : ref_(other.ref()) {}

  T* Get() const {
    void* p = detail::ResolveSlot(ref_);
    if (!p) return nullptr;
    if constexpr (std::is_same_v<T, Object>) return static_cast<Object*>(p);
    else return static_cast<T*>(static_cast<Component*>(p));
  }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool IsNull() const { return ref_.generation == 0; }  // never assigned (not: gone)
  void Reset() { ref_ = {}; }
  const detail::SlotRef& ref() const { return ref_; }
  bool operator==(const Handle& o) const { return ref_ == o.ref_; }

  static Handle FromRef(const detail::SlotRef& r) { Handle h; h.ref_ = r; return h; }

 private:
  detail::SlotRef ref_;
};

}  // namespace pk
