#include "engine/platform/sdl_platform.h"

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/gl.h"
#include "engine/render/renderer.h"

namespace pk {

namespace {

void PutBigEndian(std::vector<unsigned char>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void PutChunk(std::vector<unsigned char>& out, const char* type, const unsigned char* data, size_t size) {
  PutBigEndian(out, static_cast<uint32_t>(size));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  PutBigEndian(out, static_cast<uint32_t>(crc32(0, &out[typeAt], static_cast<uInt>(size + 4))));
}

}  // namespace

// Our own small PNG writer over zlib at its fast level: stb's deflate spent about a tenth of a
// second on one 540 x 960 frame, longer than the game takes to draw its first one.
bool WritePngBottomUp(const std::string& path, int width, int height, const unsigned char* rgba, bool opaque) {
  if (width <= 0 || height <= 0 || !rgba) return false;
  // An opaque frame goes out as RGB: a quarter less to compress. Each row is stored with the
  // "up" filter (the difference to the row above), which suits pictures with smooth areas.
  const int channels = opaque ? 3 : 4;
  const size_t row = static_cast<size_t>(width) * channels;
  std::vector<unsigned char> raw((row + 1) * static_cast<size_t>(height));
  std::vector<unsigned char> prev(row, 0), cur(row);
  for (int y = 0; y < height; ++y) {
    const unsigned char* from = rgba + static_cast<size_t>(height - 1 - y) * width * 4;  // file rows top first
    if (opaque) {
      for (int x = 0; x < width; ++x) std::memcpy(&cur[static_cast<size_t>(x) * 3], from + static_cast<size_t>(x) * 4, 3);
    } else {
      std::memcpy(cur.data(), from, row);
    }
    unsigned char* out = &raw[(row + 1) * static_cast<size_t>(y)];
    out[0] = 2;  // up
    for (size_t i = 0; i < row; ++i) out[1 + i] = static_cast<unsigned char>(cur[i] - prev[i]);
    prev.swap(cur);
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK) {
    Log::Error("Cannot write PNG ", path, ": compression failed");
    return false;
  }
  std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  PutBigEndian(header, static_cast<uint32_t>(width));
  PutBigEndian(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, static_cast<unsigned char>(opaque ? 2 : 6), 0, 0, 0});  // 8 bits, RGB(A)
  PutChunk(file, "IHDR", header.data(), header.size());
  PutChunk(file, "IDAT", packed.data(), packedSize);
  PutChunk(file, "IEND", nullptr, 0);

  std::error_code ec;
  auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(file.data(), 1, file.size(), f) == file.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    Log::Error("Cannot write PNG ", path);
    if (f) std::filesystem::remove(path, ec);
    return false;
  }
  return true;
}

bool IsOpenableUrl(const std::string& url) {
  if (url.empty() || url[0] == '-') return false;
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7F) return false;
  for (const char* scheme : {"http://", "https://", "mailto:", "market://"})
    if (url.rfind(scheme, 0) == 0 && url.size() > std::strlen(scheme)) return true;
  return false;
}

namespace {

Key KeyFromSdl(SDL_Keycode k) {
  switch (k) {
    case SDLK_a: return Key::A;
    case SDLK_r: return Key::R;
    case SDLK_SPACE: return Key::Space;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_AC_BACK: return Key::Escape;  // Android's back button
    case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_TAB: return Key::Tab;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    default: return Key::Unknown;
  }
}

// Editing keys repeat while held (deleting a word); game keys fire once per press.
bool Repeats(Key k) {
  return k == Key::Backspace || k == Key::Delete || k == Key::Left || k == Key::Right;
}

class SdlPlatform final : public Platform {
 public:
  SdlPlatform(World& world, const PlatformOptions& options) : world_(world), options_(options) {}
  ~SdlPlatform() override;

  bool Init();
  bool PumpEvents(World& world) override;
  void Present(World& world) override;
  bool SaveScreenshot(World& world, const std::string& path) override;
  bool rendersFrames() const override { return context_ != nullptr; }
  void OpenUrl(const std::string& url) override;

 private:
  bool CreateWindowAndContext(bool gles);
  void UpdateScreenSize(World& world);
  Vec2 ToScreen(int x, int y) const;

