#pragma once
// A number on screen that counts up (or down) to its new value instead of jumping: coins and
// points in the room's pills. It sits on the object of the Text that holds the number. The owner
// keeps writing the real value into that Text (readers and dumps see the truth at once) and calls
// CountTo; while the count runs, a twin label in the same place shows the passing digits and the
// real one steps aside. The first value shows at once. Formatting is the owner's.
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/ui/text.h"

namespace pufkin {

class CountUpText final : public pk::Component {
 public:
  using Format = std::string (*)(int64_t);

  Format format = nullptr;  // empty: plain digits
  static constexpr float kSeconds = 0.6f;  // a change of any size counts in this long

  void CountTo(int64_t value);
  int64_t target() const { return target_; }
  int64_t shown() const { return shown_; }
  bool counting() const { return counting_; }
  // The label showing the passing digits (made on the first count).
  pk::Text* twin() const { return twin_.Get(); }

  std::string TypeName() const override { return "CountUpText"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Update(const pk::Time& time) override;
  void OnDisable() override;

 private:
  std::string Formatted(int64_t value) const { return format ? format(value) : std::to_string(value); }
  void Begin();
  void Finish();

  pk::Handle<pk::Text> twin_;
  bool hasValue_ = false;
  bool counting_ = false;
  int64_t from_ = 0, target_ = 0, shown_ = 0;
  float elapsed_ = 0;
};

}  // namespace pufkin
