#pragma once
// No window, no GL: tests and server-side runs. Input comes only from the automation script or
// test code; the Renderer still runs its overlays (the UI is laid out and counted) but nothing is
// drawn, and screenshots fail with one log line. Opened URLs are recorded instead.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/platform.h"

namespace pk {

class World;

class HeadlessPlatform final : public Platform {
 public:
  explicit HeadlessPlatform(World& world, const PlatformOptions& options = {});

  bool PumpEvents(World& world) override;
  void Present(World& world) override;
  bool SaveScreenshot(World& world, const std::string& path) override;
  bool rendersFrames() const override { return false; }
  void OpenUrl(const std::string& url) override;

  const std::vector<std::string>& openedUrls() const { return openedUrls_; }
  void RequestQuit() { quit_ = true; }

 private:
  std::vector<std::string> openedUrls_;
  bool quit_ = false;
};

std::unique_ptr<Platform> CreateHeadlessPlatform(World& world, const PlatformOptions& options = {});

}  // namespace pk
