// The question dialog drawn for real (offscreen GL on the software renderer) over the room's
// empty scene: written as a PNG for people to look at, and checked for its buttons and text.
#include <gtest/gtest.h>

#include "engine/core/camera.h"
#include "engine/render/renderer.h"
#include "engine/ui/text.h"
#include "game/ui/loading_manager.h"
#include "game/ui/ui_kit.h"
#include "game/ui/window_dialog.h"
#include "offscreen_gl.h"
#include "tests/support/test_support.h"
#include "ui_test_util.h"

namespace pufkin {
namespace {

bool Near(pk::Color a, pk::Color b, float tol) {
  return std::abs(a.r - b.r) < tol && std::abs(a.g - b.g) < tol && std::abs(a.b - b.b) < tol;
}

TEST(DialogScreenshot, QuestionOverTheRoomShowsTextAndBothButtons) {
  pk::test::UiWorld u;
  pk::test::OffscreenGl gl(u.world, 540, 960);
  if (!gl.ok()) GTEST_SKIP() << "no offscreen GL here: " << gl.error();

  pk::Object* camObj = u.world.CreateObject("Main Camera");
  camObj->SetTag("MainCamera");
  auto* cam = camObj->AddComponent<pk::Camera>();
  cam->backgroundColor = pk::Color::Hex(0x9FC7E8);
  WindowDialog* dialog = kit::BuildDialog(*u.canvas);
  u.world.SetTimeScale(0);
  dialog->OpenQuestion("Ну что, тебе понравилась игра?))", [] {}, nullptr);
  u.Frame(30);

  std::vector<uint8_t> pixels = gl.ReadPixels();
  ASSERT_FALSE(pixels.empty());
  std::string path = pk::test::BinaryDir() + "/screenshots/ui_dialog_question.png";
  EXPECT_TRUE(gl.SavePng(pixels, path)) << path;

  auto& draw = u.world.GetService<pk::Renderer>()->draw2d();
  EXPECT_GT(draw.stats().glyphs, 20);  // the question and both labels

  auto sample = [&](const char* path) {
    pk::Object* o = u.world.Find(path);
    EXPECT_NE(o, nullptr) << path;
    pk::Vec2 p = u.PointOf(*o);
    return gl.PixelAt(pixels, {p.x - 60, p.y + 10});  // the face beside the label
  };
  // YES is green, NO is coral, the panel is near white, and the dimmed room is darker than the sky.
  pk::Color yes = sample("Canvas/WindowDialog/Panel/YesBtn");
  pk::Color no = sample("Canvas/WindowDialog/Panel/NoBtn");
  EXPECT_GT(yes.g, yes.r + 0.2f) << yes.r << "," << yes.g << "," << yes.b;
  EXPECT_GT(no.r, no.g + 0.2f) << no.r << "," << no.g << "," << no.b;
  pk::Color corner = gl.PixelAt(pixels, {5, 5});
  EXPECT_LT(corner.r + corner.g + corner.b, (0x9F + 0xC7 + 0xE8) / 255.0f - 0.3f);

  // Dark ink pixels inside the text box: the question is drawn.
  pk::Object* textBox = u.world.Find("Canvas/WindowDialog/Panel/TextBox");
  ASSERT_NE(textBox, nullptr);
  pk::UiNode node;
  ASSERT_TRUE(pk::ui::NodeOf(u.world, *textBox, node));
  pk::Rect r = node.ScreenRect();
  int ink = 0;
  for (int y = static_cast<int>(r.y); y < r.y + r.h; y += 2)
    for (int x = static_cast<int>(r.x); x < r.x + r.w; x += 2)
      if (Near(gl.PixelAt(pixels, {static_cast<float>(x), static_cast<float>(y)}), kit::style::kInk, 0.15f)) ++ink;
  EXPECT_GT(ink, 100);
}

TEST(LoadingScreenshot, ShowsTheTitleProgressBarAndPercent) {
  pk::test::UiWorld u;
  pk::test::OffscreenGl gl(u.world, 540, 960);
  if (!gl.ok()) GTEST_SKIP() << "no offscreen GL here: " << gl.error();
  // A room that takes a while: eight preload steps.
  u.world.RegisterScene(0, "Main", [](pk::World&) {}, std::vector<pk::ScenePreload>(8, [](pk::World&) {}));
  LoadingManager* manager = kit::BuildLoadingScreen(u.world);
  u.Frame(5);
  std::string shown = manager->process.Get()->text;
  EXPECT_NE(shown.find("Загрузка сцены... ("), std::string::npos) << shown;
  std::vector<uint8_t> pixels = gl.ReadPixels();
  EXPECT_TRUE(gl.SavePng(pixels, pk::test::BinaryDir() + "/screenshots/ui_loading.png"));
  // The bar's filled start is pink, its unfilled end is the pale track.
  pk::Object* track = u.world.Find("LoadingManager/LoadingCanvas/ProgressTrack");
  ASSERT_NE(track, nullptr);
  pk::UiNode node;
  ASSERT_TRUE(pk::ui::NodeOf(u.world, *track, node));
  pk::Rect r = node.ScreenRect();
  pk::Color start = gl.PixelAt(pixels, {r.x + 14, r.y + r.h * 0.5f});
  pk::Color end = gl.PixelAt(pixels, {r.x + r.w - 14, r.y + r.h * 0.5f});
  EXPECT_GT(start.r, start.g + 0.2f);
  EXPECT_GT(end.g, 0.75f);
}

}  // namespace
}  // namespace pufkin
