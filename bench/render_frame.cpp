// bench-libs: pufkin_engine_core pufkin_engine_platform pufkin_engine_render pufkin_engine_ui pufkin_game_ui
// One rendered frame at 540 x 960 on whatever GL the machine has (Mesa llvmpipe in CI, through
// SDL's offscreen driver): a few toon-shaded meshes with outlines and a screen full of controls —
// shadowed panels, buttons, a progress bar, rings and 40 lines of Cyrillic text. The frame is
// finished (glFinish) inside the timing, so the software renderer's work is counted. The budget is
// 16.7 ms (60 frames per second).
//
// PK_BENCH_SHOT=/tmp/frame.png writes one frame as a PNG to look at.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/platform/sdl_platform.h"
#include "engine/render/draw2d.h"
#include "engine/render/gl.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"
#include "game/ui/window_dialog.h"

namespace {

using namespace pk;

void BuildScene(World& world) {
  Object* camObj = world.CreateObject("Main Camera");
  camObj->SetTag("MainCamera");
  camObj->localPosition = {0, 1.2f, -7};
  camObj->localRotation = Quat::Euler(8, 0, 0);
  auto* cam = camObj->AddComponent<Camera>();
  cam->backgroundColor = Color::Hex(0x8FC9E8);
  auto add = [&](MeshPtr mesh, Color c, Vec3 p) {
    Object* o = world.CreateObject("Mesh");
    o->localPosition = p;
    o->AddComponent<MeshRenderer>(std::move(mesh), Material::Toon(c));
  };
  add(Mesh::Plane({12, 12}), Color::Hex(0xC8A27A), {0, -1.2f, 0});
  add(Mesh::Sphere(0.9f), Color::Hex(0xB07A4F), {0, 0, 0});
  add(Mesh::RoundedBox({1.2f, 1.2f, 1.2f}, 0.25f), Color::Hex(0x6BCB77), {-1.8f, -0.5f, 0.5f});
  add(Mesh::Torus(0.6f, 0.22f), Color::Hex(0xFF8FAB), {1.8f, -0.6f, 0.4f});
}

// What a busy screen draws: a header, a list of rows with texts and buttons, a bottom bar.
void DrawControls(World& world, Draw2D& d) {
  Vec2 s = world.screenSize();
  const Color ink = Color::Hex(0x3B2A20);
  d.DrawShadow({16, s.y - 120, s.x - 32, 100}, 24, 12, Color(0, 0, 0, 0.35f));
  d.DrawRoundedRect({16, s.y - 112, s.x - 32, 96}, 24,
                    PanelStyle::Gradient(Color::Hex(0xFFB35C), Color::Hex(0xFF7F50)).WithBorder(Color::Hex(0xD9582B), 3));
  d.DrawText("Пуфкинленд", {40, s.y - 78}, 40, Color::White(), FontStyle::Bold);
  d.DrawRing({s.x - 70, s.y - 64}, 30, 7, Color(1, 1, 1, 0.35f));
  d.DrawRing({s.x - 70, s.y - 64}, 30, 7, Color::White(), 90, -250, true);
  // 40 text lines in 10 rows of 4 (a title, two details and a button caption).
  for (int row = 0; row < 10; ++row) {
    float y = s.y - 190 - row * 68;
    Rect r{24, y, s.x - 48, 60};
    d.DrawShadow({r.x, r.y - 4, r.w, r.h}, 16, 6, Color(0, 0, 0, 0.25f));
    d.DrawRoundedRect(r, 16, PanelStyle::Gradient(Color::Hex(0xFFFDF7), Color::Hex(0xF3E6D3)));
    d.DrawCircle({r.x + 32, r.y + 30}, 20, Color::Hex(0xFFD166));
    d.DrawText("Предмет №" + std::to_string(row + 1), {r.x + 64, r.y + 34}, 20, ink, FontStyle::Bold);
    d.DrawText("Уровень " + std::to_string(row + 2) + " · 120 монет", {r.x + 64, r.y + 12}, 15, ink.WithAlpha(0.7f));
    d.DrawText("новинка", {r.x + 250, r.y + 12}, 14, Color::Hex(0x8A5A44), FontStyle::Italic);
    Rect b{r.x + r.w - 112, r.y + 12, 100, 36};
    d.DrawRoundedRect(b, 18, PanelStyle::Gradient(Color::Hex(0x7ED957), Color::Hex(0x4CAF50)).WithBorder(Color::Hex(0x2E7D32), 2));
    d.DrawText("Купить", {b.x + 20, b.y + 12}, 18, Color::White(), FontStyle::Bold);
  }
  Rect bar{40, 40, s.x - 80, 28};
  d.DrawRoundedRect(bar, 14, Color::Hex(0x5A4A6A, 0.6f));
  d.DrawRoundedRect(bar, 14, PanelStyle::Gradient(Color::Hex(0xFFE066), Color::Hex(0xFFB703))
                                 .WithFill({FillMethod::Horizontal, 0.62f, FillOrigin::Left}));
}

// Arg 0: the whole frame; 1: only the 3D scene; 2: only the controls (over a cleared screen).
void BM_RenderFrame(benchmark::State& state) {
  const int part = static_cast<int>(state.range(0));
  Log::SetStderr(false);
  World world;
  PlatformOptions options;
  options.offscreen = true;
  auto platform = CreateSdlPlatform(world, options);
  if (!platform) {
    state.SkipWithError("no GL context");
    return;
  }
  if (part != 2) BuildScene(world);
  auto& renderer = world.EnsureService<Renderer>();
  if (part != 1) renderer.AddOverlay(0, DrawControls);
  world.Frame(16667);  // warm-up: shaders, glyphs, uploads
  gl::f.Finish();
  if (const char* shot = std::getenv("PK_BENCH_SHOT"); shot && part == 0) platform->SaveScreenshot(world, shot);
  for (auto _ : state) {
    world.Frame(16667);
    gl::f.Finish();
    platform->Present(world);
  }
  state.counters["budget_ms"] = 16.7;
  state.counters["glyphs"] = renderer.draw2d().stats().glyphs;
  state.counters["draw_calls"] = renderer.stats().drawCalls;
}
BENCHMARK(BM_RenderFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same kind of busy screen built from UI components (canvas layout, rich text with wrapping,
// drawn icons, raised buttons, an input field) with the question dialog open over it: what a shop
// page of the game costs per frame, layout and text included.
void BuildUiScreen(World& world) {
  using namespace pufkin;
  Object* canvas = kit::BuildCanvas(world);
  Object* screen = kit::MakeFill(*canvas, "WindowShop");
  screen->AddComponent<Image>()->Gradient(Color::Hex(0xFFE3D3), Color::Hex(0xD9CCFF));
  Object* header = kit::MakePanel(*screen, "Header", {508, 96}, {0, -16}, {0.5f, 1});
  kit::MakeIcon(*header, "Coin", IconType::Coin, {56, 56}, {22, 0}, {0, 0.5f});  // pivot = anchor: left edge 22 in
  Object* coinsBox = kit::MakeNode(*header, "Coins", {200, 60}, {90, 0}, {0, 0.5f});
  kit::Rect(*coinsBox).pivot = {0, 0.5f};
  kit::MakeText(*coinsBox, "Text", "<b>1 250</b> монет", 30, kit::style::kInk, TextAlign::Left);
  kit::MakeIconButton(*header, "Close", IconType::Close, kit::style::kCoral, 64, {-50, 0}, {1, 0.5f});
  for (int row = 0; row < 10; ++row) {
    Object* r = kit::MakePanel(*screen, "Row" + std::to_string(row), {508, 64}, {0, -130 - row * 70.0f}, {0.5f, 1});
    r->GetComponent<Image>()->cornerRadius = 18;
    kit::MakeIcon(*r, "Icon", row % 2 ? IconType::Apple : IconType::Shirt, {40, 40}, {36, 0}, {0, 0.5f},
                  Color::Hex(0xF2789A));
    Object* texts = kit::MakeNode(*r, "Texts", {260, 56}, {70, 0}, {0, 0.5f});
    kit::Rect(*texts).pivot = {0, 0.5f};
    kit::MakeText(*texts, "Title", "Предмет №" + std::to_string(row + 1) + " <i><color=#8A5A44>новинка</color></i>", 20,
                  kit::style::kInk, TextAlign::Left)->valign = TextVAlign::Top;
    kit::MakeText(*texts, "Detail", "Уровень " + std::to_string(row + 2) + " · 120 монет", 15, kit::style::kInkSoft,
                  TextAlign::Left)->valign = TextVAlign::Bottom;
    kit::MakeButton(*r, "Buy", "Купить", kit::style::kGreen, {120, 48}, {-70, 0}, {1, 0.5f}, IconType::Cart);
  }
  kit::MakeInputField(*screen, "Promo", "Промокод", {400, 60}, {0, 60}, {0.5f, 0});
  kit::BuildDialog(*canvas)->OpenQuestion("Купить <color=#F2789A>шапку</color> за 120 монет?", [] {}, nullptr);
}

void BM_UiScreenFrame(benchmark::State& state) {
  Log::SetStderr(false);
  World world;
  PlatformOptions options;
  options.offscreen = true;
  auto platform = CreateSdlPlatform(world, options);
  if (!platform) {
    state.SkipWithError("no GL context");
    return;
  }
  BuildScene(world);
  BuildUiScreen(world);
  for (int i = 0; i < 30; ++i) world.Frame(16667);  // the dialog's pop-in, glyphs, uploads
  gl::f.Finish();
  if (const char* shot = std::getenv("PK_BENCH_UI_SHOT")) platform->SaveScreenshot(world, shot);
  auto& renderer = world.EnsureService<Renderer>();
  for (auto _ : state) {
    world.Frame(16667);
    gl::f.Finish();
    platform->Present(world);
  }
  state.counters["budget_ms"] = 16.7;
  state.counters["glyphs"] = renderer.draw2d().stats().glyphs;
  state.counters["draw_calls"] = renderer.stats().drawCalls;
}
BENCHMARK(BM_UiScreenFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
