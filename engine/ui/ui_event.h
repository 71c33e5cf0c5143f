#pragma once
// A list of callbacks a control fires (a button's onClick, a field's onSubmit). Listeners may add
// or remove listeners, or destroy the control, while it fires: it calls a copy of the list.
#include <functional>
#include <utility>
#include <vector>

namespace pk {

template <class... Args>
class UiEvent {
 public:
  using Listener = std::function<void(Args...)>;

  int AddListener(Listener listener) {
    entries_.push_back({nextId_, std::move(listener)});
    return nextId_++;
  }
  void RemoveListener(int id) {
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
  }
  void RemoveAllListeners() { entries_.clear(); }
  size_t listenerCount() const { return entries_.size(); }

  void Invoke(Args... args) const {
    std::vector<Entry> copy = entries_;
    for (auto& e : copy)
      if (e.fn) e.fn(args...);
  }

 private:
  struct Entry {
    int id;
    Listener fn;
  };
  std::vector<Entry> entries_;
  int nextId_ = 1;
};

}  // namespace pk
