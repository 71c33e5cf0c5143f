// Scenes, survivors, lookups, templates, cloning and pointer dispatch.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/camera.h"
#include "engine/core/world.h"

using namespace pk;

namespace {

// A manager that survives loads, and whose later copies remove themselves (as the loading screen
// and the advert manager do).
class Survivor final : public Component {
 public:
  // The handle is static, so it outlives each World. The test that uses it resets it at both ends,
  // so a manager from one world is not met in another.
  static inline Handle<Survivor> Instance;
  void Awake() override {
    // A later copy returns before it touches Instance or asks to survive, so the handle keeps
    // naming the first manager and the copy does not outlast its scene.
    if (Instance.Get() && Instance.Get() != this) {
      world().Destroy(&object());
      return;
    }
    Instance = this;
    world().DontDestroyOnLoad(&object());
  }
};

class Marker final : public Component {
 public:
  int value = 0;
  void Dump(nlohmann::json& out) const override { out["value"] = value; }
};

TEST(SceneTest, LoadReplacesSceneAtEndOfFrameExceptSurvivors) {
  World w;
  Survivor::Instance.Reset();
  w.RegisterScene(0, "Main", [](World& world) {
    world.CreateObject("Room");
    world.CreateObject("Manager")->AddComponent<Survivor>();
  });
  w.RegisterScene(1, "Doll", [](World& world) { world.CreateObject("Doll"); });
  w.LoadScene("Main");
  w.Frame(16667);
  ASSERT_NE(w.Find("Room"), nullptr);
  // Kept so the end of the test can tell the first manager from an equal-looking copy.
  Handle<Survivor> first = Survivor::Instance;

  w.LoadScene(1);
  EXPECT_NE(w.Find("Room"), nullptr) << "the load waits for the end of the frame";
  w.Frame(16667);
  EXPECT_EQ(w.Find("Room"), nullptr);
  EXPECT_NE(w.Find("Doll"), nullptr);
  EXPECT_EQ(w.activeScene().name, "Doll");
  EXPECT_EQ(w.activeScene().buildIndex, 1);

  // Back to Main: its own Manager is a second survivor and removes itself.
  w.LoadScene(0);
  w.Frame(16667);
  // The frame before ends with the load, which builds the second Manager; this one gives its
  // Destroy a whole frame to take effect before the count.
  w.Frame(16667);
  std::vector<Survivor*> all;
  // True takes in inactive objects, so a duplicate that was merely switched off would still be
  // counted.
  w.FindObjectsOfType<Survivor>(all, true);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], first.Get());
  Survivor::Instance.Reset();
}

TEST(SceneTest, AsyncLoadReportsProgressThroughPreloadSteps) {
  World w;
  int preloaded = 0;
  w.RegisterScene(0, "Main", [](World& world) { world.CreateObject("Room"); },
                  {[&](World&) { ++preloaded; }, [&](World&) { ++preloaded; }});
  auto op = w.LoadSceneAsync("Main");
  EXPECT_FLOAT_EQ(op->progress(), 0);
  w.Frame(16667);
  // Preloading fills the first 0.9 of the progress in equal shares: one of two steps gives 0.45,
  // both give 0.9. The scene itself is built only in the frame after that, which brings it to 1.
  EXPECT_NEAR(op->progress(), 0.45f, 1e-6);
  EXPECT_FALSE(op->IsDone());
  w.Frame(16667);
  EXPECT_NEAR(op->progress(), 0.9f, 1e-6);
  EXPECT_EQ(w.Find("Room"), nullptr);
  w.Frame(16667);
  EXPECT_TRUE(op->IsDone());
  EXPECT_FLOAT_EQ(op->progress(), 1);
  EXPECT_NE(w.Find("Room"), nullptr);
  EXPECT_EQ(preloaded, 2);
}

TEST(SceneTest, UnknownSceneIsLoggedNotFatal) {
  World w;
  LogCapture log;
  auto op = w.LoadSceneAsync("Nowhere");
  // An unknown name still gives an operation, already done, so code that waits for it does not
  // hang.
  EXPECT_TRUE(op->IsDone());
  w.LoadScene(7);
  w.Frame(16667);
  EXPECT_TRUE(log.Contains("Nowhere"));
}

