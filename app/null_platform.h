#pragma once
// The platform of headless runs that render nothing: no window, no events, no pictures.
#include <string>

#include "engine/core/log.h"
#include "engine/core/platform.h"

namespace pufkin {

class NullPlatform final : public pk::Platform {
 public:
  bool PumpEvents(pk::World&) override { return true; }
  void Present(pk::World&) override {}
  bool SaveScreenshot(pk::World&, const std::string& path) override {
    pk::Log::Error("No screenshot ", path, ": this run renders nothing");
    return false;
  }
  bool rendersFrames() const override { return false; }
  // Headless runs must never start a browser; the request is only recorded.
  void OpenUrl(const std::string& url) override { pk::Log::Info("Open URL (headless, not opened): ", url); }
};

}  // namespace pufkin
