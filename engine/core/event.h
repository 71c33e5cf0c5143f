#pragma once
// A typed event: a lower layer announces something ("the level points changed", "a touch zone
// was tapped") and whoever cares above it subscribes, so nothing below ever includes what is
// above it, and a reader finds every listener by searching for the event's name.
//
// A component subscribes for as long as it lives: its subscription is tied to its handle and
// dropped once the component is gone, so a listener never dangles (also when an event is a
// static that outlives a world, as the saved state's are). Code that is not a component (a test,
// a tool) holds a Subscription, which unsubscribes when it goes out of scope.
//
// Publishing calls the listeners in the order they subscribed. A listener may subscribe or
// unsubscribe others while the event runs: the new ones hear the next publication, the removed
// ones are skipped from then on.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"

namespace pk {

template <class... Args>
class Event {
 public:
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& o) noexcept : event_(std::exchange(o.event_, nullptr)), id_(o.id_) {}
    Subscription& operator=(Subscription&& o) noexcept {
      if (this != &o) {
        Reset();
        event_ = std::exchange(o.event_, nullptr);
        id_ = o.id_;
      }
      return *this;
    }
    ~Subscription() { Reset(); }
    void Reset() {
      if (event_) event_->Remove(id_);
      event_ = nullptr;
    }

   private:
    friend class Event;
    Subscription(Event* e, uint64_t id) : event_(e), id_(id) {}
    Event* event_ = nullptr;
    uint64_t id_ = 0;
  };

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // `owner`'s method, for as long as `owner` lives.
  template <class C>
  void Subscribe(C* owner, void (C::*method)(Args...)) {
    Handle<C> h(owner);
    Add(Handle<Component>(h), [h, method](Args... args) {
      if (C* c = h.Get()) (c->*method)(args...);
    });
  }
  // Any callable, for as long as `owner` lives.
  template <class F>
  void Subscribe(const Component* owner, F&& fn) {
    Add(Handle<Component>(owner), std::function<void(Args...)>(std::forward<F>(fn)));
  }
  // Any callable, for as long as the returned subscription is kept.
  template <class F>
  [[nodiscard]] Subscription Listen(F&& fn) {
    const uint64_t id = Add(Handle<Component>(), std::function<void(Args...)>(std::forward<F>(fn)));
    return Subscription(this, id);
  }
  // Drops every subscription of `owner`.
  void Unsubscribe(const Component* owner) {
    const Handle<Component> h(owner);
    for (auto& l : listeners_)
      if (!l.owner.IsNull() && l.owner == h) l.removed = true;
    Prune();
  }

  void Publish(Args... args) {
    ++publishing_;
    // By index: a listener may subscribe more (they wait for the next publication).
    const size_t count = listeners_.size();
    for (size_t i = 0; i < count; ++i) {
      Listener& l = listeners_[i];
      if (l.removed) continue;
      if (!l.owner.IsNull() && !l.owner.Get()) {
        l.removed = true;
        continue;
      }
      // Held while it runs: a listener that subscribes another may move the list. Sharing it
      // makes publishing allocate nothing, where copying the function would.
      const std::shared_ptr<const std::function<void(Args...)>> fn = l.fn;
      (*fn)(args...);
    }
    --publishing_;
    Prune();
  }

  // Live listeners (for dumps and tests).
  [[nodiscard]] size_t ListenerCount() const {
    size_t n = 0;
    for (const auto& l : listeners_)
      if (!l.removed && (l.owner.IsNull() || l.owner.Get())) ++n;
    return n;
  }

 private:
  struct Listener {
    uint64_t id = 0;
    Handle<Component> owner;  // null: held by a Subscription
    std::shared_ptr<const std::function<void(Args...)>> fn;
    bool removed = false;
  };

  uint64_t Add(Handle<Component> owner, std::function<void(Args...)> fn) {
    Prune();
    const uint64_t id = ++nextId_;
    listeners_.push_back(Listener{id, owner, std::make_shared<const std::function<void(Args...)>>(std::move(fn)), false});
    return id;
  }
  void Remove(uint64_t id) {
    for (auto& l : listeners_)
      if (l.id == id) l.removed = true;
    Prune();
  }
  void Prune() {
    if (publishing_ > 0) return;
    std::erase_if(listeners_, [](const Listener& l) { return l.removed || (!l.owner.IsNull() && !l.owner.Get()); });
  }

  std::vector<Listener> listeners_;
  uint64_t nextId_ = 0;
  int publishing_ = 0;
};

}  // namespace pk
