// Pufkin's outline in "Красиво", drawn through a real offscreen GL context (Mesa llvmpipe here):
// whatever the angle and size, the ring of pixels just outside his silhouette is all outline (no
// dashes along the belly), and the outline stays a thin line, not a halo.
//
// PK_RENDER_SHOTS=/some/dir keeps each view and its gap mask as PNGs.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/platform/sdl_platform.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "game/character/blob_shadow.h"
#include "game/character/pufkin_template.h"
#include "tests/support/test_support.h"

namespace pufkin {
namespace {

using pk::Color;
using pk::Vec3;

constexpr Color kBackground = Color::Hex(0x2A3550);

struct Image {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  bool Background(int x, int y) const {
    const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    return std::abs(p[0] - 0x2A) + std::abs(p[1] - 0x35) + std::abs(p[2] - 0x50) <= 6;
  }
  // Clearly painted over the background: an outline pixel at half coverage or more.
  bool Painted(int x, int y) const {
    const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    return std::abs(p[0] - 0x2A) + std::abs(p[1] - 0x35) + std::abs(p[2] - 0x50) > 60;
  }
};

class PufkinOutlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pk::AudioOptions audio;
    audio.output = pk::AudioOptions::Output::None;
    world.AddService(std::make_unique<pk::Audio>(world, audio));
    pk::PlatformOptions options;
    options.width = 360;
    options.height = 640;
    options.offscreen = true;
    platform = pk::CreateSdlPlatform(world, options);
    if (!platform) GTEST_SKIP() << "no GL context can be made here";
    renderer = world.GetService<pk::Renderer>();
    ASSERT_TRUE(renderer && renderer->hasGpu());
    pk::Object* c = world.CreateObject("Main Camera");
    c->SetTag("MainCamera");
    camera = c->AddComponent<pk::Camera>();
    camera->backgroundColor = kBackground;
    camera->fieldOfView = 40;
    pufkin = world.CreateObject("Pufkin");
    BuildPufkin(*pufkin);
    for (int i = 0; i < 3; ++i) world.Frame(16667);  // settle the pose, then hold it
    // Only he makes the silhouette: his shadow on the floor has no outline of its own.
    std::vector<BlobShadow*> shadows;
    world.FindObjectsOfType<BlobShadow>(shadows);
    for (BlobShadow* s : shadows) s->object().SetActive(false);
    std::vector<pk::MeshRenderer*> renderers;
    world.FindObjectsOfType<pk::MeshRenderer>(renderers);
    for (pk::MeshRenderer* r : renderers) {
      bool any = false;
      for (const auto& m : r->materials) {
        if (!m || m->shader != pk::ShaderKind::Toon || m->GetFloat("_OutlineMultiplier", 1) <= 0) continue;
        any = true;
        if (std::find(outlined.begin(), outlined.end(), m) == outlined.end()) outlined.push_back(m);
      }
      // The felt features (brows, eyes, mouth) have no outline of their own; in profile they
      // stand a little proud of the head.
      if (!any) features.push_back(r);
    }
    ASSERT_GT(outlined.size(), 2u);
    for (const auto& m : outlined) m->SetColor("_OutlineColor", Color(0.1f, 1, 0.2f));  // easy to tell
  }
  void TearDown() override { platform.reset(); }

  // Draws the held pose (no frame runs, so nothing moves between the two pictures).
  // Without outlines: only the outlined parts, so the silhouette is theirs. With: everything.
  Image Draw(bool outlines) {
    for (const auto& m : outlined) m->SetFloat("_OutlineMultiplier", outlines ? 1.0f : 0.0f);
    for (pk::MeshRenderer* r : features) r->SetEnabled(outlines);
    renderer->Render(world);
    Image img;
    EXPECT_TRUE(renderer->ReadPixels(img.px, img.w, img.h));
    return img;
  }

  pk::World world;
  std::unique_ptr<pk::Platform> platform;
  pk::Renderer* renderer = nullptr;
  pk::Camera* camera = nullptr;
  pk::Object* pufkin = nullptr;
  std::vector<pk::MaterialPtr> outlined;
  std::vector<pk::MeshRenderer*> features;
};

