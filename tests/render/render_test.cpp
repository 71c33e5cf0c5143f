// Rendering through a real offscreen GL context (SDL's offscreen driver, EGL, Mesa llvmpipe):
// pixels of a small scene, material properties that must change what is on screen, text
// measuring without GL, and PNG screenshots that read back.
//
// PK_RENDER_SHOTS=/some/dir keeps a PNG of each rendered scene there for looking at;
// PK_RENDER_WINDOWED=1 uses a real window instead (run under xvfb-run).
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/platform/headless_platform.h"
#include "engine/platform/sdl_platform.h"
#include "engine/render/draw2d.h"
#include "engine/render/font.h"
#include "engine/render/gl.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/procedural_textures.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/static_batch.h"
#include "engine/render/text_mesh.h"
#include "engine/render/texture.h"
#include "tests/support/test_support.h"

namespace pk {
namespace {

struct Rgb {
  int r, g, b;
  int Luma() const { return (r * 299 + g * 587 + b * 114) / 1000; }
};

class Frame {
 public:
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  // (x, y) in pixels from the bottom left, as everything on screen.
  Rgb At(int x, int y) const {
    const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    return {p[0], p[1], p[2]};
  }
  bool Near(int x, int y, Rgb want, int tolerance = 12) const {
    Rgb c = At(x, y);
    return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
           std::abs(c.b - want.b) <= tolerance;
  }
  // Pixels in the rectangle that differ from `background` by more than `tolerance`.
  int CountDifferent(int x0, int y0, int x1, int y1, Rgb background, int tolerance = 30) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        Rgb c = At(x, y);
        if (std::abs(c.r - background.r) + std::abs(c.g - background.g) + std::abs(c.b - background.b) > tolerance) ++n;
      }
    return n;
  }
  long Diff(const Frame& o) const {
    long d = 0;
    for (size_t i = 0; i < px.size(); ++i) d += std::abs(int(px[i]) - int(o.px[i]));
    return d;
  }
};

Rgb ToRgb(Color c) { return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))}; }

constexpr Color kBackground = Color::Hex(0x2A3550);

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformOptions options;
    options.width = 270;
    options.height = 480;
    options.offscreen = std::getenv("PK_RENDER_WINDOWED") == nullptr;
    platform = CreateSdlPlatform(world, options);
    if (!platform) GTEST_SKIP() << "no GL context can be made here";
    renderer = world.GetService<Renderer>();
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(renderer->hasGpu());
  }
  void TearDown() override { platform.reset(); }

  Camera* AddCamera(Vec3 position = {0, 0, -6}) {
    Object* o = world.CreateObject("Main Camera");
    o->SetTag("MainCamera");
    o->localPosition = position;
    auto* cam = o->AddComponent<Camera>();
    cam->backgroundColor = kBackground;
    cam->fieldOfView = 40;
    return cam;
  }

  MeshRenderer* AddMesh(const std::string& name, MeshPtr mesh, MaterialPtr material, Vec3 position = {}) {
    Object* o = world.CreateObject(name);
    o->localPosition = position;
    return o->AddComponent<MeshRenderer>(std::move(mesh), std::move(material));
  }

  Frame Render(const std::string& shotName = {}) {
    world.Frame(16667);
    Frame f;
    EXPECT_TRUE(renderer->ReadPixels(f.px, f.w, f.h));
    if (const char* dir = std::getenv("PK_RENDER_SHOTS"); dir && !shotName.empty())
      platform->SaveScreenshot(world, std::string(dir) + "/" + shotName + ".png");
    return f;
  }

  World world;
  std::unique_ptr<Platform> platform;
  Renderer* renderer = nullptr;
};

TEST_F(RenderTest, ToonSphereWithOutlineOverClearColour) {
  AddCamera();
  auto mat = Material::Toon(Color::Hex(0xE0584A));
  mat->SetFloat("_OutlineWidth", 0.06f);
  AddMesh("Ball", Mesh::Sphere(0.8f), mat);
  Frame f = Render("toon_sphere");
  int cx = f.w / 2, cy = f.h / 2;
  // Nothing drawn in the corner: the camera's clear colour.
  EXPECT_TRUE(f.Near(5, 5, ToRgb(kBackground), 2));
  EXPECT_TRUE(f.Near(f.w - 5, f.h - 5, ToRgb(kBackground), 2));
  // The middle is the ball's red, lit.
  Rgb mid = f.At(cx, cy);
  EXPECT_GT(mid.r, 150);
  EXPECT_LT(mid.g, 140);
  EXPECT_GT(mid.r, mid.b + 60);
  // Walking right from the centre we meet the outline (dark) before the background.
  int darkest = 255, edge = -1;
  for (int x = cx; x < f.w; ++x) {
    Rgb c = f.At(x, cy);
    if (f.Near(x, cy, ToRgb(kBackground), 3)) {
      edge = x;
      break;
    }
    darkest = std::min(darkest, c.Luma());
  }
  ASSERT_GT(edge, cx + 20) << "ball too small or missing";
  EXPECT_LT(darkest, ToRgb(kBackground).Luma() - 10) << "no dark outline at the silhouette";
  EXPECT_LT(darkest, mid.Luma() - 60);
}

TEST_F(RenderTest, OutlineMultiplierAndPulseChangePixels) {
  AddCamera();
  auto mat = Material::Toon(Color::Hex(0x7FC8F8));
  mat->SetFloat("_OutlineWidth", 0.05f);
  AddMesh("Ball", Mesh::Sphere(0.8f), mat);
  Frame withOutline = Render();
  mat->SetFloat("_OutlineMultiplier", 0);
  Frame without = Render("outline_off");
  mat->SetFloat("_OutlineMultiplier", 1);
  mat->SetFloat("_Adjust3", 0.2f);
  Frame pulsed = Render("outline_pulse");
  Rgb bg = ToRgb(kBackground);
  // Rows through the middle: the outline ring makes the silhouette wider; the pulse wider still.
  auto width = [&](const Frame& f) { return f.CountDifferent(0, f.h / 2, f.w, f.h / 2 + 1, bg, 10); };
  EXPECT_GT(width(withOutline), width(without));
  EXPECT_GT(width(pulsed), width(withOutline));
}

// Each part's line is its own colour, also with more outlined parts on the screen than the edge
// pass has ids for (they come round again after 255).
TEST_F(RenderTest, EachPartsOutlineHasItsOwnColour) {
  AddCamera();
  struct Ball {
    float x;
    Color line;
  };
  const Ball balls[] = {{-1.1f, Color(1, 0.1f, 0.1f)}, {1.1f, Color(0.1f, 0.3f, 1)}};
  for (const Ball& b : balls) {
    auto mat = Material::Toon(Color::White());
    mat->SetFloat("_OutlineWidth", 0.08f);
    mat->SetColor("_OutlineColor", b.line);
    AddMesh("Ball", Mesh::Sphere(0.7f), mat, {b.x, 0, 0});
  }
  // Many tiny outlined parts behind the balls, so the ids wrap past 255 between the two.
  auto dot = Material::Toon(Color::Hex(0x808080));
  dot->SetColor("_OutlineColor", Color(0, 1, 0));
  for (int i = 0; i < 300; ++i) AddMesh("Dot", Mesh::Box({0.01f, 0.01f, 0.01f}), dot, {-1.35f + 0.009f * i, -2.2f, 3});
  Frame f = Render("outline_colours");
  ASSERT_GT(renderer->stats().outlined, 256);
  for (const Ball& b : balls) {
    // From the screen's centre (between the balls) towards the ball, the first pixels that are
    // not the background are its line.
    const int step = b.x < 0 ? -1 : 1, cy = f.h / 2;
    int x = f.w / 2;
    while (x > 0 && x < f.w - 1 && f.Near(x, cy, ToRgb(kBackground), 3)) x += step;
    const Rgb line = f.At(x + 2 * step, cy), want = ToRgb(b.line);
    EXPECT_NEAR(line.r, want.r, 40) << b.x;
    EXPECT_NEAR(line.g, want.g, 40) << b.x;
    EXPECT_NEAR(line.b, want.b, 40) << b.x;
  }
}

