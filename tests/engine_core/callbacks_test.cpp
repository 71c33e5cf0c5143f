// The component contract: callback order, activation cascades, routines stopping with their
// object, destruction in the middle of a frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"

using namespace pk;

namespace {

// Points to the log of the running CallbackTest and is null otherwise, so recorders in the handle
// tests below write nothing.
std::vector<std::string>* gLog = nullptr;

// Writes each callback it receives to the shared log as its id, a dot and the callback's name, so
// one list shows the order across several objects.
class Recorder final : public Component {
 public:
  explicit Recorder(std::string id) : id_(std::move(id)) {}
  void Awake() override { Add("Awake"); }
  void OnEnable() override { Add("OnEnable"); }
  void Start() override { Add("Start"); }
  void Update(const Time&) override {
    // Logged before the hook runs, so whatever the hook causes comes after this entry.
    Add("Update");
    if (onUpdate) onUpdate(*this);
  }
  void FixedUpdate(const Time&) override {
    // The flag only silences the log; the physics callback itself still arrives.
    if (recordFixed) Add("FixedUpdate");
  }
  bool recordFixed = true;
  void OnDisable() override { Add("OnDisable"); }
  void OnDestroy() override { Add("OnDestroy"); }
  std::function<void(Recorder&)> onUpdate;

 private:
  void Add(const char* what) {
    if (gLog) gLog->push_back(id_ + "." + what);
  }
  std::string id_;
};

class CallbackTest : public ::testing::Test {
 protected:
  void SetUp() override { gLog = &log; }
  // TearDown runs before the fixture's members are destroyed, so callbacks from the world's own
  // end are no longer recorded.
  void TearDown() override { gLog = nullptr; }
  std::vector<std::string> log;
  World world;
};

// In microseconds. It is shorter than the 20 ms physics step, so steps do not match frames: the
// second frame reaches 33.3 ms, runs one step and carries 13.3 ms over.
constexpr int64_t kFrame = 16667;

TEST_F(CallbackTest, CreationRunsAwakeEnableThenStartBeforeFirstUpdate) {
  Object* o = world.CreateObject("a");
  o->AddComponent<Recorder>("a");
  world.Frame(kFrame);  // no physics step yet (16.7 ms < 20 ms)
  world.Frame(kFrame);  // one step
  world.DestroyImmediate(o);
  EXPECT_EQ(log, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.FixedUpdate",
                                           "a.Update", "a.OnDisable", "a.OnDestroy"}));
}

TEST_F(CallbackTest, ActivationCascadesThroughChildrenAndAwakeWaitsForActivity) {
  Object* parent = world.CreateObject("p");
  // Switched off before the recorders are added, which holds back Awake for the child as well.
  parent->SetActive(false);
  Object* child = world.CreateObject("c", parent);
  parent->AddComponent<Recorder>("p");
  child->AddComponent<Recorder>("c");
  EXPECT_TRUE(log.empty()) << "nothing is created while the object is inactive";

  parent->SetActive(true);
  // The parent goes first, and each object gets both its callbacks before its children get theirs.
  EXPECT_EQ(log, (std::vector<std::string>{"p.Awake", "p.OnEnable", "c.Awake", "c.OnEnable"}));
  log.clear();

  parent->SetActive(false);
  EXPECT_EQ(log, (std::vector<std::string>{"p.OnDisable", "c.OnDisable"}));
  EXPECT_FALSE(child->activeInHierarchy());
  // The child's own switch is untouched by the parent's; only its state in the hierarchy changes.
  EXPECT_TRUE(child->activeSelf());
  log.clear();

  // A child switched off by itself stays off when the parent comes back.
  child->SetActive(false);
  parent->SetActive(true);
  // There is no second Awake: it runs once, while OnEnable comes with every activation.
  EXPECT_EQ(log, (std::vector<std::string>{"p.OnEnable"}));
}