TEST(LookupTest, FindsByPathNameTagAndTypeIncludingInactive) {
  World w;
  Object* canvas = w.CreateObject("Canvas");
  Object* window = w.CreateObject("WindowGameplay", canvas);
  Object* button = w.CreateObject("ButtonFood", window);
  Object* hidden = w.CreateObject("Окно", canvas);
  hidden->AddComponent<Marker>()->value = 7;
  hidden->SetTag("Screen");
  hidden->SetActive(false);

  // A path starts at a root object and names each level. Unlike the tag and type lookups below, it
  // finds an inactive object without being asked to, as the next line shows.
  EXPECT_EQ(w.Find("Canvas/WindowGameplay/ButtonFood"), button);
  EXPECT_EQ(w.Find("Canvas/Окно"), hidden);
  EXPECT_EQ(w.Find("Canvas/Nothing"), nullptr);
  EXPECT_EQ(button->Path(), "Canvas/WindowGameplay/ButtonFood");
  EXPECT_EQ(w.FindByName("ButtonFood"), button);
  // Without the flag, an inactive object counts as absent; the same holds for lookup by type.
  EXPECT_EQ(w.FindWithTag("Screen"), nullptr);
  EXPECT_EQ(w.FindWithTag("Screen", true), hidden);
  EXPECT_EQ(w.FindObjectOfType<Marker>(), nullptr);
  ASSERT_NE(w.FindObjectOfType<Marker>(true), nullptr);
  EXPECT_EQ(w.FindObjectOfType<Marker>(true)->value, 7);
}

TEST(TemplateTest, TemplateAwakesAfterTheWholeTreeExistsAndCloneCopiesFields) {
  World w;
  class Peer final : public Component {
   public:
    // The sibling is created after this component is added. An Awake run straight from
    // AddComponent would find no "second" and leave the flag false.
    void Awake() override { sawSibling = object().parent() && object().parent()->FindChild("second"); }
    bool sawSibling = false;
  };
  // The callback fills in the tree under the given root, and Awake is held back until it has
  // returned.
  Object* root = w.Instantiate("Pufkin", [&](Object& r) {
    w.CreateObject("first", &r)->AddComponent<Peer>();
    w.CreateObject("second", &r);
  });
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->FindChild("first")->GetComponent<Peer>()->sawSibling);

  Object* src = w.CreateObject("src");
  src->localPosition = {1, 2, 3};
  src->AddComponent<Marker>()->value = 42;
  w.CreateObject("kid", src)->SetActive(false);
  // The copy keeps the plain name, with no suffix, and takes children along with their own active
  // flags. Marker has no copying code of its own, yet its value comes through.
  Object* copy = w.Clone(*src);
  EXPECT_EQ(copy->name(), "src");
  EXPECT_EQ(copy->localPosition, (Vec3{1, 2, 3}));
  EXPECT_EQ(copy->GetComponent<Marker>()->value, 42);
  ASSERT_NE(copy->FindChild("kid"), nullptr);
  EXPECT_FALSE(copy->FindChild("kid")->activeSelf());
}

TEST(TransformTest, WorldPoseFollowsParentsAndReparentingCanKeepIt) {
  World w;
  Object* p = w.CreateObject("p");
  p->localPosition = {10, 0, 0};
  p->localScale = {2, 2, 2};
  p->localRotation = Quat::Euler(0, 90, 0);
  Object* c = w.CreateObject("c", p);
  // The parent's scale, rotation and position apply in that order: (0, 0, 1) doubles to (0, 0, 2),
  // turns 90 degrees about y to (2, 0, 0), and moves to (12, 0, 0).
  c->localPosition = {0, 0, 1};
  Vec3 wp = c->position();
  EXPECT_NEAR(wp.x, 12, 1e-4);
  EXPECT_NEAR(wp.z, 0, 1e-4);
  // True keeps the world pose, so the local values take over what the parent gave: x stays 12 and
  // the scale stays 2.
  c->SetParent(nullptr, true);
  EXPECT_NEAR(c->position().x, 12, 1e-4);
  EXPECT_NEAR(c->lossyScale().x, 2, 1e-4);
  c->SetPosition({1, 1, 1});
  // With no parent left, local and world positions are the same.
  EXPECT_EQ(c->localPosition, (Vec3{1, 1, 1}));
}

// A hit-test service that hits whatever object stands under a square of the screen.
class BoxHits final : public Service {
 public:
  struct Box {
    Handle<Object> object;
    Rect rect;
  };
  // Order is depth: a later box lies over an earlier one.
  std::vector<Box> boxes;
  int HitPriority() const override { return 0; }
  bool HitTest(World&, Vec2 px, PointerHit& out) override {
    // Walks from the last box to the first so the topmost wins, and skips boxes whose object is
    // gone. It does not look at whether the object is active; that is left to the caller, and the
    // pointer test relies on it.
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
      if (it->object.Get() && it->rect.Contains(px)) {
        out.object = it->object.Get();
        return true;
      }
    return false;
  }
};

