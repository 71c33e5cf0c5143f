#include "engine/render/texture.h"

#include <stb_image.h>

#include <algorithm>
#include <condition_variable>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstring>
#include <deque>
#include <thread>

#include "engine/core/log.h"
#include "engine/render/gl.h"

namespace pk {

Texture::Texture(int width, int height, std::vector<uint8_t> rgba, TextureWrap wrap, bool smooth)
    : width_(width), height_(height), wrap_(wrap), smooth_(smooth), pixels_(std::move(rgba)) {
  pixels_.resize(static_cast<size_t>(width_) * height_ * 4, 255);
}

Texture::~Texture() {
  // Only delete names of the context that is still current; an older context took them with it.
  if (glId_ && gl::Available() && gpuGeneration_ == gl::Generation()) gl::f.DeleteTextures(1, &glId_);
}

std::shared_ptr<Texture> Texture::FromPixels(int width, int height, std::vector<uint8_t> rgba,
                                             TextureWrap wrap, bool smooth) {
  if (width <= 0 || height <= 0) {
    Log::Error("Texture with a bad size ", width, "x", height);
    width = height = 1;
  }
  if (!rgba.empty() && rgba.size() != static_cast<size_t>(width) * height * 4)
    Log::Warning("Texture pixels do not match the size ", width, "x", height, "; padded");
  return std::make_shared<Texture>(width, height, std::move(rgba), wrap, smooth);
}

std::shared_ptr<Texture> Texture::Deferred(int width, int height, std::function<std::vector<uint8_t>()> paint,
                                           TextureWrap wrap, bool smooth) {
  auto t = FromPixels(width, height, {}, wrap, smooth);
  t->paint_ = std::move(paint);
  t->pixels_ = {};  // no memory until painted
  t->painted_.store(false, std::memory_order_release);
  return t;
}

void Texture::Paint() const {
  if (painted_.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(paintMutex_);
  if (!paint_) return;
  auto paint = std::move(paint_);
  paint_ = nullptr;
  std::vector<uint8_t> rgba = paint();
  const size_t want = static_cast<size_t>(width_) * height_ * 4;
  if (rgba.size() != want) {
    Log::Warning("Deferred texture painted ", rgba.size(), " bytes for ", width_, "x", height_, "; padded");
    rgba.resize(want, 255);
  }
  pixels_ = std::move(rgba);
  painted_.store(true, std::memory_order_release);
}

namespace {

// One worker for the whole process. Textures it has painted are handed back to the GL thread to
// be let go of there: the last reference may drop, and a texture deletes its GL name as it goes.
constexpr int kFramesBeforePainting = 30;

void GiveBackFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

struct BackgroundPainter {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::weak_ptr<Texture>> soon;   // wanted by the frames being built: painted first, at once
  std::deque<std::weak_ptr<Texture>> queue;  // for later screens: painted once the first frames are shown
  std::vector<std::shared_ptr<Texture>> done;
  std::thread thread;
  bool stop = false;
  bool painting = false;
  bool started = false;  // the first frames are over: the queue is worked on too
  int ticks = 0;

  ~BackgroundPainter() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
  }

  void StartThread() {
    if (thread.joinable()) return;
    stop = false;
    thread = std::thread([this] { Run(); });
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    bool trimmed = false;
    for (;;) {
      if (started && queue.empty() && soon.empty() && !trimmed && !stop) {
        // Start-up is over: the shader compiler's and the painters' freed scratch (megabytes in
        // holes of the heaps) goes back to the system rather than staying resident all game.
        lock.unlock();
        GiveBackFreedMemory();
        lock.lock();
        trimmed = true;
      }
      wake.wait(lock, [&] { return stop || !soon.empty() || (started && !queue.empty()); });
      if (stop) return;
      trimmed = false;
      auto& from = soon.empty() ? queue : soon;
      std::shared_ptr<Texture> t = from.front().lock();
      from.pop_front();
      if (!t) continue;
      painting = true;
      lock.unlock();
      (void)t->pixels();  // paints it
      lock.lock();
      painting = false;
      done.push_back(std::move(t));
    }
  }
};

BackgroundPainter& Worker() {
  static BackgroundPainter painter;
  return painter;
}

}  // namespace

void Texture::PaintInBackground(const std::shared_ptr<Texture>& texture) {
  if (!texture || texture->painted()) return;
  BackgroundPainter& p = Worker();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.queue.push_back(texture);
  p.wake.notify_one();
}

void Texture::PaintSoon(const std::shared_ptr<Texture>& texture) {
  if (!texture || texture->painted()) return;
  BackgroundPainter& p = Worker();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.soon.push_back(texture);
  p.StartThread();
  p.wake.notify_one();
}

void Texture::BackgroundPaintingTick() {
  BackgroundPainter& p = Worker();
  std::vector<std::shared_ptr<Texture>> finished;
  std::lock_guard<std::mutex> lock(p.mutex);
  finished.swap(p.done);
  // The first frames (half a second at 60 a second) have the machine to themselves.
  if (p.started || ++p.ticks < kFramesBeforePainting) return;
  p.started = true;
  p.StartThread();
  p.wake.notify_one();
}

bool Texture::BackgroundPaintingIdle() {
  BackgroundPainter& p = Worker();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.queue.empty() && p.soon.empty() && !p.painting;
}

void Texture::StopBackgroundPainting() {
  BackgroundPainter& p = Worker();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.stop = true;
    p.queue.clear();
    p.soon.clear();
    p.ticks = 0;
    p.started = false;
  }
  p.wake.notify_all();
  if (p.thread.joinable()) p.thread.join();
  std::vector<std::shared_ptr<Texture>> finished;
  std::lock_guard<std::mutex> lock(p.mutex);
  finished.swap(p.done);
}

