/*
 * Opens a hidden SDL window with a GL ES 3.0 context, attaches it to the world's renderer and
 * hands frames back as RGBA bytes. The constructor stops at the first step that fails, keeps its
 * message and leaves ok() false, so callers check that before they draw. ReadPixels returns a
 * buffer with the top row first, and PixelAt and SavePng take that same buffer back, all three
 * relying on the size given at construction.
 */
#include "offscreen_gl.h"

#include <SDL.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/world.h"
#include "engine/render/renderer.h"

namespace pk::test {

OffscreenGl::OffscreenGl(World& world, int width, int height) : world_(world), w_(width), h_(height) {
  // The final 0 keeps a driver already set in the environment. SDL reads the variable while it
  // initialises video, so this has to come first.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error_ = SDL_GetError();
    return;
  }
  // SDL applies these attributes when the window and context are created, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* win = SDL_CreateWindow("ui-test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!win) {
    error_ = SDL_GetError();
    return;
  }
  window_ = win;
  SDL_GLContext ctx = SDL_GL_CreateContext(win);
  if (!ctx) {
    error_ = SDL_GetError();
    return;
  }
  context_ = ctx;
  world.SetScreenSize({static_cast<float>(width), static_cast<float>(height)});
  GpuContext gpu;
  gpu.gles = true;
  gpu.getProcAddress = [](const char* name) { return SDL_GL_GetProcAddress(name); };
  if (!world.EnsureService<Renderer>().AttachGpu(gpu)) {
    error_ = "renderer could not attach to GL";
    return;
  }
  ok_ = true;
}

OffscreenGl::~OffscreenGl() {
  // The renderer lets go of the GPU while the context still exists. The world must outlive this
  // object, because it is asked for its renderer here.
  if (auto* r = world_.GetService<Renderer>()) r->DetachGpu();
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::vector<uint8_t> OffscreenGl::ReadPixels() const {
  std::vector<uint8_t> rgba(static_cast<size_t>(w_) * h_ * 4);
  using ReadFn = void (*)(int, int, int, int, unsigned, unsigned, void*);
  auto read = reinterpret_cast<ReadFn>(SDL_GL_GetProcAddress("glReadPixels"));
  if (!read) return {};
  read(0, 0, w_, h_, 0x1908 /*GL_RGBA*/, 0x1401 /*GL_UNSIGNED_BYTE*/, rgba.data());
  // GL gives the bottom row first; images store the top row first.
  std::vector<uint8_t> flipped(rgba.size());
  size_t row = static_cast<size_t>(w_) * 4;
  // With a height of 960, image row 0 is copied from GL row 959.
  for (int y = 0; y < h_; ++y) std::copy_n(&rgba[(h_ - 1 - y) * row], row, &flipped[y * row]);
  return flipped;
}

Color OffscreenGl::PixelAt(const std::vector<uint8_t>& rgba, Vec2 p) const {
  // The UI counts y from the bottom and the buffer from the top: at height 960, y = 5 reads row
  // 954. A point outside the frame gives Clear.
  int x = static_cast<int>(p.x), y = h_ - 1 - static_cast<int>(p.y);
  if (x < 0 || y < 0 || x >= w_ || y >= h_ || rgba.empty()) return Color::Clear();
  const uint8_t* px = &rgba[(static_cast<size_t>(y) * w_ + x) * 4];
  return {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, px[3] / 255.0f};
}

bool OffscreenGl::SavePng(const std::vector<uint8_t>& rgba, const std::string& path) const {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  return stbi_write_png(path.c_str(), w_, h_, 4, rgba.data(), w_ * 4) != 0;
}

}  // namespace pk::test