TEST_F(RenderTest, QualityLevelsLookDifferent) {
  AddCamera();
  auto mat = Material::Toon(Color::Hex(0xF2C14E));
  auto* mr = AddMesh("Ball", Mesh::Sphere(0.8f, 24, 16), mat);
  Frame high = Render("quality_high");
  auto low = Material::Toon(Color::Hex(0xF2C14E), GraphicsQuality::Low);
  mr->SetMaterial(low);
  Frame lowFrame = Render("quality_low");
  EXPECT_GT(high.Diff(lowFrame), long(high.w) * high.h * 4);
  // Low quality has no outline: the silhouette's edge goes straight from yellow to background.
  int cy = high.h / 2;
  int darkLow = 255;
  for (int x = high.w / 2; x < high.w; ++x) {
    if (lowFrame.Near(x, cy, ToRgb(kBackground), 3)) break;
    darkLow = std::min(darkLow, lowFrame.At(x, cy).Luma());
  }
  EXPECT_GT(darkLow, ToRgb(kBackground).Luma() - 10);
}

TEST_F(RenderTest, MainTextureOffsetMovesTheImage) {
  Camera* cam = AddCamera({0, 0, -5});
  cam->orthographic = true;
  cam->orthographicSize = 1;
  // Top half white, bottom half black: the eye texture trick of blinking by offset.
  std::vector<uint8_t> px(16 * 16 * 4, 255);
  for (int y = 8; y < 16; ++y)
    for (int x = 0; x < 16; ++x) px[(y * 16 + x) * 4 + 0] = px[(y * 16 + x) * 4 + 1] = px[(y * 16 + x) * 4 + 2] = 0;
  auto tex = Texture::FromPixels(16, 16, px, TextureWrap::Repeat, false);
  auto mat = Material::Unlit(Color::White(), tex);
  AddMesh("Card", Mesh::Quad({4, 4}), mat);
  Frame before = Render("offset_before");
  mat->SetTextureOffset("_MainTex", {0, 0.5f});
  Frame after = Render("offset_after");
  int cx = before.w / 2;
  int upper = before.h / 2 + before.h / 4, lower = before.h / 4;
  EXPECT_GT(before.At(cx, upper).Luma(), 200);
  EXPECT_LT(before.At(cx, lower).Luma(), 50);
  EXPECT_LT(after.At(cx, upper).Luma(), 50);
  EXPECT_GT(after.At(cx, lower).Luma(), 200);
  // _Timera scrolls the same way, along u by default.
  mat->SetTextureOffset("_MainTex", {0, 0});
  mat->SetFloat("_ScrollSpeedY", 1);
  mat->SetFloat("_ScrollSpeedX", 0);
  mat->SetFloat("_Timera", 0.5f);
  Frame scrolled = Render();
  EXPECT_LT(scrolled.At(cx, upper).Luma(), 50);
}

// A repeating texture seen small is sampled from its smaller levels, which the renderer makes
// itself: one-texel red and blue stripes must come out purple everywhere, not black (a level of
// the wrong size leaves the texture incomplete), not red or blue pixels (no levels), and not off
// in colour (levels made wrong). Odd, unequal sides take the rounding of each level's size.
TEST_F(RenderTest, RepeatingTexturesSeenSmallShowTheirAverageColour) {
  Camera* cam = AddCamera({0, 0, -5});
  cam->orthographic = true;
  cam->orthographicSize = 1;
  for (auto [w, h] : {std::pair{64, 64}, std::pair{37, 21}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = x % 2 ? 0 : 255;
        p[1] = 0;
        p[2] = x % 2 ? 255 : 0;
      }
    auto mat = Material::Unlit(Color::White(), Texture::FromPixels(w, h, px, TextureWrap::Repeat, true));
    mat->SetTextureScale("_MainTex", {200, 200});  // 7 to 13 texels a pixel
    MeshRenderer* card = AddMesh("Card", Mesh::Quad({4, 4}), mat);
    Frame f = Render("mip_" + std::to_string(w));
    for (int y = f.h / 2 - 34; y <= f.h / 2 + 34; y += 17)
      for (int x = f.w / 2 - 34; x <= f.w / 2 + 34; x += 17) EXPECT_TRUE(f.Near(x, y, {128, 0, 128}, 24)) << x << "," << y;
    world.DestroyImmediate(&card->object());
  }
}

// The window's alpha must stay opaque, or a compositor shows the desktop through the game. No
// pass resets it at the end of a frame: every draw has to keep it at 1, whatever alpha an
// opaque material's colour or a translucent mesh, sprite or panel carries.
TEST_F(RenderTest, TheFramesAlphaStaysOpaqueUnderEveryKindOfDraw) {
  AddCamera();
  AddMesh("Opaque toon", Mesh::Sphere(0.6f), Material::Toon(Color(0.9f, 0.4f, 0.3f, 0.2f)), {-0.6f, 0.6f, 0});
  AddMesh("Opaque low", Mesh::Box({0.8f, 0.8f, 0.8f}), Material::Toon(Color(0.3f, 0.8f, 0.4f, 0.4f), GraphicsQuality::Low),
          {0.6f, 0.6f, 0});
  AddMesh("Opaque unlit", Mesh::Quad({1, 1}), Material::Unlit(Color(1, 1, 1, 0.1f)), {-0.6f, -0.6f, 0});
  auto glass = Material::Toon(Color(0.5f, 0.7f, 1.0f, 0.3f));
  glass->transparent = true;
  AddMesh("Glass", Mesh::Sphere(0.5f), glass, {0.6f, -0.6f, -0.5f});
  Object* s = world.CreateObject("Glow");
  auto* sprite = s->AddComponent<SpriteRenderer>();
  sprite->sprite.texture = ProceduralTextures::SoftCircle(64);
  sprite->sprite.pixelsPerUnit = 48;
  sprite->color = Color(1, 1, 0.6f, 0.5f);
  renderer->AddOverlay(0, [](World&, Draw2D& d) {
    d.DrawShadow({20, 14, 230, 70}, 18, 10, Color(0, 0, 0, 0.45f));
    d.DrawRoundedRect({20, 20, 230, 70}, 18, Color(1, 1, 1, 0.35f));
    d.DrawRing({135, 300}, 40, 8, Color(0.2f, 0.6f, 1, 0.5f), 0, 270);
    d.DrawText("Привет", {40, 46}, 24, Color(0, 0, 0, 0.6f), FontStyle::Bold);
  });
  Render("alpha_opaque");
  const Vec2 size = world.screenSize();
  const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
  std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 4);
  gl::f.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::f.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  int seeThrough = 0;
  for (size_t i = 3; i < raw.size(); i += 4) seeThrough += raw[i] != 255;
  EXPECT_EQ(seeThrough, 0);
}

