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
// `world` is the serial number of the world that made the slot, so a handle kept past its world's
// end (a static Instance between two tests) tests absent instead of naming a newer world's object.
struct SlotRef {
  uint32_t world = 0;
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 never names a live slot
  bool operator==(const SlotRef&) const = default;
};
void* ResolveSlot(const SlotRef& ref);  // defined in world.cpp
}  // namespace detail

// T may still be incomplete where a Handle<T> field is declared (a class keeping a handle to
// itself in a static Instance); it must be complete where the handle is used.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(const T* target);  // defined in object.h once Object and Component are complete
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
  Handle(const Handle<U>& other) : ref_(other.ref()) {}

  T* Get() const {
    static_assert(std::is_same_v<T, Object> || std::is_base_of_v<Component, T>,
                  "Handle<T> names an Object or a Component type");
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
