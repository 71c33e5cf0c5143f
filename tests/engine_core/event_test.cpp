// Typed events: listeners in subscription order, a component's subscription ending with it (also
// when the event outlives the world), changes made while the event runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace pk {
namespace {

std::vector<std::string> heard;

class Ear final : public Component {
 public:
  std::string name;
  void Hear(int v) { heard.push_back(name + ":" + std::to_string(v)); }
};

// Static, like the saved state's events: it outlives every world of the test.
Event<int> levelChanged;

Ear* MakeEar(World& w, const std::string& name) {
  auto* ear = w.CreateObject(name)->AddComponent<Ear>();
  ear->name = name;
  return ear;
}

TEST(Event, ComponentsHearInOrderUntilTheyAreGone) {
  heard.clear();
  {
    World w;
    Ear* a = MakeEar(w, "a");
    Ear* b = MakeEar(w, "b");
    levelChanged.Subscribe(a, &Ear::Hear);
    levelChanged.Subscribe(b, &Ear::Hear);
    auto held = levelChanged.Listen([](int v) { heard.push_back("held:" + std::to_string(v)); });
    levelChanged.Publish(1);
    EXPECT_EQ(heard, (std::vector<std::string>{"a:1", "b:1", "held:1"}));

    heard.clear();
    w.Destroy(&a->object());
    w.Frame(16667);  // destruction happens at the end of the frame
    levelChanged.Publish(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"b:2", "held:2"}));
    EXPECT_EQ(levelChanged.ListenerCount(), 2u);
  }
  // The world is gone with b; the held subscription went out of scope.
  heard.clear();
  levelChanged.Publish(3);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(levelChanged.ListenerCount(), 0u);
}

TEST(Event, ChangesWhileRunningTakeEffectForTheNextPublication) {
  heard.clear();
  World w;
  Ear* late = MakeEar(w, "late");
  Ear* victim = MakeEar(w, "victim");
  Event<int> e;
  e.Subscribe(static_cast<Component*>(late), [&](int v) {
    heard.push_back("first:" + std::to_string(v));
    if (v == 1) {
      e.Subscribe(late, &Ear::Hear);  // joins: hears only the next one
      e.Unsubscribe(victim);          // leaves: skipped from now on, also in this run
    }
  });
  e.Subscribe(victim, &Ear::Hear);
  e.Publish(1);
  EXPECT_EQ(heard, (std::vector<std::string>{"first:1"}));
  heard.clear();
  e.Publish(2);
  EXPECT_EQ(heard, (std::vector<std::string>{"first:2", "late:2"}));
}

TEST(Event, ASubscriptionCanBeDroppedEarlyOrMoved) {
  Event<> e;
  int calls = 0;
  auto s = e.Listen([&] { ++calls; });
  auto moved = std::move(s);
  e.Publish();
  moved.Reset();
  e.Publish();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(e.ListenerCount(), 0u);
}

}  // namespace
}  // namespace pk
