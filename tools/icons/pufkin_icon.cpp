// Renders the game's icon from Pufkin himself: his smiling head, close up, on a warm round badge.
//   pufkin_icon OUTDIR     writes OUTDIR/<size>x<size>/pufkin.png for the usual desktop sizes.
// Needs a GL context: run with SDL_VIDEODRIVER=offscreen on a machine without a display.
#include <stb_image.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/camera.h"
#include "engine/core/world.h"
#include "engine/platform/sdl_platform.h"
#include "game/character/creator.h"
#include "game/character/emotion_controller.h"
#include "game/character/pufkin_animation.h"
#include "game/character/pufkin_parts.h"

using namespace pk;
using namespace pufkin;

namespace {

// Photographs the character's head once in an offscreen game world and scales that one render down
// to the icon sizes. main sets up the services, camera and character, runs some frames, saves the
// render as a temporary PNG and loads it back as pixels for Badge. The camera's background is the
// badge colour, so the round cut in the alpha channel is what gives the icon its shape. The exit
// code is 2 without a folder argument, 1 on a failure and 0 otherwise.
constexpr int kRender = 512;
// None may exceed kRender: Badge would then find source boxes with no pixels in them and paint
// those black.
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};
const Color kBadge = Color::Hex(0xFFD9A8);

// A box-filtered copy at `size` with the badge's round edge cut out of the square (anti-aliased).
std::vector<unsigned char> Badge(const unsigned char* rgb, int channels, int size) {
  std::vector<unsigned char> out(static_cast<size_t>(size) * size * 4);
  const double scale = static_cast<double>(kRender) / size;
  const double r = size / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double acc[3] = {0, 0, 0};
      int n = 0;
      // Neighbouring boxes share a cut-off bound, so they neither overlap nor leave gaps when the
      // scale is not whole: at size 24 it is 21.33, and the first two boxes cover columns 0 to 20
      // and 21 to 41.
      for (int sy = static_cast<int>(y * scale); sy < static_cast<int>((y + 1) * scale); ++sy)
        for (int sx = static_cast<int>(x * scale); sx < static_cast<int>((x + 1) * scale); ++sx, ++n)
          for (int c = 0; c < 3; ++c) acc[c] += rgb[(static_cast<size_t>(sy) * kRender + sx) * channels + c];
      unsigned char* px = &out[(static_cast<size_t>(y) * size + x) * 4];
      for (int c = 0; c < 3; ++c) px[c] = static_cast<unsigned char>(acc[c] / std::max(n, 1));
      const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
      // Alpha falls from full to none over the last pixel before the edge. At size 16 the radius
      // is 8: a corner pixel lies 10.6 from the centre and gets 0, while one at the middle of a
      // side lies 7.52 away and gets 123.
      px[3] = static_cast<unsigned char>(std::clamp(r - d, 0.0, 1.0) * 255);
    }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pufkin_icon OUTDIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path out = argv[1];
  World world;
  AudioOptions ao;
  ao.output = AudioOptions::Output::None;
  world.AddService(std::make_unique<Audio>(world, ao));
  PlatformOptions po;
  po.offscreen = true;
  po.width = kRender;
  po.height = kRender;
  po.vsync = false;
  auto platform = CreateSdlPlatform(world, po);
  if (!platform) return 1;

  Object* camObj = world.CreateObject("Camera");
  camObj->SetTag("MainCamera");
  camObj->localPosition = {0, 2.36f, -10};
  auto* cam = camObj->AddComponent<Camera>();
  cam->orthographic = true;
  cam->orthographicSize = 1.05f;
  cam->backgroundColor = kBadge;

  Object* marker = world.CreateObject("Marker");
  auto* creator = world.CreateObject("Creator")->AddComponent<Creator>();
  creator->pufkinTransform = marker;
  Object* pufkin = creator->CreatePufkin();
  AdaptPufkinForRoom(*pufkin);
  // An idle move could otherwise begin during the frames below and change the pose.
  pufkin->GetComponent<PufkinAnimation>()->idleAnimation = false;
  pufkin->GetComponent<PufkinParts>()->emotion->SetEmotion(EmotionType::Smile2, 0);
  // Half a second of game time before the picture is taken.
  for (int i = 0; i < 30; ++i) world.Frame(16667);

  const fs::path shot = out / "render.png";
  fs::create_directories(out);
  if (!platform->SaveScreenshot(world, shot.string())) return 1;
  int w = 0, h = 0, ch = 0;
  unsigned char* rgb = stbi_load(shot.string().c_str(), &w, &h, &ch, 0);
  // Badge steps through the pixels with kRender as the row length and reads three colour channels,
  // so any other shape would be read wrongly.
  if (!rgb || w != kRender || h != kRender || ch < 3) {
    std::fprintf(stderr, "pufkin_icon: the render is not %dx%d\n", kRender, kRender);
    return 1;
  }
  bool ok = true;
  for (int size : kSizes) {
    const fs::path dir = out / (std::to_string(size) + "x" + std::to_string(size));
    fs::create_directories(dir);
    const auto px = Badge(rgb, ch, size);
    // A failed write is remembered, but the remaining sizes are still attempted.
    ok &= stbi_write_png((dir / "pufkin.png").string().c_str(), size, size, 4, px.data(), size * 4) != 0;
  }
  stbi_image_free(rgb);
  fs::remove(shot);
  return ok ? 0 : 1;
}