std::shared_ptr<Texture> Texture::FromFile(const std::string& path, TextureWrap wrap) {
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) {
    Log::Error("Cannot load image ", path, ": ", stbi_failure_reason() ? stbi_failure_reason() : "unknown");
    return nullptr;
  }
  std::vector<uint8_t> px(data, data + static_cast<size_t>(w) * h * 4);
  stbi_image_free(data);
  return std::make_shared<Texture>(w, h, std::move(px), wrap, true);
}

std::shared_ptr<Texture> Texture::GpuOnly(int width, int height, TextureFormat format) {
  auto t = std::make_shared<Texture>(1, 1, std::vector<uint8_t>{}, TextureWrap::Clamp, true);
  t->width_ = std::max(width, 1);
  t->height_ = std::max(height, 1);
  t->format_ = format;
  t->gpuOnly_ = true;
  t->pixels_.clear();
  t->pixels_.shrink_to_fit();
  t->dirty_ = false;
  return t;
}

// A fresh GL texture of the right size, cleared: the gaps between glyphs are sampled at their edges.
void Texture::CreateGpuOnly() {
  auto& g = gl::f;
  const bool alpha = format_ == TextureFormat::Alpha;
  const GLenum fmt = alpha ? GL_RED : GL_RGBA;
  const size_t rowBytes = static_cast<size_t>(width_) * (alpha ? 1 : 4);
  g.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  g.TexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_R8 : GL_RGBA8, width_, height_, 0, fmt, GL_UNSIGNED_BYTE, nullptr);
  const int band = std::max(1, std::min(height_, static_cast<int>((256u << 10) / rowBytes)));
  std::vector<uint8_t> zeros(rowBytes * static_cast<size_t>(band), 0);
  for (int y = 0; y < height_; y += band)
    g.TexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width_, std::min(band, height_ - y), fmt, GL_UNSIGNED_BYTE, zeros.data());
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (alpha) {
    // Sampled like the RGBA glyphs were: white, coverage in alpha; the shaders need not know.
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
  }
}

uint32_t Texture::NextRevision() {
  static std::atomic<uint32_t> next{0};
  return ++next;
}

const std::shared_ptr<Texture>& Texture::White() {
  static const std::shared_ptr<Texture> white =
      std::make_shared<Texture>(1, 1, std::vector<uint8_t>{255, 255, 255, 255}, TextureWrap::Repeat, false);
  return white;
}