  World& world_;
  PlatformOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  void* frameFence_ = nullptr;  // GLsync of the last offscreen frame
  uint64_t fenceGeneration_ = 0;
  bool sdlStarted_ = false;
  bool textInput_ = false;
  bool screenKeptAwake_ = false;  // SDL starts with the screen saver off; we set it from the wish
  bool mouseDown_ = false;
  SDL_FingerID finger_ = 0;
  bool fingerDown_ = false;
  int drawW_ = 0, drawH_ = 0, winW_ = 0, winH_ = 0;
};

SdlPlatform::~SdlPlatform() {
  // The renderer's GL objects die with the context; mark the table unloaded so nothing uses them.
  gl::Unload();
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool SdlPlatform::CreateWindowAndContext(bool gles) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
  if (options_.offscreen) flags |= SDL_WINDOW_HIDDEN;
  // Offscreen, the drawing surface keeps the size the window was made with: make it square, so
  // a window that turns to landscape (or back) still has all of its pixels to draw on.
  const int w = std::max(1, options_.width), h = std::max(1, options_.height);
  const int side = std::max(w, h);
  window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             options_.offscreen ? side : w, options_.offscreen ? side : h, flags);
  if (!window_) {
    Log::Warning("SDL window (", gles ? "GL ES 3.0" : "GL 3.3 core", ") failed: ", SDL_GetError());
    return false;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    Log::Warning("GL context (", gles ? "ES 3.0" : "3.3 core", ") failed: ", SDL_GetError());
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    return false;
  }
  SDL_GL_MakeCurrent(window_, context_);
  if (options_.offscreen) SDL_SetWindowSize(window_, w, h);
  return true;
}

bool SdlPlatform::Init() {
  if (options_.offscreen) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // A touch is our finger already; SDL's synthetic mouse events would press twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    Log::Error("SDL video failed to start: ", SDL_GetError());
    return false;
  }
  sdlStarted_ = true;
  // PUFKIN_GL=desktop skips GL ES, to check the desktop path on machines that have both.
  const char* forced = std::getenv("PUFKIN_GL");
  bool gles = !(forced && std::string(forced) == "desktop");
  if (!gles || !CreateWindowAndContext(true)) {
    gles = false;
    if (!CreateWindowAndContext(false)) {
      Log::Error("No GL context could be made (", SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?",
                 " driver)");
      return false;
    }
  }
  SDL_GL_SetSwapInterval(options_.vsync && !options_.offscreen ? 1 : 0);
  SDL_StopTextInput();  // SDL starts with text input on; we turn it on for input fields only
  UpdateScreenSize(world_);
  Renderer& renderer = world_.EnsureService<Renderer>();
  if (!renderer.AttachGpu({gles, SDL_GL_GetProcAddress})) {
    Log::Error("Renderer could not start on this GL context");
    return false;
  }
  Log::Info("Window ", drawW_, "x", drawH_, " on the ", SDL_GetCurrentVideoDriver(), " driver",
            options_.offscreen ? " (offscreen)" : "");
  return true;
}

void SdlPlatform::UpdateScreenSize(World& world) {
  SDL_GetWindowSize(window_, &winW_, &winH_);
  SDL_GL_GetDrawableSize(window_, &drawW_, &drawH_);
  if (drawW_ <= 0 || drawH_ <= 0) {
    drawW_ = winW_;
    drawH_ = winH_;
  }
  world.SetScreenSize({static_cast<float>(drawW_), static_cast<float>(drawH_)});
}

Vec2 SdlPlatform::ToScreen(int x, int y) const {
  // Window coordinates (top left origin, maybe scaled by the display) to drawable pixels, origin
  // bottom left.
  float sx = winW_ > 0 ? float(drawW_) / winW_ : 1, sy = winH_ > 0 ? float(drawH_) / winH_ : 1;
  return {x * sx, drawH_ - y * sy};
}