TEST_F(CallbackTest, DisabledComponentIsAwokenButNotEnabled) {
  Object* o = world.CreateObject("a");
  o->SetActive(false);
  auto* r = o->AddComponent<Recorder>("a");
  // Awake depends on the object being active, but OnEnable, Start and Update also need the
  // component to be enabled.
  r->SetEnabled(false);
  o->SetActive(true);
  world.Frame(kFrame);
  EXPECT_EQ(log, (std::vector<std::string>{"a.Awake"}));
  r->SetEnabled(true);
  world.Frame(kFrame);
  EXPECT_EQ(log, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update"}));
}

TEST_F(CallbackTest, ComponentsCreatedDuringUpdateStartNextFrame) {
  Object* o = world.CreateObject("a");
  auto* r = o->AddComponent<Recorder>("a");
  world.Frame(kFrame);
  log.clear();
  r->onUpdate = [&](Recorder& self) {
    self.onUpdate = nullptr;
    world.CreateObject("b")->AddComponent<Recorder>("b");
  };
  world.Frame(kFrame);
  // The new component gets Awake and OnEnable at once, inside the running Update, but neither
  // Start nor Update in this frame.
  EXPECT_EQ(log, (std::vector<std::string>{"a.FixedUpdate", "a.Update", "b.Awake", "b.OnEnable"}));
  log.clear();
  world.Frame(kFrame);
  // The physics step comes before Start, and only started components get it.
  EXPECT_EQ(log, (std::vector<std::string>{"a.FixedUpdate", "b.Start", "a.Update", "b.Update"}));
}

TEST_F(CallbackTest, DestroyingSelfAndOthersMidUpdateIsSafe) {
  Object* a = world.CreateObject("a");
  Object* b = world.CreateObject("b");
  Object* c = world.CreateObject("c");
  auto* ra = a->AddComponent<Recorder>("a");
  // Physics callbacks are silenced on all three objects, so the expected log holds only what the
  // test is about.
  b->AddComponent<Recorder>("b")->recordFixed = false;
  c->AddComponent<Recorder>("c")->recordFixed = false;
  ra->recordFixed = false;
  world.Frame(kFrame);
  // Handles are taken while the objects still exist, because the raw pointers must not be used
  // after the frame that destroys them.
  Handle<Object> ha = a, hb = b, hc = c;
  ra->onUpdate = [&](Recorder&) {
    world.Destroy(a);  // the object running the callback
    world.Destroy(b);  // one later in the same pass
  };
  log.clear();
  world.Frame(kFrame);
  // b is skipped once it is going; both get their disable/destroy callbacks at the end of the frame.
  EXPECT_EQ(log, (std::vector<std::string>{"a.Update", "c.Update", "a.OnDisable", "a.OnDestroy", "b.OnDisable",
                                           "b.OnDestroy"}));
  EXPECT_FALSE(ha.Get());
  EXPECT_FALSE(hb.Get());
  EXPECT_TRUE(hc.Get());
  EXPECT_EQ(world.objectCount(), 1u);
  // A new object may reuse the freed slot; the old handles still test absent.
  world.CreateObject("d");
  world.CreateObject("e");
  EXPECT_FALSE(ha.Get());
  EXPECT_FALSE(hb.Get());
}

TEST_F(CallbackTest, DelayedDestroyWaitsScaledTime) {
  Object* a = world.CreateObject("a");
  Handle<Object> h = a;
  world.Destroy(a, 0.1f);
  // Five frames make 83.3 ms, short of the 100 ms delay. The 30 frames at time scale 0 add
  // nothing, so the single frame after them brings the total to just over 100 ms and the object
  // goes.
  for (int i = 0; i < 5; ++i) world.Frame(kFrame);
  EXPECT_TRUE(h.Get());
  world.SetTimeScale(0);
  for (int i = 0; i < 30; ++i) world.Frame(kFrame);
  EXPECT_TRUE(h.Get()) << "time scale 0 holds a delayed destroy";
  world.SetTimeScale(1);
  world.Frame(kFrame);
  EXPECT_FALSE(h.Get());
}

TEST_F(CallbackTest, DestroyChildOnlyRemovesSubtree) {
  Object* p = world.CreateObject("p");
  Object* c = world.CreateObject("c", p);
  world.CreateObject("g", c);
  // The grandchild goes together with its parent, so only p is left to be counted.
  world.Destroy(c);
  world.Frame(kFrame);
  EXPECT_EQ(p->childCount(), 0u);
  EXPECT_EQ(world.objectCount(), 1u);
}

TEST(HandleTest, HandleOutlivingItsWorldTestsAbsent) {
  // Declared outside the block so that it outlives the first world.
  Handle<Object> stale;
  {
    World w1;
    stale = w1.CreateObject("x");
    EXPECT_TRUE(stale.Get());
  }
  World w2;  // may live at the same address and hand out the same slot
  w2.CreateObject("y");
  EXPECT_FALSE(stale.Get());
}

TEST(HandleTest, ComponentHandleGoesAbsentWhenComponentIsDestroyed) {
  World w;
  Object* o = w.CreateObject("o");
  auto* r = o->AddComponent<Recorder>("r");
  Handle<Recorder> h = r;
  EXPECT_EQ(h.Get(), r);
  // Only the component is destroyed; its object stays and no longer finds it after the frame.
  w.Destroy(r);
  EXPECT_EQ(h.Get(), r) << "destruction waits for the end of the frame";
  w.Frame(kFrame);
  EXPECT_FALSE(h.Get());
  EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
}

}  // namespace
