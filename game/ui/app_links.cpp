/*
 * Both calls look up the world's AppLinks service and forward to the callback the app installed; a
 * missing service and an empty callback end alike, in a warning and false.
 */
#include "game/ui/app_links.h"

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace pufkin {

bool AppLinks::OpenUrl(pk::World& world, const std::string& url) {
  AppLinks* links = world.GetService<AppLinks>();
  if (!links || !links->openUrl) {
    pk::Log::Warning("No way to open links here: ", url);
    return false;
  }
  // The callback returns nothing, so true means handed over, not opened.
  links->openUrl(url);
  return true;
}

bool AppLinks::SaveScreenshot(pk::World& world, const std::string& pngPath) {
  AppLinks* links = world.GetService<AppLinks>();
  if (!links || !links->saveScreenshot) {
    pk::Log::Warning("No way to take a photo of the screen here");
    return false;
  }
  return links->saveScreenshot(pngPath);
}

}  // namespace pufkin