bool SdlPlatform::PumpEvents(World& world) {
  // The scene's wish to keep the screen awake (the room asks for it).
  bool awake = world.device().screenNeverSleeps;
  if (awake != screenKeptAwake_) {
    if (awake) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
    screenKeptAwake_ = awake;
  }
  // On a desktop the window turns with the scene: a portrait window becomes landscape for the
  // landscape games and turns back in the room.
  {
    Vec2 want = OrientedSize({static_cast<float>(winW_), static_cast<float>(winH_)}, world.device().orientation);
    if (static_cast<int>(want.x) != winW_ || static_cast<int>(want.y) != winH_) {
      SDL_SetWindowSize(window_, static_cast<int>(want.x), static_cast<int>(want.y));
      UpdateScreenSize(world);
      Log::Info("Window turned to ", winW_, "x", winH_);
    }
  }
  Input& input = world.input();
  bool wantText = input.textInputWanted;
  if (wantText != textInput_) {
    if (wantText) SDL_StartTextInput();
    else SDL_StopTextInput();
    textInput_ = wantText;
  }
  bool open = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
          UpdateScreenSize(world);
        else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED)
          world.ApplicationPause(true);
        else if (e.window.event == SDL_WINDOWEVENT_RESTORED)
          world.ApplicationPause(false);
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        world.ApplicationPause(true);
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        world.ApplicationPause(false);
        break;
      case SDL_APP_TERMINATING:
        open = false;
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || fingerDown_) break;
        mouseDown_ = true;
        input.PushPointerDown(ToScreen(e.button.x, e.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
        input.PushPointerMove(ToScreen(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
        mouseDown_ = false;
        input.PushPointerUp(ToScreen(e.button.x, e.button.y));
        break;
      case SDL_FINGERDOWN:
        if (fingerDown_ || mouseDown_) break;  // only the first finger is the pointer
        fingerDown_ = true;
        finger_ = e.tfinger.fingerId;
        input.PushPointerDown({e.tfinger.x * drawW_, (1 - e.tfinger.y) * drawH_});
        break;
      case SDL_FINGERMOTION:
        if (!fingerDown_ || e.tfinger.fingerId != finger_) break;
        input.PushPointerMove({e.tfinger.x * drawW_, (1 - e.tfinger.y) * drawH_});
        break;
      case SDL_FINGERUP:
        if (!fingerDown_ || e.tfinger.fingerId != finger_) break;
        fingerDown_ = false;
        input.PushPointerUp({e.tfinger.x * drawW_, (1 - e.tfinger.y) * drawH_});
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        Key k = KeyFromSdl(e.key.keysym.sym);
        if (k == Key::Unknown) break;
        bool down = e.type == SDL_KEYDOWN;
        if (down && e.key.repeat && !Repeats(k)) break;
        input.PushKey(k, down);
        break;
      }
      case SDL_TEXTINPUT:
        if (textInput_) input.PushText(e.text.text);
        break;
      default:
        break;
    }
  }
  return open;
}

void SdlPlatform::Present(World& world) {
  if (auto* r = world.GetService<Renderer>()) r->MarkPresented();
  if (window_ && context_) SDL_GL_SwapWindow(window_);
  // Offscreen nothing waits for a display, so llvmpipe would queue frame after frame and memory
  // would grow. Waiting for the frame before this one keeps one frame in flight: memory stays
  // flat and the next frame's logic still overlaps this one's drawing.
  if (options_.offscreen && context_ && gl::Available()) {
    auto& g = gl::f;
    if (frameFence_ && fenceGeneration_ == gl::Generation()) {
      g.ClientWaitSync(static_cast<GLsync>(frameFence_), GL_SYNC_FLUSH_COMMANDS_BIT, 2'000'000'000);
      g.DeleteSync(static_cast<GLsync>(frameFence_));
    }
    frameFence_ = g.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    fenceGeneration_ = gl::Generation();
  }
}

bool SdlPlatform::SaveScreenshot(World& world, const std::string& path) {
  Renderer* renderer = world.GetService<Renderer>();
  if (!context_ || !renderer || !renderer->hasGpu()) {
    Log::Error("Screenshot ", path, " not taken: no GL context");
    return false;
  }
  // After a swap the back buffer's content is undefined: draw the current state again first.
  if (!renderer->frameReady()) renderer->RenderFrame(world);
  auto& g = gl::f;
  int w = drawW_, h = drawH_;
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
  g.PixelStorei(GL_PACK_ALIGNMENT, 1);
  g.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  if (GLenum err = g.GetError(); err != GL_NO_ERROR) {
    Log::Error("Screenshot ", path, ": glReadPixels failed (GL error ", err, ")");
    return false;
  }
  if (!WritePngBottomUp(path, w, h, px.data(), /*opaque=*/true)) return false;
  Log::Info("Screenshot written: ", path, " (", w, "x", h, ")");
  return true;
}

void SdlPlatform::OpenUrl(const std::string& url) {
  if (!IsOpenableUrl(url)) {
    Log::Warning("Refusing to open URL: ", url);
    return;
  }
  if (options_.offscreen) {
    Log::Info("Open URL (offscreen, not opened): ", url);
    return;
  }
  // Double fork: xdg-open runs detached, the intermediate child is reaped at once, and the URL is
  // one argv entry, never parsed by a shell.
  pid_t pid = fork();
  if (pid < 0) {
    Log::Error("Cannot open URL (fork failed): ", url);
    return;
  }
  if (pid == 0) {
    if (fork() == 0) {
      execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Log::Info("Opening URL: ", url);
}

}  // namespace

std::unique_ptr<Platform> CreateSdlPlatform(World& world, const PlatformOptions& options) {
  auto p = std::make_unique<SdlPlatform>(world, options);
  if (!p->Init()) return nullptr;
  return p;
}

}  // namespace pk
