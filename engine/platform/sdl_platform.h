#pragma once
// The real window: SDL2 with an OpenGL ES 3.0 context (desktop GL 3.3 core when ES is missing,
// same shaders), the mouse as one finger, the first touch finger, keys, UTF-8 text input while an
// input field wants it, resizing, background/foreground and quit.
//
// options.offscreen renders through SDL's "offscreen" video driver (EGL, no X server, no visible
// window): for screenshots in CI. Without it the window needs a display (X11/Wayland, or Xvfb).
//
// Creating it attaches the GL context to the world's Renderer service (made if missing), and sets
// world.screenSize() to the drawable size; resizes keep it current. Destroy the platform before
// the world.
#include <memory>

#include "engine/core/platform.h"

namespace pk {

class World;

// Null (with a log line saying why) when no window or GL context can be made; the app then falls
// back to CreateHeadlessPlatform.
std::unique_ptr<Platform> CreateSdlPlatform(World& world, const PlatformOptions& options);

// Writes RGBA pixels (rows bottom first, as glReadPixels returns them) as a PNG. Shared by the
// platform's screenshots and by tests. `opaque` drops the alpha channel (a frame's is all 255).
bool WritePngBottomUp(const std::string& path, int width, int height, const unsigned char* rgba,
                      bool opaque = false);

// Where a URL may be opened: http(s), mailto and the store's market:// links. Anything else
// (file:, javascript:, a leading '-' that xdg-open would read as an option) is refused.
bool IsOpenableUrl(const std::string& url);

}  // namespace pk
