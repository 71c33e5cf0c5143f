#pragma once
// What the game asks of the app around it: opening a link in the system's handler (the store
// page, web pages, mail) and taking a photo of the screen. The app fills these in once its
// platform exists; without them (tests, headless runs without pictures) the calls log and report
// failure, so a button never pretends to have worked.
#include <functional>
#include <string>

#include "engine/core/service.h"

namespace pk {
class World;
}

namespace pufkin {

class AppLinks final : public pk::Service {
 public:
  explicit AppLinks(pk::World&) {}

  std::function<void(const std::string& url)> openUrl;
  std::function<bool(const std::string& pngPath)> saveScreenshot;

  // False when the app gave no way to open links.
  static bool OpenUrl(pk::World& world, const std::string& url);
  // False when nothing can be rendered or written.
  [[nodiscard]] static bool SaveScreenshot(pk::World& world, const std::string& pngPath);
};

}  // namespace pufkin