TEST_F(RenderTest, SpritesTextMeshesAndPanelsShow) {
  AddCamera();
  Object* s = world.CreateObject("Star");
  s->localPosition = {0.5f, 1.2f, 0};
  auto* sprite = s->AddComponent<SpriteRenderer>();
  sprite->sprite.texture = ProceduralTextures::SoftCircle(64);
  sprite->sprite.pixelsPerUnit = 64;
  sprite->color = Color::Hex(0xFFE066);
  Object* t = world.CreateObject("Label");
  t->localPosition = {0, -0.2f, 0};
  auto* text = t->AddComponent<TextMesh>("Пуфкин");
  text->characterSize = 0.6f;
  text->color = Color::Hex(0xFFFFFF);
  renderer->AddOverlay(0, [](World&, Draw2D& d) {
    d.DrawShadow({20, 14, 230, 70}, 18, 10, Color(0, 0, 0, 0.45f));
    d.DrawRoundedRect({20, 20, 230, 70}, 18,
                      PanelStyle::Gradient(Color::Hex(0xFFF4E0), Color::Hex(0xFFD9A8)).WithBorder(Color::Hex(0xC77D3A), 3));
    d.DrawText("Привет, мир!", {40, 46}, 24, Color::Hex(0x4A2C17), FontStyle::Bold);
  });
  Frame f = Render("sprite_text_panel");
  Rgb bg = ToRgb(kBackground);
  // The sprite: yellow in its middle, fading out at its rim.
  Vec3 sp = Camera::Main(world)->WorldToScreenPoint(s->localPosition);
  Rgb star = f.At(int(sp.x), int(sp.y));
  EXPECT_GT(star.r, 200);
  EXPECT_GT(star.g, 180);
  EXPECT_LT(star.b, 150);
  // The 3D text: bright glyph pixels around its anchor.
  Vec3 tp = Camera::Main(world)->WorldToScreenPoint(t->localPosition);
  int textPixels = f.CountDifferent(int(tp.x) - 60, int(tp.y) - 15, int(tp.x) + 60, int(tp.y) + 15, bg, 200);
  EXPECT_GT(textPixels, 60);
  // The panel: its gradient fill, its border, its dark text.
  EXPECT_TRUE(f.Near(230, 80, ToRgb(Color::Hex(0xFFF4E0)), 25));
  EXPECT_TRUE(f.Near(230, 26, ToRgb(Color::Hex(0xFFD9A8)), 25));
  EXPECT_TRUE(f.Near(135, 21, ToRgb(Color::Hex(0xC77D3A)), 30));
  int dark = 0;
  for (int y = 40; y < 70; ++y)
    for (int x = 40; x < 200; ++x) dark += f.At(x, y).Luma() < 110;
  EXPECT_GT(dark, 150) << "no text on the panel";
  // The soft shadow darkens below the panel but not far away.
  EXPECT_LT(f.At(135, 12).Luma(), bg.Luma() - 5);
  EXPECT_GE(renderer->stats().sprites, 1);
  EXPECT_GE(renderer->stats().texts, 1);
}

// A HUD that stands still is laid over the frame from its kept picture, with only the tiles that
// changed drawn shape by shape. Every frame of a run of changes (a shape moving away and back,
// a colour, a texture's pixels, a panel over everything, several corners at once, a clip) must
// look as the same frame drawn shape by shape, and most of them must come from the picture.
TEST_F(RenderTest, TheKeptHudPictureShowsEveryChange) {
  AddCamera();
  AddMesh("Ball", Mesh::Sphere(1, 24, 16), Material::Toon(Color::Hex(0x66AA44)));
  auto picture = std::make_shared<Texture>(2, 2, std::vector<uint8_t>(16, 200), TextureWrap::Clamp, false);
  int step = 0;
  renderer->AddOverlay(0, [&](World&, Draw2D& d) {
    const int i = step;
    if (i >= 10 && i < 14) d.DrawRoundedRect({5, 5, 260, 470}, 20, Color(0.1f, 0.2f, 0.9f, 0.5f));
    d.DrawShadow({20, 14, 230, 70}, 18, 10, Color(0, 0, 0, 0.45f));
    d.DrawRoundedRect({20, 20, 230, 70}, 18,
                      PanelStyle::Gradient(Color::Hex(0xFFF4E0), Color::Hex(0xFFD9A8)).WithBorder(Color::Hex(0xC77D3A), 3));
    d.DrawText(i >= 15 ? "Пуфкин 2" : "Пуфкин 1", {40, 46}, 24, Color::Hex(0x4A2C17), FontStyle::Bold);
    const float x = i == 4 || i == 17 ? 150.0f : 100.0f;
    d.DrawCircle({x, 240}, 30, i == 5 ? Color::Hex(0xFF3366) : Color::Hex(0xFFCC00));
    d.DrawImage(picture.get(), {200, 400, 50, 50}, Color::White(), {0, 0, 1, 1}, {}, 8);
    d.PushClip(i >= 18 ? Rect{0, 200, 135, 60} : Rect{0, 200, 270, 60});
    d.DrawRoundedRect({10, 210, 250, 40}, 10, Color(1, 1, 1, 0.6f));
    d.PopClip();
    d.DrawRing({230, 150}, 20, 5, i == 17 ? Color::Hex(0x33CCFF) : Color::White());
  });
  auto run = [&](bool keep, std::vector<Frame>& frames, std::vector<int>& kept) {
    renderer->draw2d().SetKeepPicture(keep);
    for (step = 0; step < 20; ++step) {
      if (step == 7) picture->Update(std::vector<uint8_t>(16, 60));
      if (step == 0) picture->Update(std::vector<uint8_t>(16, 200));
      frames.push_back(Render());
      kept.push_back(renderer->draw2d().stats().keptPicture);
    }
  };
  std::vector<Frame> withPicture, drawn;
  std::vector<int> kept, notKept;
  run(true, withPicture, kept);
  run(false, drawn, notKept);
  int fromPicture = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    int worst = 0, off = 0;
    for (size_t k = 0; k < drawn[i].px.size(); ++k) {
      const int d = std::abs(int(drawn[i].px[k]) - int(withPicture[i].px[k]));
      worst = std::max(worst, d);
      off += d > 3;
    }
    EXPECT_EQ(off, 0) << "frame " << i << " differs from the frame drawn shape by shape (worst " << worst << ")";
    EXPECT_EQ(notKept[i], 0);
    fromPicture += kept[i];
  }
  EXPECT_EQ(kept[0] + kept[1], 0) << "the picture is only used once the HUD has stood still";
  EXPECT_EQ(kept[5] + kept[6], 2) << "frames after small changes come from the picture";
  EXPECT_EQ(kept[7], 0) << "a texture's new pixels draw everything";
  EXPECT_EQ(kept[12], 1) << "a panel over everything is kept once it stands still";
  EXPECT_EQ(kept[17], 1) << "changes in two corners are drawn apart";
  EXPECT_GE(fromPicture, 9) << ::testing::PrintToString(kept);
}

TEST_F(RenderTest, ScreenshotWritesAReadablePng) {
  AddCamera();
  AddMesh("Box", Mesh::RoundedBox({1.5f, 1.5f, 1.5f}, 0.3f), Material::Toon(Color::Hex(0x6BCB77)));
  world.Frame(16667);
  platform->Present(world);  // the back buffer is undefined now; the screenshot draws again
  test::TempDir dir;
  std::string path = dir / "shots/frame.png";
  ASSERT_TRUE(platform->SaveScreenshot(world, path));
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(w, 270);
  EXPECT_EQ(h, 480);
  // File rows are top first: the top-left pixel is background, the centre is green.
  EXPECT_NEAR(data[0], ToRgb(kBackground).r, 2);
  EXPECT_NEAR(data[2], ToRgb(kBackground).b, 2);
  const unsigned char* c = data + (static_cast<size_t>(h / 2) * w + w / 2) * 4;
  EXPECT_GT(c[1], c[0] + 40);
  EXPECT_EQ(c[3], 255);
  stbi_image_free(data);
}

