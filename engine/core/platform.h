#pragma once
// The platform backend the app runs on: a real window (SDL2 + OpenGL ES), an offscreen GL context
// for screenshots without an X server, or nothing at all (headless). Chosen at start by the app.
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/core/world.h"

namespace pk {

// The window size a scene's orientation wish asks for: a portrait window turned to landscape (or
// back) by swapping its sides; any other size is left as it is.
inline Vec2 OrientedSize(Vec2 size, DeviceWishes::Orientation orientation) {
  const bool wide = size.x > size.y, tall = size.y > size.x;
  if ((orientation == DeviceWishes::Orientation::Landscape && tall) ||
      (orientation == DeviceWishes::Orientation::Portrait && wide))
    return {size.y, size.x};
  return size;
}

class World;

struct PlatformOptions {
  std::string title = "Пуфкинленд";
  int width = 540;
  int height = 960;
  bool offscreen = false;  // render without showing a window (SDL's offscreen driver, EGL)
  bool vsync = true;
};

class Platform {
 public:
  virtual ~Platform() = default;
  // Moves OS events (pointer, keys, text, resize, quit, background) into the world's input.
  // Returns false once the player closed the window.
  virtual bool PumpEvents(World& world) = 0;
  // Shows the frame the renderer drew (swap buffers). Headless: nothing.
  virtual void Present(World& world) = 0;
  // Writes the last rendered frame as PNG. False (and a log line) when nothing can be rendered.
  virtual bool SaveScreenshot(World& world, const std::string& path) = 0;
  virtual bool rendersFrames() const = 0;
  // Opens a URL with the system's handler (never through a shell).
  virtual void OpenUrl(const std::string& url) = 0;
};

}  // namespace pk
