// Renders Pufkin for a look: pufkin_look OUTDIR [seconds]
//   OUTDIR/pufkin_standing.png      standing in his room pose, breathing
//   OUTDIR/pufkin_expressions.png   the eleven expressions and the four eye states, labelled
//   OUTDIR/pufkin_dirt30.png        washing need at 30: dirt on belly, cheek and leg, sad face
//   OUTDIR/pufkin_poses.png         a few animation states side by side
// Needs a GL context: run with SDL_VIDEODRIVER=offscreen on a machine without a display.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/camera.h"
#include "engine/core/world.h"
#include "engine/platform/sdl_platform.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/text_mesh.h"
#include "game/character/bear_controller.h"
#include "game/character/creator.h"
#include "game/character/emotion_controller.h"
#include "game/character/eyes_controller.h"
#include "game/character/pufkin_animation.h"
#include "game/character/pufkin_parts.h"
#include "game/character/pufkin_template.h"
#include "game/state/types.h"
#include "game/state/values_controller.h"

using namespace pk;
using namespace pufkin;

namespace {

// One frame at 60 Hz in microseconds, rounded up from 16666.67.
constexpr int64_t kFrame = 16667;

// Advances the world in whole frames until at least the requested time has passed, so it may
// overshoot by less than one frame. Run(world, 0.05) steps at 0, 16667 and 33334 us, three frames
// in all; zero or less runs none.
void Run(World& world, double seconds) {
  for (int64_t us = 0; us < SecondsToMicros(seconds); us += kFrame) world.Frame(kFrame);
}

// Empties the world between pictures, camera included, so the next scene starts with just its own
// MainCamera. The roots are copied first so the loop does not walk the world's own list while
// objects are being destroyed.
void ClearScene(World& world) {
  std::vector<Object*> roots(world.roots().begin(), world.roots().end());
  for (Object* r : roots) world.DestroyImmediate(r);
}

// orthoSize also picks the projection: a positive value gives an orthographic view of that size,
// while 0 gives a perspective view that uses the 28 degree field of view.
Camera* MakeCamera(World& world, Vec3 at, float orthoSize) {
  Object* o = world.CreateObject("Camera");
  o->SetTag("MainCamera");
  o->localPosition = at;
  auto* cam = o->AddComponent<Camera>();
  cam->orthographic = orthoSize > 0;
  cam->orthographicSize = orthoSize;
  cam->fieldOfView = 28;
  cam->backgroundColor = Color::Hex(0xF6E7D2);
  return cam;
}

void Floor(World& world) {
  Object* f = world.CreateObject("Floor");
  // Slightly below y = 0, where the standing figures are placed, so the plane does not coincide
  // with their base.
  f->localPosition = {0, -0.01f, 1};
  f->AddComponent<MeshRenderer>(Mesh::Plane({30, 30}), Material::Toon(Color::Hex(0xE4C9A4)))
      ->material()->SetFloat("_OutlineMultiplier", 0);
}

// Position and scale go in through a marker object, which has to be handed to the Creator before
// CreatePufkin is called. Marker and Creator stay in the world as extra roots until ClearScene.
Object* MakePufkin(World& world, Vec3 at, float scale = 1) {
  Object* marker = world.CreateObject("Marker");
  marker->localPosition = at;
  marker->localScale = {scale, scale, scale};
  auto* creator = world.CreateObject("Creator")->AddComponent<Creator>();
  creator->pufkinTransform = marker;
  Object* p = creator->CreatePufkin();
  AdaptPufkinForRoom(*p);
  // Keeps idle moves from changing the pose a scene sets up.
  p->GetComponent<PufkinAnimation>()->idleAnimation = false;
  return p;
}

void Label(World& world, Vec3 at, const std::string& text) {
  Object* o = world.CreateObject("Label");
  o->localPosition = at;
  auto* t = o->AddComponent<TextMesh>();
  t->text = text;
  t->characterSize = 0.26f;
  t->style = FontStyle::Bold;
  t->color = Color::Hex(0x4A2A18);
}

// Reports a failed picture but does not stop the run: main collects the results in ok, so the
// remaining pictures are still attempted.
bool Shot(Platform& platform, World& world, const std::string& path) {
  bool ok = platform.SaveScreenshot(world, path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
  return ok;
}

}  // namespace

// Builds, runs, shoots and clears one scene after another in the same world. The exit code is 2
// without an output folder, 1 if the platform cannot be created or a picture fails, and 0
// otherwise.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pufkin_look OUTDIR\n");
    return 2;
  }
  const std::string out = argv[1];
  World world;
  AudioOptions ao;
  ao.output = AudioOptions::Output::None;
  world.AddService(std::make_unique<Audio>(world, ao));
  PlatformOptions po;
  po.offscreen = true;
  po.width = 720;
  po.height = 1280;
  po.vsync = false;
  auto platform = CreateSdlPlatform(world, po);
  if (!platform) return 1;
  bool ok = true;

  // Standing.
  {
    MakeCamera(world, {0, 1.35f, -9}, 0);
    Floor(world);
    MakePufkin(world, {0, 0, 0});
    Run(world, 1.3);
    ok &= Shot(*platform, world, out + "/pufkin_standing.png");
    ClearScene(world);
  }
  // Expressions and eye states: heads in a grid, three across.
  {
    MakeCamera(world, {0, 0, -10}, 6.2f);
    // The loop index is cast straight to EmotionType, so these labels must stay in the order of
    // that enum's values; the same holds for eyeNames and EyesType.
    const char* emoNames[] = {"None", "Smile1", "Smile2", "Smile3", "NoEmo1", "NoEmo2",
                              "Sad",  "Wow",    "Talking", "Wow2",  "Angry"};
    const char* eyeNames[] = {"Eyes Simple", "Eyes Lock", "Eyes Emo1", "Eyes Angry"};
    std::vector<Object*> pufkins;
    // Fifteen cells: 0 to 10 show the expressions, 11 to 14 the eye states.
    for (int i = 0; i < 15; ++i) {
      int col = i % 3, row = i / 3;
      // Centre of the cell. For i = 4, col and row are both 1, which gives x = 0 and y = 2.4.
      Vec3 at{(col - 1) * 2.3f, 4.75f - row * 2.35f, 0};
      // The figure is lowered by 1.75 so that its head, not its feet, lands in the cell.
      Object* p = MakePufkin(world, at + Vec3{0, -1.75f, 0}, 1);
      auto* parts = p->GetComponent<PufkinParts>();
      if (i < 11) {
        parts->emotion->SetEmotion(static_cast<EmotionType>(i), 0);
      } else {
        // All four eye cells use the same expression, so the eyes are the one thing that differs
        // between them.
        parts->emotion->SetEmotion(EmotionType::None, 0);
        parts->eyes->SetEyes(static_cast<EyesType>(i - 11), 0);
      }
      // Heads only: the bodies would stand in the row below.
      std::vector<MeshRenderer*> rs;
      p->GetComponentsInChildren<MeshRenderer>(rs, true);
      Object* head = parts->head.Get();
      for (MeshRenderer* r : rs)
        if (!r->object().IsChildOf(*head) && &r->object() != head) r->SetEnabled(false);
      Label(world, at + Vec3{0, -1.02f, -1.2f}, i < 11 ? emoNames[i] : eyeNames[i - 11]);
      pufkins.push_back(p);
    }
    Run(world, 0.3);  // past the first blink
    ok &= Shot(*platform, world, out + "/pufkin_expressions.png");
    ClearScene(world);
  }
  // Dirty: the washing need at 30.
  {
    MakeCamera(world, {0, 1.35f, -9}, 0);
    Floor(world);
    Object* holder = world.CreateObject("Holder");
    Object* needs = world.CreateObject("Needs");
    // Switched off before the component is added; the controller below reads the fixed needs
    // through a direct pointer.
    needs->SetActive(false);
    auto* values = needs->AddComponent<ValuesController>();
    // The second number is the washing need. The other three are kept high so that dirt is what
    // shows.
    values->values = {80, 30, 80, 80};
    auto* bear = holder->AddComponent<BearController>();
    bear->values = values;
    Object* p = MakePufkin(world, {0, 0, 0});
    p->SetParent(holder);
    // Comes last: by now the controller has its values and the figure hangs under the holder.
    bear->AttachPufkin(*p);
    Run(world, 1.0);
    ok &= Shot(*platform, world, out + "/pufkin_dirt30.png");
    ClearScene(world);
  }
  // Poses: sitting, waving, dancing, a head slap, side by side.
  {
    MakeCamera(world, {0, 1.3f, -10}, 5.6f);
    Floor(world);
    const char* triggers[] = {"Sit", "Wave", "Dance", "PunchHead", "Stretch", "PunchStomach"};
    // Seconds into the animation at which the trigger with the same index is captured.
    const float after[] = {1.0f, 0.55f, 0.35f, 0.08f, 1.0f, 0.15f};
    std::vector<Object*> ps;
    for (int i = 0; i < 6; ++i) {
      Vec3 at{(i % 3 - 1) * 2.1f, i < 3 ? 2.9f : -0.5f, 0};
      ps.push_back(MakePufkin(world, at, 0.75f));
    }
    // Three frames let the new figures start up before the triggers are set.
    Run(world, 0.05);
    for (int i = 0; i < 6; ++i) ps[static_cast<size_t>(i)]->GetComponent<Animator>()->SetTrigger(triggers[i]);
    // Advance each to its telling moment by stepping its animator alone.
    for (int i = 0; i < 6; ++i) {
      auto* a = ps[static_cast<size_t>(i)]->GetComponent<Animator>();
      // With the animator disabled, the pose moves just by the Evaluate calls here, so figures
      // needing different times can share one picture.
      a->SetEnabled(false);
      // One step ahead of the count lets the trigger take effect. For 0.15 the loop then adds
      // eight steps, so that figure is advanced by 0.18 s.
      a->Evaluate(0.02f);
      for (float t = 0; t < after[i]; t += 0.02f) a->Evaluate(0.02f);
    }
    // One ordinary frame lets the rest of the world follow the hand-stepped poses before the shot.
    world.Frame(kFrame);
    ok &= Shot(*platform, world, out + "/pufkin_poses.png");
    ClearScene(world);
  }
  // The platform was created on this world, so it has to go while the world still exists.
  platform.reset();
  return ok ? 0 : 1;
}