// The PNG writer is our own: every pixel, with or without alpha, must read back exactly, rows in
// file order (top first) from the bottom-up rows GL gives.
TEST(PngWriter, RoundTripsEveryPixelWithAndWithoutAlpha) {
  const int w = 37, h = 5;  // odd sizes: no row padding hides a fault
  std::vector<unsigned char> bottomUp(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < bottomUp.size(); ++i) bottomUp[i] = static_cast<unsigned char>((i * 97 + i / 7) & 0xFF);
  test::TempDir dir;
  for (bool opaque : {false, true}) {
    SCOPED_TRACE(opaque ? "RGB" : "RGBA");
    const std::string path = dir / (opaque ? "rgb.png" : "rgba.png");
    ASSERT_TRUE(WritePngBottomUp(path, w, h, bottomUp.data(), opaque));
    int rw = 0, rh = 0, n = 0;
    unsigned char* data = stbi_load(path.c_str(), &rw, &rh, &n, 4);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    EXPECT_EQ(n, opaque ? 3 : 4);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          const unsigned char want = c == 3 && opaque ? 255 : bottomUp[((static_cast<size_t>(h - 1 - y)) * w + x) * 4 + c];
          wrong += data[(static_cast<size_t>(y) * w + x) * 4 + c] != want;
        }
    EXPECT_EQ(wrong, 0);
    stbi_image_free(data);
  }
  // A path that cannot be written (a folder) fails instead of claiming a screenshot.
  std::filesystem::create_directories(dir / "folder");
  LogCapture log;
  EXPECT_FALSE(WritePngBottomUp(dir / "folder", w, h, bottomUp.data()));
}

TEST_F(RenderTest, ResizingFollowsTheWindowAndClipsDraw2D) {
  AddCamera();
  renderer->AddOverlay(0, [](World&, Draw2D& d) {
    d.PushClip({0, 0, 100, 480});
    d.DrawRoundedRect({0, 0, 270, 480}, 0, Color::Hex(0xFF0000));
    d.PopClip();
  });
  Frame f = Render();
  EXPECT_TRUE(f.Near(50, 240, {255, 0, 0}, 2));
  EXPECT_TRUE(f.Near(200, 240, ToRgb(kBackground), 2));
}

TEST_F(RenderTest, Draw2DFillsIconsAndEmoji) {
  renderer->emptyScreenColor = Color::Black();
  renderer->AddOverlay(0, [](World&, Draw2D& d) {
    // A quarter of a radial fill from 12 o'clock clockwise: the upper right quadrant only.
    d.DrawImage(nullptr, {10, 300, 100, 100}, Color::Hex(0x00FF00), {0, 0, 1, 1},
                {FillMethod::Radial360, 0.25f, FillOrigin::Top, true});
    // Horizontal fill from the left, 30 %.
    d.DrawRoundedRect({130, 300, 100, 40}, 8, PanelStyle::Solid(Color::Hex(0xFF0000)).WithFill({FillMethod::Horizontal, 0.3f}));
    d.DrawRing({60, 220}, 40, 8, Color::Hex(0xFFFFFF), 0, 90, true);
    d.DrawLine({130, 180}, {230, 260}, 10, Color::Hex(0x3399FF));
    d.DrawConvexPolygon({{20, 40}, {100, 40}, {60, 120}}, Color::Hex(0xFFCC00));
    d.PushScale({180, 80}, 1.5f);
    d.DrawText("⭐🐻", {140, 60}, 32, Color::White());
    d.PopTransform();
  });
  Frame f = Render("draw2d_fills");
  EXPECT_TRUE(f.Near(85, 375, {0, 255, 0}, 5));   // upper right of the radial image
  EXPECT_TRUE(f.Near(35, 375, {0, 0, 0}, 5));     // upper left: not yet filled
  EXPECT_TRUE(f.Near(85, 325, {0, 0, 0}, 5));     // lower right: not yet filled
  EXPECT_TRUE(f.Near(150, 320, {255, 0, 0}, 5));  // inside the first 30 %
  EXPECT_TRUE(f.Near(200, 320, {0, 0, 0}, 5));    // beyond it
  // The arc covers 0..90 degrees (right to top), not the left side.
  EXPECT_GT(f.At(96, 220).Luma(), 200);
  EXPECT_GT(f.At(60, 256).Luma(), 200);
  EXPECT_LT(f.At(24, 220).Luma(), 30);
  EXPECT_TRUE(f.Near(180, 220, {0x33, 0x99, 0xFF}, 10));  // middle of the line
  EXPECT_TRUE(f.Near(60, 70, {0xFF, 0xCC, 0x00}, 5));     // inside the triangle
  // Colour emoji: a good number of saturated pixels (the bear's brown, the star's yellow).
  int colourful = 0;
  for (int y = 40; y < 160; ++y)
    for (int x = 120; x < 270; ++x) {
      Rgb c = f.At(x, y);
      colourful += std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 60;
    }
  EXPECT_GT(colourful, 300);
}

// The atlases live only in GL and grow by starting over at twice the size: text, emoji and the
// white pixel the panels sample must look the same after a new glyph made the text atlas grow.
TEST_F(RenderTest, TextLooksTheSameAfterTheAtlasGrows) {
  renderer->emptyScreenColor = Color::Black();
  renderer->AddOverlay(0, [](World&, Draw2D& d) {
    d.DrawRoundedRect({10, 300, 250, 60}, 12, Color::Hex(0x3399FF));
    d.DrawText("Пуфкин 🐻⭐", {20, 320}, 24, Color::White(), FontStyle::Bold);
    d.DrawText("Привет!", {20, 200}, 40, Color::Hex(0xFFCC00));
  });
  Frame before = Render("atlas_before");
  FontLibrary& fonts = FontLibrary::Get();
  EXPECT_EQ(fonts.atlas()->format(), TextureFormat::Alpha);
  EXPECT_TRUE(fonts.atlas()->gpuOnly());
  EXPECT_TRUE(fonts.atlas()->pixels().empty()) << "the atlas keeps no copy on the CPU";
  const int size = fonts.atlasSize();
  const uint64_t generation = fonts.atlasGeneration();
  // New big glyphs until the atlas has to make room.
  const std::string letters = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЫЭЮЯабвгдежзийклмнопрстуфхцчшщыэюя";
  for (int px = 120; px <= 512 && fonts.atlasGeneration() == generation; px += 11)
    fonts.Layout(letters, static_cast<float>(px), FontStyle::Italic, nullptr);
  ASSERT_NE(fonts.atlasGeneration(), generation) << "the atlas never filled";
  if (size < 4096) {
    EXPECT_EQ(fonts.atlasSize(), size * 2);
  }
  Frame after = Render("atlas_after");
  long diff = after.Diff(before);
  EXPECT_LT(diff, 2000) << "text drawn from the grown atlas differs";
  EXPECT_GT(before.CountDifferent(20, 190, 260, 250, {0, 0, 0}, 60), 200) << "no yellow text";
}

