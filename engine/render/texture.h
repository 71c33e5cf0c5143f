#pragma once
// An RGBA8 image that can be drawn. The pixels stay on the CPU so a texture can be made before
// any window exists (headless runs, tests) and uploaded lazily to whichever GL context draws it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pk {

enum class TextureWrap : uint8_t { Clamp, Repeat };
// Alpha: one byte a pixel, sampled as white with that alpha (text coverage).
enum class TextureFormat : uint8_t { Rgba, Alpha };

class Texture {
 public:
  // Row 0 of `rgba` is the TOP row (as image files store it); uv (0,0) is the bottom left.
  static std::shared_ptr<Texture> FromPixels(int width, int height, std::vector<uint8_t> rgba,
                                             TextureWrap wrap = TextureWrap::Clamp,
                                             bool smooth = true);
  // PNG/JPEG via stb_image. Null (and a log line) when the file is missing or broken.
  static std::shared_ptr<Texture> FromFile(const std::string& path, TextureWrap wrap = TextureWrap::Clamp);
  // Painted by `paint` (rows top first, width x height x 4) the first time anything needs the
  // pixels — drawing it, reading them — so looks that are not on screen cost nothing at start.
  static std::shared_ptr<Texture> Deferred(int width, int height, std::function<std::vector<uint8_t>()> paint,
                                           TextureWrap wrap = TextureWrap::Clamp, bool smooth = true);
  // Lives only in GL: no pixels are kept here, and UpdateRegion writes straight into the current
  // context (without one it does nothing). For the glyph atlases, which nothing on the CPU reads.
  // Starts transparent; a new GL context gets a new, transparent texture (see gpuGeneration()).
  static std::shared_ptr<Texture> GpuOnly(int width, int height, TextureFormat format);
  // Queues a deferred texture whose painter touches nothing shared (pure pixel work) to be painted
  // on a worker thread once the game's first frames are on screen, so the screen that shows it
  // later finds it ready instead of stalling a frame. Drawing it sooner paints it there and then.
  static void PaintInBackground(const std::shared_ptr<Texture>& texture);
  // The same worker paints this one at once, ahead of that queue: for a picture the scene being
  // built shows in its first frame. The building goes on, and the frame waits only for what is
  // left when it draws it.
  static void PaintSoon(const std::shared_ptr<Texture>& texture);
  // The renderer's once-a-frame call: starts the worker after the first frames and lets go (on
  // this, the GL thread) of the textures it has finished.
  static void BackgroundPaintingTick();
  // Waits for the picture being painted and drops the queue; the next tick starts afresh.
  static void StopBackgroundPainting();
  // Nothing queued and nothing being painted.
  static bool BackgroundPaintingIdle();
  // A shared 1x1 white texture (plain colour through the textured shaders).
  static const std::shared_ptr<Texture>& White();

  int width() const { return width_; }
  int height() const { return height_; }
  TextureWrap wrap() const { return wrap_; }
  bool smooth() const { return smooth_; }
  const std::vector<uint8_t>& pixels() const {
    Paint();
    return pixels_;
  }
  TextureFormat format() const { return format_; }
  bool gpuOnly() const { return gpuOnly_; }
  // The GL context generation the texture's GL object was made in (0: none yet).
  uint64_t gpuGeneration() const { return gpuGeneration_; }
  // False while a deferred texture has not been painted yet.
  bool painted() const { return painted_.load(std::memory_order_acquire); }
  // RGBA of a pixel, (0,0) = top left (the file's first pixel).
  uint32_t PixelAt(int x, int y) const;
  // Changes with every Update and UpdateRegion call. Numbered across all textures, so a texture
  // made where a freed one lived never repeats its revision: the renderer and the 2D overlay keep
  // pictures of what did not change and tell textures apart by address and revision.
  uint32_t revision() const { return revision_; }

  // Replaces (part of) the pixels; re-uploaded on next use. Rows top first, like FromPixels.
  // GPU-only textures take UpdateRegion only, with pixels of their format (1 or 4 bytes).
  void Update(std::vector<uint8_t> rgba);
  void UpdateRegion(int x, int y, int w, int h, const uint8_t* rgba);

  // --- GL side (engine/render only): binds to unit 0 in the current context, uploading if stale.
  unsigned GlId();

  Texture(int width, int height, std::vector<uint8_t> rgba, TextureWrap wrap, bool smooth);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

 private:
  int width_, height_;
  TextureWrap wrap_;
  bool smooth_;
  TextureFormat format_ = TextureFormat::Rgba;
  bool gpuOnly_ = false;
  void CreateGpuOnly();
  void Paint() const;
  mutable std::vector<uint8_t> pixels_;
  mutable std::function<std::vector<uint8_t>()> paint_;
  // A deferred texture may be painted by the worker while the main thread asks for its pixels.
  mutable std::atomic<bool> painted_{true};
  mutable std::mutex paintMutex_;
  unsigned glId_ = 0;
  uint64_t gpuGeneration_ = 0;  // which GL context glId_ belongs to
  static uint32_t NextRevision();
  uint32_t revision_ = NextRevision();
  bool dirty_ = true;
  int dirtyY0_ = 0, dirtyY1_ = 0;  // rows to re-upload (full when dirty_ and range empty)
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace pk