void Save(const std::string& name, const Image& img) {
  const char* dir = std::getenv("PK_RENDER_SHOTS");
  if (!dir) return;
  std::vector<uint8_t> flipped(img.px.size());
  size_t row = static_cast<size_t>(img.w) * 4;
  for (int y = 0; y < img.h; ++y)
    std::copy_n(&img.px[(img.h - 1 - y) * row], row, &flipped[y * row]);
  stbi_write_png((std::string(dir) + "/" + name + ".png").c_str(), img.w, img.h, 4, flipped.data(),
                 static_cast<int>(row));
}

TEST_F(PufkinOutlineTest, RingOutsideTheSilhouetteIsAllOutlineAtEveryAngleAndSize) {
  struct View {
    float yaw, pitch, distance;
  };
  const View views[] = {{0, 0, 7},    {0, 25, 5},   {35, 10, 7},  {90, 0, 7},   {150, 15, 9},
                        {-60, 30, 6}, {200, 5, 12}, {-20, -10, 4.5f}, {70, 40, 10}};
  for (const View& v : views) {
    SCOPED_TRACE("yaw " + std::to_string(v.yaw) + ", pitch " + std::to_string(v.pitch) + ", distance " +
                 std::to_string(v.distance));
    pufkin->localRotation = pk::Quat::Euler({0, v.yaw, 0});
    // The camera looks at his middle from in front (he faces -z), tilted down by `pitch`.
    pk::Quat look = pk::Quat::Euler({v.pitch, 0, 0});
    camera->object().localRotation = look;
    camera->object().localPosition = Vec3{0, 1.2f, 0} - look * Vec3{0, 0, v.distance};
    Image plain = Draw(false);
    Image lined = Draw(true);
    int w = plain.w, h = plain.h;
    // Chessboard distance of every background pixel to the silhouette, by a two-pass sweep.
    const int kFar = 1 << 20;
    std::vector<int> dist(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) dist[y * w + x] = plain.Background(x, y) ? kFar : 0;
    auto relax = [&](int x, int y, int nx, int ny) {
      if (nx < 0 || ny < 0 || nx >= w || ny >= h) return;
      dist[y * w + x] = std::min(dist[y * w + x], dist[ny * w + nx] + 1);
    };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (auto [dx, dy] : {std::pair{-1, 0}, {-1, -1}, {0, -1}, {1, -1}}) relax(x, y, x + dx, y + dy);
    for (int y = h - 1; y >= 0; --y)
      for (int x = w - 1; x >= 0; --x)
        for (auto [dx, dy] : {std::pair{1, 0}, {1, 1}, {0, 1}, {-1, 1}}) relax(x, y, x + dx, y + dy);
    int silhouette = 0, ring = 0, gaps = 0, halo = 0;
    Image mask = lined;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int d = dist[y * w + x];
        if (d == 0) ++silhouette;
        // Touching the silhouette by an edge: the outline must be there.
        bool edge = d == 1 && ((x > 0 && dist[y * w + x - 1] == 0) || (x + 1 < w && dist[y * w + x + 1] == 0) ||
                               (y > 0 && dist[(y - 1) * w + x] == 0) || (y + 1 < h && dist[(y + 1) * w + x] == 0));
        if (edge) {
          ++ring;
          if (!lined.Painted(x, y)) {
            ++gaps;
            uint8_t* p = &mask.px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = 255, p[1] = 0, p[2] = 255;
          }
        }
        // Far from him the room is untouched: a line, not a glow.
        if (d > 8 && !lined.Background(x, y)) ++halo;
      }
    std::string name = "outline_yaw" + std::to_string(int(v.yaw)) + "_d" + std::to_string(int(v.distance));
    Save(name, lined);
    if (gaps) Save(name + "_gaps", mask);
    ASSERT_GT(silhouette, 2000) << "Pufkin is not in the picture";
    EXPECT_GT(ring, 150);
    EXPECT_EQ(gaps, 0) << gaps << " of " << ring << " pixels round the silhouette have no outline";
    EXPECT_EQ(halo, 0);
  }
}

}  // namespace
}  // namespace pufkin