// Pictures queued for the worker are painted off the main thread once the first frames have
// passed; one asked for sooner is painted on the spot, and one let go of is skipped.
TEST(BackgroundPainting, PaintsQueuedPicturesAndLetsGoOfDroppedOnes) {
  auto solid = [](uint8_t r) {
    return [r] {
      std::vector<uint8_t> px(16 * 16 * 4, 255);
      for (size_t i = 0; i < px.size(); i += 4) px[i] = r;
      return px;
    };
  };
  auto queued = Texture::Deferred(16, 16, solid(10));
  auto asked = Texture::Deferred(16, 16, solid(20));
  auto dropped = Texture::Deferred(16, 16, solid(30));
  std::weak_ptr<Texture> droppedWeak = dropped;
  for (const auto& t : {queued, asked, dropped}) Texture::PaintInBackground(t);
  EXPECT_FALSE(queued->painted());
  EXPECT_EQ(asked->PixelAt(3, 3) >> 24, 20u);  // painted here and now
  dropped.reset();
  EXPECT_TRUE(droppedWeak.expired()) << "the queue must not keep a picture alive";
  for (int i = 0; i < 100 && !(queued->painted() && Texture::BackgroundPaintingIdle()); ++i) {
    Texture::BackgroundPaintingTick();
    if (i > 40) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(queued->painted());
  EXPECT_EQ(queued->PixelAt(15, 15) >> 24, 10u);
  EXPECT_EQ(queued->pixels().size(), 16u * 16 * 4);
  Texture::StopBackgroundPainting();
  // Stopped, a queued picture waits (and is still painted when asked for).
  auto later = Texture::Deferred(16, 16, solid(40));
  Texture::PaintInBackground(later);
  Texture::StopBackgroundPainting();
  EXPECT_FALSE(later->painted());
  EXPECT_EQ(later->PixelAt(0, 0) >> 24, 40u);
  // A picture the first frame shows is painted at once, before the first frames are over, and
  // the queue for later screens still waits for them.
  auto waiting = Texture::Deferred(16, 16, solid(50));
  Texture::PaintInBackground(waiting);
  auto first = Texture::Deferred(16, 16, solid(60));
  Texture::PaintSoon(first);
  for (int i = 0; i < 400 && !first->painted(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(first->painted()) << "no tick has run: the worker must start by itself";
  EXPECT_EQ(first->PixelAt(1, 1) >> 24, 60u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(waiting->painted()) << "a later screen's picture was painted during the first frames";
  EXPECT_FALSE(Texture::BackgroundPaintingIdle());
  Texture::StopBackgroundPainting();
}

TEST_F(RenderTest, TexturedRoomWithABearOfPrimitives) {
  Camera* cam = AddCamera({0, 1.0f, -5.5f});
  cam->object().localRotation = Quat::Euler(8, 0, 0);
  auto wood = ProceduralTextures::WoodFloor(256, Color::Hex(0xD9A66C), Color::Hex(0x8C5A32));
  auto wall = ProceduralTextures::Wallpaper(256, Color::Hex(0xFBE3C8), Color::Hex(0xF6C9A0), Color::Hex(0xE59A6B));
  auto floorMat = Material::Toon(Color::White());
  floorMat->SetMainTexture(wood);
  floorMat->SetFloat("_OutlineMultiplier", 0);
  AddMesh("Floor", Mesh::Plane({8, 8}, 1, {3, 3}), floorMat, {0, -1, 0});
  AddMesh("Wall", Mesh::Quad({8, 6}, {3, 2.25f}), Material::Unlit(Color::White(), wall), {0, 2, 2.5f});
  Color fur = Color::Hex(0xB07A4F), light = Color::Hex(0xE8C9A0);
  AddMesh("Body", Mesh::Ellipsoid({0.75f, 0.85f, 0.65f}), Material::Toon(fur), {0, -0.2f, 0});
  AddMesh("Belly", Mesh::Ellipsoid({0.5f, 0.55f, 0.3f}), Material::Toon(light), {0, -0.3f, -0.4f});
  AddMesh("Head", Mesh::Sphere(0.62f), Material::Toon(fur), {0, 1.05f, -0.05f});
  AddMesh("Muzzle", Mesh::Ellipsoid({0.28f, 0.2f, 0.2f}), Material::Toon(light), {0, 0.92f, -0.58f});
  AddMesh("Nose", Mesh::Sphere(0.08f), Material::Toon(Color::Hex(0x3B2A20)), {0, 1.0f, -0.76f});
  for (float side : {-1.0f, 1.0f}) {
    AddMesh("Ear", Mesh::Sphere(0.2f), Material::Toon(fur), {side * 0.45f, 1.55f, 0});
    AddMesh("Eye", Mesh::Sphere(0.07f), Material::Unlit(Color::Hex(0x1E1410)), {side * 0.22f, 1.18f, -0.55f});
    AddMesh("Arm", Mesh::Capsule(0.18f, 0.8f), Material::Toon(fur), {side * 0.78f, -0.1f, -0.1f});
    AddMesh("Leg", Mesh::Capsule(0.22f, 0.6f), Material::Toon(fur), {side * 0.4f, -0.85f, -0.15f});
  }
  Frame f = Render("room_bear");
  // The wood shows grain (many different shades), the wallpaper its stripes.
  std::vector<int> shades;
  for (int x = 0; x < f.w; x += 3) shades.push_back(f.At(x, 20).Luma());
  std::sort(shades.begin(), shades.end());
  EXPECT_GT(shades.back() - shades.front(), 25);
  int stripes = 0;
  for (int x = 1; x < f.w; ++x) stripes += std::abs(f.At(x, f.h - 20).Luma() - f.At(x - 1, f.h - 20).Luma()) > 8;
  EXPECT_GE(stripes, 4);
}

// A copy of a mesh without its coarser levels (Append takes only the full index list).
MeshPtr FullOnly(const Mesh& m) {
  auto copy = std::make_shared<Mesh>();
  copy->Append(m);
  return copy;
}

TEST_F(RenderTest, SmallRoundShapesUseCoarserLevelsThatLookTheSame) {
  AddCamera({0, 0, -6});
  struct Case {
    const char* name;
    MeshPtr mesh;
  };
  const Case cases[] = {{"sphere", Mesh::Sphere(0.8f)},
                        {"ellipsoid", Mesh::Ellipsoid({0.5f, 0.8f, 0.4f})},
                        {"capsule", Mesh::Capsule(0.3f, 1.4f)},
                        {"rounded box", Mesh::RoundedBox({1.2f, 0.5f, 0.7f}, 0.15f)},
                        {"torus", Mesh::Torus(0.6f, 0.15f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh->hasLods());
    for (GraphicsQuality q : {GraphicsQuality::High, GraphicsQuality::Low}) {
      auto mat = Material::Toon(Color::Hex(0xE0584A), q);
      mat->SetFloat("_OutlineWidth", 0.03f);
      // Far off (a few pixels) the coarsest level draws; near, the full mesh.
      for (float z : {40.0f, 4.0f}) {
        MeshRenderer* lod = AddMesh("Lod", c.mesh, mat, {0, 0, z});
        Frame withLods = Render(std::string("lod_") + c.name);
        lod->mesh = FullOnly(*c.mesh);
        Frame full = Render();
        world.DestroyImmediate(&lod->object());
        int covered = full.CountDifferent(0, 0, full.w, full.h, ToRgb(kBackground), 30);
        ASSERT_GT(covered, 4);
        // A level may move the silhouette by well under a pixel: only edge pixels may differ a
        // little, never a hole, a flipped (culled) face or a dark inside.
        long diff = withLods.Diff(full);
        EXPECT_LT(diff, 255L * 3 * std::max(6, covered / 6)) << "z " << z;
      }
    }
  }
}

TEST_F(RenderTest, MergedStaticPartsDrawTheSameInFewerCalls) {
  AddCamera({0, 0.5f, -6});
  Object* shelf = world.CreateObject("Shelf");
  shelf->localScale = Vec3::One() * 0.9f;
  auto wood = Material::Toon(Color::Hex(0xC98E5C));
  auto book = Material::Toon(Color::Hex(0x7FB3F0));
  auto add = [&](MeshPtr mesh, MaterialPtr m, Vec3 at, Vec3 euler, Vec3 scale) {
    Object* o = world.CreateObject("Part", shelf);
    o->localPosition = at;
    o->localRotation = Quat::Euler(euler);
    o->localScale = scale;
    o->AddComponent<MeshRenderer>(std::move(mesh), std::move(m));
  };
  add(Mesh::RoundedBox({2.4f, 0.12f, 0.5f}, 0.04f), wood, {0, -0.5f, 0}, {}, Vec3::One());
  add(Mesh::Box({0.12f, 1.2f, 0.5f}), wood, {-1.1f, 0.1f, 0}, {0, 0, 5}, Vec3::One());
  add(Mesh::Cylinder(0.3f, 0.5f, 16), wood, {0.8f, 0, 0}, {}, {1, 1, -1});  // mirrored
  add(Mesh::RoundedBox({0.2f, 0.7f, 0.4f}, 0.03f), book, {-0.4f, -0.1f, 0}, {0, 0, -10}, Vec3::One());
  add(Mesh::Torus(0.2f, 0.05f, 16, 8), book, {0.2f, 0, -0.1f}, {90, 0, 0}, {1, 1, 0.6f});
  Frame before = Render("batch_before");
  const int callsBefore = renderer->stats().drawCalls;
  // The rounded boxes have levels of detail and keep their own renderers (drawn alone they
  // get their coarse levels); the wooden box and cylinder are merged, and the torus, the one
  // other book part left, stays as it is.
  EXPECT_EQ(MergeStaticMeshes(*shelf), 2u);
  Frame after = Render("batch_after");
  EXPECT_LT(renderer->stats().drawCalls, callsBefore);
  // Only the order of equally deep pixels may differ: a few edge pixels at most.
  EXPECT_LT(after.Diff(before), 255L * 3 * 40);
  wood->SetColor(Color::Hex(0x30A040));  // the batch still follows its material
  EXPECT_GT(Render().Diff(after), 255L * 3 * 500);
}

// Parts whose bounding sphere is off the screen are left out before llvmpipe shades their vertices;
// a part that only reaches into the screen at an edge is still drawn, scaled parts by their scale.
TEST_F(RenderTest, PartsOffTheScreenAreLeftOutAndPartsAtItsEdgeAreNot) {
  AddCamera({0, 0, -6});
  auto mat = Material::Toon(Color::Hex(0xFF8FAB));
  AddMesh("Seen", Mesh::Sphere(0.5f), mat, {0, 0, 0});
  AddMesh("Behind", Mesh::Sphere(0.5f), mat, {0, 0, -9});
  AddMesh("FarLeft", Mesh::Sphere(0.5f), mat, {-9, 0, 0});
  AddMesh("BeyondFar", Mesh::Sphere(0.5f), mat, {0, 0, 2000});
  // Its centre is off the screen, its edge is not: a sliver on the right.
  MeshRenderer* edge = AddMesh("Edge", Mesh::Sphere(0.5f), mat, {1.45f, 0, 0});
  // A small mesh made big by its scale, its centre above the screen, reaching down into it.
  MeshRenderer* tall = AddMesh("Tall", Mesh::Box({0.2f, 0.2f, 0.2f}), mat, {0, 3.2f, 0});
  tall->object().localScale = {2, 12, 2};
  // Scaled to nothing (a shut mouth) it covers no pixel; flat in one axis it still shows.
  AddMesh("Shut", Mesh::Sphere(0.5f), mat, {0.5f, 0, 0})->object().localScale = Vec3::Zero();
  MeshRenderer* flat = AddMesh("Flat", Mesh::Sphere(0.5f), mat, {-1.1f, 0, 0});
  flat->object().localScale = {1, 1, 0};
  Frame f = Render("culling");
  EXPECT_EQ(renderer->stats().culled, 4);
  EXPECT_EQ(renderer->stats().meshes, 8);
  EXPECT_GT(f.CountDifferent(int(Camera::Main(world)->WorldToScreenPoint({-1.1f, 0, 0}).x) - 3, f.h / 2 - 3,
                             int(Camera::Main(world)->WorldToScreenPoint({-1.1f, 0, 0}).x) + 3, f.h / 2 + 3,
                             ToRgb(kBackground)), 20)
      << "the flat sphere";
  EXPECT_GT(f.CountDifferent(f.w - 6, f.h / 2 - 20, f.w, f.h / 2 + 20, ToRgb(kBackground)), 20) << "the edge sphere";
  EXPECT_GT(f.CountDifferent(f.w / 2 - 10, f.h - 6, f.w / 2 + 10, f.h, ToRgb(kBackground)), 20) << "the tall box";
  // Moved out of view, the edge sphere is left out too.
  edge->object().localPosition.x = 3;
  Render();
  EXPECT_EQ(renderer->stats().culled, 5);
}

// Parts that stay still for half a second are drawn once into a kept picture, which each frame
// starts from. Whatever changes about a kept part, or about what it is seen by, must show at once
// exactly as if every part were drawn: each change below is checked against a frame drawn in full.
TEST_F(RenderTest, StillPartsComeFromTheirPictureAndShowEveryChange) {
  Camera* cam = AddCamera({0, 1, -6});
  cam->object().localRotation = Quat::Euler(8, 0, 0);
  auto checker = Texture::FromPixels(2, 2, {220, 200, 160, 255, 120, 90, 60, 255, 120, 90, 60, 255, 220, 200, 160, 255},
                                     TextureWrap::Repeat, false);
  auto floorMat = Material::Toon(Color::White());
  floorMat->SetMainTexture(checker);
  floorMat->SetTextureScale("_MainTex", {6, 6});
  AddMesh("Floor", Mesh::Plane({8, 8}), floorMat, {0, -1, 0});
  auto boxMat = Material::Toon(Color::Hex(0x6BCB77));
  MeshRenderer* box = AddMesh("Box", Mesh::Box({0.9f, 0.9f, 0.9f}), boxMat, {-0.9f, -0.4f, 0.6f});
  MeshRenderer* front = AddMesh("Front", Mesh::RoundedBox({0.6f, 0.5f, 0.4f}, 0.08f), Material::Toon(Color::Hex(0xFF8FAB)),
                                {0.5f, -0.6f, -1.4f});
  AddMesh("Back", Mesh::Torus(0.5f, 0.18f), Material::Toon(Color::Hex(0x7FB3F0)), {0.8f, 0, 1.6f});
  // A shelf of small blocks at the back: the picture is only used for kMinStillParts or more.
  std::vector<MeshRenderer*> blocks;
  for (int i = 0; i < 6; ++i)
    blocks.push_back(AddMesh("Block", Mesh::Box({0.3f, 0.3f, 0.3f}), Material::Toon(Color::Hex(0xFFD166)),
                             {-1.5f + 0.6f * static_cast<float>(i), 0.9f, 2.2f}));
  const int kept = 10;  // all but the ball
  ASSERT_GE(kept, Renderer::kMinStillParts);
  // Moves every frame, between the front and the back parts, and is never kept.
  auto ballMat = Material::Toon(Color::Hex(0xB07A4F));
  MeshRenderer* ball = AddMesh("Ball", Mesh::Sphere(0.45f), ballMat, {0.6f, -0.3f, 0});
  float t = 0;
  auto step = [&] {
    t += 0.1f;
    ball->object().localPosition = {0.6f + 0.5f * std::sin(t), -0.3f, 0.8f * std::cos(t)};
  };
  for (uint32_t i = 0; i <= Renderer::kStillFrames; ++i) {
    step();
    Render();
  }
  // The same state drawn from the picture, then in full. Every part is outlined (toon, High), so
  // this also holds the outlines kept in the picture to those drawn in full: the ball's line over
  // the kept parts and theirs over the ball.
  struct Kept {
    int parts;      // taken from the picture
    bool lines;     // their outlines too, drawn only near the ball
    bool cheaper;   // fewer draws than the frame drawn in full
    bool operator==(const Kept&) const = default;
  };
  auto check = [&](const std::string& what) {
    Frame kept = Render();
    const RenderStats stats = renderer->stats();
    renderer->keepStillParts = false;
    Frame drawn = Render();
    const int fullCalls = renderer->stats().drawCalls;
    renderer->keepStillParts = true;
    EXPECT_LE(kept.Diff(drawn), 255L * 3 * 3) << what << ": the kept picture is not what is there";
    return Kept{stats.stillParts, stats.stillOutlines == 1, stats.drawCalls < fullCalls};
  };
  // The first frame from the picture paints the kept parts' outlines into it; the next take them.
  EXPECT_EQ(check("settled"), (Kept{kept, false, true}));
  for (int i = 0; i < 6; ++i) {
    step();
    EXPECT_EQ(check("the ball moving round"), (Kept{kept, true, true}));
  }
  // Without an outline of its own the ball still hides the kept parts' lines it passes over.
  ballMat->quality = GraphicsQuality::Low;
  for (int i = 0; i < 6; ++i) {
    step();
    EXPECT_EQ(check("the ball moving round unoutlined"), (Kept{kept, true, true}));
  }
  ballMat->quality = GraphicsQuality::High;
  struct Change {
    const char* what;
    std::function<void()> apply;
    bool ofAPart;  // one kept part changes (and is drawn in full until it is still again)
  };
  const std::vector<Change> changes = {
      {"a kept part moved", [&] { box->object().localPosition.x += 0.3f; }, true},
      {"its material's colour", [&] { boxMat->SetColor(Color::Hex(0xE05050)); }, true},
      {"its material's quality", [&] { boxMat->quality = GraphicsQuality::Low; }, true},
      {"the floor's picture painted over", [&] {
         checker->Update({40, 40, 200, 255, 250, 250, 250, 255, 250, 250, 250, 255, 40, 40, 200, 255});
       }, true},
      {"its mesh edited", [&] {
         for (Vec3& p : front->mesh->positions) p.y *= 1.6f;
         front->mesh->MarkDirty();
       }, true},
      {"a kept part switched off", [&] { front->object().SetActive(false); }, true},
      {"the light", [&] { renderer->lightColor = Color(1.0f, 0.6f, 0.5f); }, false},
      {"the camera", [&] { cam->object().localPosition.x += 0.2f; }, false},
      {"the camera's colour", [&] { cam->backgroundColor = Color::Hex(0x503020); }, false},
  };
  for (const Change& c : changes) {
    // Settled again first (the ball still moving), so the change meets a kept picture that holds
    // every part but the ball.
    for (uint32_t i = 0; i <= Renderer::kStillFrames; ++i) {
      step();
      Render();
    }
    const int settled = renderer->stats().stillParts;
    ASSERT_GT(settled, 0);
    const uint64_t pictures = renderer->stillPicturesDrawn();
    c.apply();
    // The frame that meets the change draws the picture anew and every part in full; the next one
    // uses the new picture.
    EXPECT_EQ(check(std::string(c.what) + ", the frame it changed").parts, 0) << c.what;
    EXPECT_EQ(renderer->stillPicturesDrawn(), pictures + 1) << c.what;
    const int now = settled - (c.ofAPart ? 1 : 0);
    EXPECT_EQ(check(std::string(c.what) + ", the frame after"), (Kept{now, false, true})) << c.what;
    EXPECT_EQ(check(std::string(c.what) + ", two frames after"), (Kept{now, true, true})) << c.what;
  }
  // Below kMinStillParts the parts are cheaper drawn than the picture copied in.
  for (size_t i = 0; i < 3; ++i) blocks[i]->object().SetActive(false);
  for (uint32_t i = 0; i <= Renderer::kStillFrames; ++i) {
    step();
    Render();
  }
  EXPECT_EQ(check("too few still parts").parts, 0);
}

// A part the scene switches on and off (the window's sun and clouds) must keep its own renderer:
// baked into a batch it would go on being drawn after it is switched off.
TEST_F(RenderTest, PartsLeftOutOfABatchKeepTheirRenderers) {
  Object* window = world.CreateObject("Window");
  auto white = Material::Unlit(Color::White());
  auto part = [&](const char* name, Object* parent, Vec3 at) {
    Object* o = world.CreateObject(name, parent);
    o->localPosition = at;
    return o->AddComponent<MeshRenderer>(Mesh::Disc(0.2f), white);
  };
  part("Frame", window, {0, 1, 0});
  part("Frame", window, {0, -1, 0});
  Object* clouds = world.CreateObject("Clouds", window);
  MeshRenderer* cloudA = part("Cloud", clouds, {-0.3f, 0.4f, 0});
  MeshRenderer* cloudB = part("Cloud", clouds, {0.3f, 0.4f, 0});
  StaticBatchOptions options;
  options.leave = {clouds};
  EXPECT_EQ(MergeStaticMeshes(*window, options), 2u);
  EXPECT_TRUE(cloudA->enabled());
  EXPECT_TRUE(cloudB->enabled());
}

// --- without GL

TEST(Draw2DText, MeasuresCyrillicWithoutGl) {
  float privet = Draw2D::MeasureText("Привет", 32);
  EXPECT_GT(privet, 60);
  EXPECT_LT(privet, 160);
  // Wider strings measure wider; bold is wider than regular; the size scales the width.
  EXPECT_GT(Draw2D::MeasureText("Привет, мир", 32), privet);
  EXPECT_GT(Draw2D::MeasureText("Привет", 32, FontStyle::Bold), privet);
  EXPECT_NEAR(Draw2D::MeasureText("Привет", 64), privet * 2, privet * 0.1f);
  EXPECT_EQ(Draw2D::MeasureText("", 32), 0);
  // Every Cyrillic letter has a real glyph (none falls back to the same missing-glyph box).
  std::vector<PlacedGlyph> glyphs;
  FontLibrary::Get().Layout("ЁЖЩЪЫЭЮЯёжщъыэюя", 24, FontStyle::Regular, &glyphs);
  ASSERT_EQ(glyphs.size(), 16u);
  for (auto& g : glyphs) EXPECT_NE(g.glyph->glyphIndex, 0u);
  // Emoji come from the colour font and take space.
  FontLibrary::Get().Layout("🐻", 32, FontStyle::Regular, &(glyphs = {}));
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_TRUE(glyphs[0].glyph->color);
  EXPECT_GT(glyphs[0].glyph->advance, 20);
  // Broken UTF-8 measures without crashing.
  EXPECT_GE(Draw2D::MeasureText(std::string("\xD0\xD0\xFF abc", 7), 20), 0);
  FontMetrics m = Draw2D::Metrics(20);
  EXPECT_GT(m.ascender, 12);
  EXPECT_GT(m.descender, 2);
  EXPECT_GE(m.lineHeight, m.ascender + m.descender - 1);
}

// Big, many distinct glyphs fill the shared atlas in the middle of one string; every glyph the
// layout hands back must still be readable and come from the atlas as it is now.
TEST(Draw2DText, AtlasFillingMidStringKeepsTheGlyphsValid) {
  FontLibrary& fonts = FontLibrary::Get();
  const std::string letters = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЫЭЮЯ";
  bool resetMidString = false;
  for (int size = 300; size <= 512 && !resetMidString; size += 7) {
    // One glyph first, so the string does not start on a fresh shelf of the atlas.
    fonts.Layout("Ё", static_cast<float>(size), FontStyle::Bold, nullptr);
    uint64_t before = fonts.atlasGeneration();
    std::vector<PlacedGlyph> placed;
    fonts.Layout(letters, static_cast<float>(size), FontStyle::Bold, &placed);
    if (fonts.atlasGeneration() == before) continue;
    resetMidString = true;
    ASSERT_EQ(placed.size(), letters.size() / 2);  // two bytes a letter
    std::vector<const Glyph*> first;
    for (const PlacedGlyph& g : placed) {
      EXPECT_TRUE(g.glyph->visible);
      EXPECT_NE(g.glyph->glyphIndex, 0u);
      first.push_back(g.glyph);
    }
    // Laid out again, the string finds every glyph in the atlas: none was left in the wiped one.
    std::vector<PlacedGlyph> again;
    fonts.Layout(letters, static_cast<float>(size), FontStyle::Bold, &again);
    EXPECT_EQ(fonts.atlasGeneration(), before + 1);
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].glyph, first[i]) << i;
  }
  EXPECT_TRUE(resetMidString);
}

TEST(Draw2DText, WrapsAtSpacesAndBreaksLongWords) {
  struct Case {
    std::string text;
    float width;
    std::vector<std::string> lines;
  };
  float w = Draw2D::MeasureText("Загрузка сцены...", 20);
  std::vector<Case> cases = {
      {"Загрузка сцены...", w + 2, {"Загрузка сцены..."}},
      {"Загрузка сцены... 50%", w + 8, {"Загрузка сцены...", "50%"}},
      {"один два\nтри", 1000, {"один два", "три"}},
      {"", 100, {""}},
      {"оченьдлинноеслово", 40, {}},  // checked below: every line fits, nothing lost
  };
  for (const Case& c : cases) {
    auto lines = Draw2D::WrapText(c.text, 20, c.width);
    std::string joined;
    for (auto& l : lines) {
      EXPECT_LE(l.width, std::max(c.width, Draw2D::MeasureText(c.text.substr(l.begin, l.end - l.begin), 20)));
      joined += c.text.substr(l.begin, l.end - l.begin);
    }
    if (!c.lines.empty()) {
      ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
      for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(c.text.substr(lines[i].begin, lines[i].end - lines[i].begin), c.lines[i]) << c.text;
    } else {
      EXPECT_GT(lines.size(), 2u);
      EXPECT_EQ(joined, c.text);
      for (auto& l : lines) EXPECT_LE(l.width, 40);
    }
  }
  // Caret: the boundary nearest to the x position, on character boundaries of Cyrillic.
  std::string word = "мир";
  EXPECT_EQ(Draw2D::CaretIndexAt(word, 20, -5), 0u);
  EXPECT_EQ(Draw2D::CaretIndexAt(word, 20, 1000), word.size());
  EXPECT_EQ(Draw2D::CaretIndexAt(word, 20, Draw2D::MeasureText("м", 20) + 1), 2u);
}

TEST(HeadlessRender, OverlaysRunAndCountWithoutGl) {
  World world;
  auto platform = CreateHeadlessPlatform(world);
  auto* renderer = world.GetService<Renderer>();
  ASSERT_NE(renderer, nullptr);
  EXPECT_FALSE(renderer->hasGpu());
  int calls = 0;
  int id = renderer->AddOverlay(0, [&](World&, Draw2D& d) {
    ++calls;
    d.DrawRoundedRect({0, 0, 10, 10}, 2, Color::White());
    d.DrawText("Да", {0, 0}, 20, Color::Black());
  });
  world.Frame(16667);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(renderer->draw2d().stats().shapes, 1);
  EXPECT_EQ(renderer->draw2d().stats().glyphs, 2);
  renderer->RemoveOverlay(id);
  world.Frame(16667);
  EXPECT_EQ(calls, 1);
  LogCapture log;
  EXPECT_FALSE(platform->SaveScreenshot(world, "/tmp/never.png"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/never.png"));
}

TEST(OpenUrl, OnlyWebMailAndStoreLinks) {
  EXPECT_TRUE(IsOpenableUrl("https://example.org/page?a=1&b=2"));
  EXPECT_TRUE(IsOpenableUrl("mailto:support@example.org"));
  EXPECT_TRUE(IsOpenableUrl("market://details?id=com.example.game"));
  EXPECT_FALSE(IsOpenableUrl("file:///etc/passwd"));
  EXPECT_FALSE(IsOpenableUrl("--help"));
  EXPECT_FALSE(IsOpenableUrl("javascript:alert(1)"));
  EXPECT_FALSE(IsOpenableUrl("https://"));
  EXPECT_FALSE(IsOpenableUrl("https://a.org/\nrm"));
}

TEST(MeshLevels, CoarserLevelsCoverTheSameShapeWithFewerTriangles) {
  struct Case {
    const char* name;
    MeshPtr mesh;
    float radius;
    float ring = 0;  // a torus: faces point away from the tube's centre line, this far out
  };
  const Case cases[] = {{"sphere", Mesh::Sphere(0.5f), 0.5f},
                        {"ellipsoid", Mesh::Ellipsoid({0.3f, 0.6f, 0.2f}), 0.6f},
                        {"capsule", Mesh::Capsule(0.2f, 1.0f), 0.5f},
                        {"thin capsule", Mesh::Capsule(0.1f, 2.2f, 12, 4), 1.1f},
                        {"rounded box", Mesh::RoundedBox({0.4f, 0.2f, 0.3f}, 0.05f), 0.2371f},
                        {"thin rounded bar", Mesh::RoundedBox({0.37f, 0.03f, 0.03f}, 0.012f), 0.1851f},
                        {"torus", Mesh::Torus(0.5f, 0.1f), 0.6f, 0.5f},
                        {"thin ring", Mesh::Torus(0.15f, 0.024f, 36, 8), 0.174f, 0.15f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh& m = *c.mesh;
    ASSERT_TRUE(m.hasLods());
    EXPECT_NEAR(m.lodRadius(), c.radius, 1e-3f);
    // Built to size: a mesh keeps its arrays all its life (the wardrobe's, never worn, too).
    EXPECT_EQ(m.positions.capacity(), m.positions.size());
    EXPECT_EQ(m.indices.capacity(), m.indices.size());
    EXPECT_EQ(m.lodIndices().capacity(), m.lodIndices().size());
    uint32_t lastCount = static_cast<uint32_t>(m.indices.size());
    float lastLimit = 1e9f;
    for (const Mesh::Lod& lod : m.lods()) {
      EXPECT_LT(lod.range.indexCount, lastCount);
      EXPECT_LT(lod.maxRadiusPx, lastLimit);
      EXPECT_GT(lod.maxRadiusPx, 3.0f);
      lastCount = lod.range.indexCount;
      lastLimit = lod.maxRadiusPx;
    }
    // Every coarse triangle faces out of the shape, as the full mesh's do (else culling eats it).
    Vec3 mn, mx;
    m.Bounds(mn, mx);
    const Vec3 mid = (mn + mx) * 0.5f;
    for (const Mesh::Lod& lod : m.lods()) {
      EXPECT_GE(lod.range.firstIndex, m.indices.size());
      EXPECT_EQ(lod.range.indexCount % 3, 0u);
    }
    int inward = 0;
    for (size_t t = 0; t + 2 < m.lodIndices().size(); t += 3) {
      const auto& li = m.lodIndices();
      Vec3 a = m.positions[li[t]], b = m.positions[li[t + 1]], cc = m.positions[li[t + 2]];
      Vec3 face = Cross(b - a, cc - a);
      Vec3 centre = (a + b + cc) / 3.0f, inside = mid;
      if (c.ring > 0) inside = mid + Vec3{centre.x, 0, centre.z}.Normalized() * c.ring;
      if (face.Length() > 1e-9f && Dot(face, centre - inside) < 0) ++inward;
    }
    EXPECT_EQ(inward, 0);
    // Big on screen: the full mesh; tiny: the coarsest level; in between: a middle one.
    EXPECT_EQ(m.LodFor(1000).indexCount, m.indices.size());
    EXPECT_EQ(m.LodFor(1).firstIndex, m.lods().back().range.firstIndex);
    EXPECT_EQ(m.LodFor(m.lods().front().maxRadiusPx).firstIndex, m.lods().front().range.firstIndex);
    // Editing the triangles drops the levels rather than drawing stale ones.
    auto edited = Mesh::Sphere(0.5f);
    edited->Append(*Mesh::Box({0.1f, 0.1f, 0.1f}));
    EXPECT_FALSE(edited->hasLods());
    EXPECT_EQ(edited->LodFor(1).indexCount, edited->indices.size());
  }
}

}  // namespace
}  // namespace pk