class PointerLog final : public Component {
 public:
  // Keeps the order of the calls, which is what the pointer test compares.
  std::vector<std::string> events;
  void OnPointerDown(const PointerEvent&) override { events.push_back("down"); }
  void OnPointerUp(const PointerEvent&) override { events.push_back("up"); }
  void OnPointerTap(const PointerEvent&) override { events.push_back("tap"); }
  void OnPointerDrag(const PointerEvent&) override { events.push_back("drag"); }
  void OnPointerExit(const PointerEvent&) override { events.push_back("exit"); }
  void OnPointerEnter(const PointerEvent&) override { events.push_back("enter"); }
};

TEST(PointerTest, PressDragOffAndBackThenReleaseInsideTaps) {
  World w;
  // The world owns the service; this bare pointer is good only while the world lives.
  auto* hits = w.AddService(std::make_unique<BoxHits>());
  Object* button = w.CreateObject("button");
  auto* log = button->AddComponent<PointerLog>();
  hits->boxes.push_back({button, {0, 0, 100, 100}});

  w.input().PushPointerDown({50, 50});
  w.Frame(16667);
  EXPECT_TRUE(w.input().pointerDown());
  w.input().PushPointerMove({200, 50});
  w.Frame(16667);
  w.input().PushPointerMove({60, 50});
  w.Frame(16667);
  w.input().PushPointerUp({60, 50});
  w.Frame(16667);
  // The move to x = 200 leaves the 100-wide box, giving exit and then drag; the move to 60 gives
  // enter and then drag. Drags keep going to the pressed object even when the pointer is off it,
  // and the tap follows the up.
  EXPECT_EQ(log->events, (std::vector<std::string>{"down", "exit", "drag", "enter", "drag", "up", "tap"}));
  EXPECT_FALSE(w.input().pointerHeld());

  log->events.clear();
  w.input().PushPointerDown({50, 50});
  w.Frame(16667);
  w.input().PushPointerUp({300, 300});
  w.Frame(16667);
  // The release still reaches the object that was pressed. No move was pushed in between, so there
  // is no exit either.
  EXPECT_EQ(log->events, (std::vector<std::string>{"down", "up"})) << "release outside is no tap";

  log->events.clear();
  // BoxHits would still report the button, so the silence below shows that the dispatch itself
  // drops inactive objects.
  button->SetActive(false);
  w.input().PushPointerDown({50, 50});
  w.Frame(16667);
  EXPECT_TRUE(log->events.empty()) << "inactive objects are never hit";
}

TEST(CameraTest, ScreenPointsAndRaysAgree) {
  World w;
  w.SetScreenSize({540, 960});
  Object* camObj = w.CreateObject("Camera");
  camObj->SetTag("MainCamera");
  // Unrotated, the camera looks along +z, so (0, 1, 0) lies straight ahead: the middle of a 540 by
  // 960 screen is (270, 480), and the returned z is the distance, 10.
  camObj->localPosition = {0, 1, -10};
  auto* cam = camObj->AddComponent<Camera>();
  ASSERT_EQ(Camera::Main(w), cam);
  Vec3 centre = cam->WorldToScreenPoint({0, 1, 0});
  EXPECT_NEAR(centre.x, 270, 1e-3);
  EXPECT_NEAR(centre.y, 480, 1e-3);
  EXPECT_NEAR(centre.z, 10, 1e-4);
  // The z given here is distance in front of the camera, not world z: from -10, ten units on is
  // world z 0, as checked below.
  Vec3 p = cam->ScreenToWorldPoint({400, 700, 10});
  Vec3 back = cam->WorldToScreenPoint(p);
  EXPECT_NEAR(back.x, 400, 1e-2);
  EXPECT_NEAR(back.y, 700, 1e-2);
  EXPECT_NEAR(p.z, 0, 1e-4);
  Ray r = cam->ScreenPointToRay({270, 480});
  EXPECT_NEAR(r.direction.z, 1, 1e-5);
}

TEST(DumpTest, DumpListsScenesObjectsAndComponentState) {
  World w;
  w.RegisterScene(0, "Main", [](World& world) {
    Object* o = world.CreateObject("Room");
    world.CreateObject("Pufkin", o)->AddComponent<Marker>()->value = 3;
  });
  w.LoadScene(0);
  w.Frame(16667);
  nlohmann::json j;
  w.Dump(j);
  EXPECT_EQ(j["scenes"][0]["name"], "Main");
  EXPECT_EQ(j["scenes"][0]["buildIndex"], 0);
  ASSERT_EQ(j["objects"].size(), 2u);
  // A parent is listed before its child, so index 1 is Pufkin. Components are keyed by bare type
  // name, holding what Dump wrote.
  EXPECT_EQ(j["objects"][1]["path"], "Room/Pufkin");
  EXPECT_EQ(j["objects"][1]["components"]["Marker"]["value"], 3);
}

}  // namespace