uint32_t Texture::PixelAt(int x, int y) const {
  Paint();
  if (pixels_.empty()) return 0;
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void Texture::Update(std::vector<uint8_t> rgba) {
  if (gpuOnly_) return;
  Paint();  // a painting worker must be done with it first
  paint_ = nullptr;
  revision_ = NextRevision();
  rgba.resize(pixels_.size(), 255);
  pixels_ = std::move(rgba);
  dirty_ = true;
  dirtyY0_ = dirtyY1_ = 0;
}

void Texture::UpdateRegion(int x, int y, int w, int h, const uint8_t* rgba) {
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width_ || y + h > height_) return;
  revision_ = NextRevision();
  if (gpuOnly_) {
    if (!gl::Available()) return;
    // Written between draws (a glyph laid out mid-frame): whatever the caller had bound stays bound.
    GLint previous = 0;
    gl::f.GetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GlId();
    gl::f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::f.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, format_ == TextureFormat::Alpha ? GL_RED : GL_RGBA,
                        GL_UNSIGNED_BYTE, rgba);
    gl::f.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return;
  }
  Paint();
  for (int row = 0; row < h; ++row)
    std::memcpy(&pixels_[((static_cast<size_t>(y) + row) * width_ + x) * 4], rgba + static_cast<size_t>(row) * w * 4,
                static_cast<size_t>(w) * 4);
  if (!dirty_) {
    dirty_ = true;
    dirtyY0_ = y;
    dirtyY1_ = y + h;
  } else if (dirtyY1_ > dirtyY0_) {
    dirtyY0_ = std::min(dirtyY0_, y);
    dirtyY1_ = std::max(dirtyY1_, y + h);
  }
}

namespace {

// The next level of a mip chain: each texel the mean of the two by two below it (at an odd edge
// the last row or column counts twice), as glGenerateMipmap makes it.
void HalveLevel(const uint8_t* src, int w, int h, std::vector<uint8_t>& dst, int& dw, int& dh) {
  dw = std::max(1, w / 2);
  dh = std::max(1, h / 2);
  dst.resize(static_cast<size_t>(dw) * dh * 4);
  for (int y = 0; y < dh; ++y) {
    const uint8_t* r0 = src + static_cast<size_t>(std::min(2 * y, h - 1)) * w * 4;
    const uint8_t* r1 = src + static_cast<size_t>(std::min(2 * y + 1, h - 1)) * w * 4;
    uint8_t* out = dst.data() + static_cast<size_t>(y) * dw * 4;
    for (int x = 0; x < dw; ++x) {
      const int x0 = std::min(2 * x, w - 1) * 4, x1 = std::min(2 * x + 1, w - 1) * 4;
      for (int c = 0; c < 4; ++c)
        out[x * 4 + c] = static_cast<uint8_t>((r0[x0 + c] + r0[x1 + c] + r1[x0 + c] + r1[x1 + c] + 2) / 4);
    }
  }
}

}  // namespace

// GL keeps the rows as stored (top row at t = 0); the shaders flip v, so uv (0,0) is the bottom left.
unsigned Texture::GlId() {
  if (!gl::Available()) return 0;
  auto& g = gl::f;
  bool fresh = false;
  if (!glId_ || gpuGeneration_ != gl::Generation()) {
    g.GenTextures(1, &glId_);
    gpuGeneration_ = gl::Generation();
    fresh = true;
  }
  g.BindTexture(GL_TEXTURE_2D, glId_);
  if (gpuOnly_) {
    if (fresh) CreateGpuOnly();
    return glId_;
  }
  if (fresh || dirty_) {
    Paint();
    bool mip = smooth_ && wrap_ == TextureWrap::Repeat;
    g.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (fresh || dirtyY1_ <= dirtyY0_) {
      g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    } else {
      g.TexSubImage2D(GL_TEXTURE_2D, 0, 0, dirtyY0_, width_, dirtyY1_ - dirtyY0_, GL_RGBA, GL_UNSIGNED_BYTE,
                      &pixels_[static_cast<size_t>(dirtyY0_) * width_ * 4]);
    }
    GLint filter = smooth_ ? GL_LINEAR : GL_NEAREST;
    GLint wrap = wrap_ == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mip ? GL_LINEAR_MIPMAP_LINEAR : filter);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (mip) {
      // The smaller levels are made here rather than by glGenerateMipmap: llvmpipe makes them by
      // drawing, and the first call of a run built its blitting shaders, 140 ms of the start.
      std::vector<uint8_t> above, level;
      const uint8_t* src = pixels_.data();
      int w = width_, h = height_;
      for (int l = 1; w > 1 || h > 1; ++l) {
        int lw = 0, lh = 0;
        HalveLevel(src, w, h, level, lw, lh);
        g.TexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, lw, lh, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        above.swap(level);
        src = above.data();
        w = lw;
        h = lh;
      }
    }
    dirty_ = false;
    dirtyY0_ = dirtyY1_ = 0;
  }
  return glId_;
}

}  // namespace pk
