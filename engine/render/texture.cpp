#include "engine/render/texture.h"

#include <stb_image.h>

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/render/gl.h"

namespace pk {

Texture::Texture(int width, int height, std::vector<uint8_t> rgba, TextureWrap wrap, bool smooth)
    : width_(width), height_(height), wrap_(wrap), smooth_(smooth), pixels_(std::move(rgba)) {
  pixels_.resize(static_cast<size_t>(width_) * height_ * 4, 255);
}

Texture::~Texture() {
  // Only delete names of the context that is still current; an older context took them with it.
  if (glId_ && gl::Available() && glGeneration_ == gl::Generation()) gl::f.DeleteTextures(1, &glId_);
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
  return t;
}

void Texture::Paint() const {
  if (!paint_) return;
  auto paint = std::move(paint_);
  paint_ = nullptr;
  std::vector<uint8_t> rgba = paint();
  if (rgba.size() != pixels_.size()) {
    Log::Warning("Deferred texture painted ", rgba.size(), " bytes for ", width_, "x", height_, "; padded");
    rgba.resize(pixels_.size(), 255);
  }
  pixels_ = std::move(rgba);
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

const std::shared_ptr<Texture>& Texture::White() {
  static const std::shared_ptr<Texture> white =
      std::make_shared<Texture>(1, 1, std::vector<uint8_t>{255, 255, 255, 255}, TextureWrap::Repeat, false);
  return white;
}

uint32_t Texture::PixelAt(int x, int y) const {
  Paint();
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void Texture::Update(std::vector<uint8_t> rgba) {
  paint_ = nullptr;
  rgba.resize(pixels_.size(), 255);
  pixels_ = std::move(rgba);
  dirty_ = true;
  dirtyY0_ = dirtyY1_ = 0;
}

void Texture::UpdateRegion(int x, int y, int w, int h, const uint8_t* rgba) {
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width_ || y + h > height_) return;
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

// GL keeps the rows as stored (top row at t = 0); the shaders flip v, so uv (0,0) is the bottom left.
unsigned Texture::GlId() {
  if (!gl::Available()) return 0;
  auto& g = gl::f;
  bool fresh = false;
  if (!glId_ || glGeneration_ != gl::Generation()) {
    g.GenTextures(1, &glId_);
    glGeneration_ = gl::Generation();
    fresh = true;
  }
  g.BindTexture(GL_TEXTURE_2D, glId_);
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
    if (mip) g.GenerateMipmap(GL_TEXTURE_2D);
    dirty_ = false;
    dirtyY0_ = dirtyY1_ = 0;
  }
  return glId_;
}

}  // namespace pk
