#pragma once
// An offscreen GL ES context (SDL's offscreen driver, EGL, no X server) attached to a world's
// renderer, for tests that look at real pixels. Skips the test when no GL can be had.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace pk {
class World;
}

namespace pk::test {

class OffscreenGl {
 public:
  OffscreenGl(World& world, int width, int height);
  ~OffscreenGl();
  OffscreenGl(const OffscreenGl&) = delete;
  OffscreenGl& operator=(const OffscreenGl&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  // The frame the renderer drew last, RGBA, top row first.
  std::vector<uint8_t> ReadPixels() const;
  // RGBA at (x, y), origin bottom left as the UI uses it.
  Color PixelAt(const std::vector<uint8_t>& rgba, Vec2 p) const;
  bool SavePng(const std::vector<uint8_t>& rgba, const std::string& path) const;

 private:
  World& world_;
  int w_, h_;
  void* window_ = nullptr;
  void* context_ = nullptr;
  bool ok_ = false;
  std::string error_;
};

}  // namespace pk::test
