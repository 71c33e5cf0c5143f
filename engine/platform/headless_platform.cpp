/*
 * Stands in for a window by keeping just a screen size, a quit flag and a list of opened URLs. The
 * constructor sets the size and makes sure a Renderer exists, which Present later tells that the
 * frame is done.
 */
#include "engine/platform/headless_platform.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/renderer.h"

namespace pk {

HeadlessPlatform::HeadlessPlatform(World& world, const PlatformOptions& options) {
  world.SetScreenSize({static_cast<float>(options.width), static_cast<float>(options.height)});
  world.EnsureService<Renderer>();
}

bool HeadlessPlatform::PumpEvents(World& world) {
  // No window to turn: the screen simply takes the sides the scene asks for.
  const Vec2 want = OrientedSize(world.screenSize(), world.device().orientation);
  // Resizing only on a difference keeps the log to one line per turn instead of one per pump.
  if (want.x != world.screenSize().x || want.y != world.screenSize().y) {
    world.SetScreenSize(want);
    Log::Info("Window turned to ", static_cast<int>(want.x), "x", static_cast<int>(want.y));
  }
  // Turns false after RequestQuit and stays so, as quit_ is not reset.
  return !quit_;
}

void HeadlessPlatform::Present(World& world) {
  if (auto* r = world.GetService<Renderer>()) r->MarkPresented();
}

bool HeadlessPlatform::SaveScreenshot(World&, const std::string& path) {
  Log::Error("Screenshot ", path, " not taken: running headless, nothing is rendered");
  return false;
}

void HeadlessPlatform::OpenUrl(const std::string& url) {
  Log::Info("Open URL (headless, not opened): ", url);
  openedUrls_.push_back(url);
}

std::unique_ptr<Platform> CreateHeadlessPlatform(World& world, const PlatformOptions& options) {
  return std::make_unique<HeadlessPlatform>(world, options);
}

}  // namespace pk
