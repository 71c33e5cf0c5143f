#include "engine/render/draw2d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "engine/render/font.h"
#include "engine/render/gl.h"
#include "engine/render/screen_tiles.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"

namespace pk {

namespace {

// Shapes are drawn as quads whose fragment shader evaluates a signed distance in the shape's own
// pixel frame ("local"), so edges stay anti-aliased under any scale and the gradient is just the
// vertex colours.
enum Mode : int { kTextured = 0, kRoundedRect = 1, kRing = 2, kRingRoundCaps = 3 };

struct Vertex {
  float x, y;
  float u, v;
  uint8_t color[4];
  uint8_t border[4];
  float lx, ly;                           // position in the shape's frame, centre = 0
  float halfW, halfH, radius, borderWidth;  // rounded rect; ring: radius in `radius`
  float softness, mode, fillAmount, fillCode;
  float arcStart, arcSweep, thickness, saturation;
};
static_assert(sizeof(Vertex) == 80);

struct Affine {
  // x' = a x + c y + tx ; y' = b x + d y + ty
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Affine operator*(const Affine& o) const {  // this after o
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
            a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  bool Identity() const { return a == 1 && b == 0 && c == 0 && d == 1; }
};

struct ClipRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool on = false;
  bool operator==(const ClipRect&) const = default;
};

// What a quad's pixels need beyond texture times colour. Each set of features gets its own
// program: llvmpipe runs every side of a branch for every pixel, so one shader with the ring's
// and the radial fill's trigonometry behind a per-vertex mode made every glyph pay for them.
enum Feature : uint8_t { kBox = 1, kRingShape = 2, kFillMask = 4, kDesaturate = 8, kFeatureSets = 16 };

struct Batch {
  Texture* texture;
  ClipRect clip;
  uint8_t features;
  float area;  // pixels its quads cover, roughly
  size_t firstIndex;
  size_t indexCount;
};

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

const char* kVertexShader = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aBorder;
layout(location = 4) in vec2 aLocal;
layout(location = 5) in vec4 aShape;
layout(location = 6) in vec4 aExtra;
layout(location = 7) in vec4 aArc;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec4 vBorder;
out vec2 vLocal;
out vec4 vShape;
out vec4 vExtra;
out vec4 vArc;
void main() {
  vUv = vec2(aUv.x, 1.0 - aUv.y);
  vColor = aColor;
  vBorder = aBorder;
  vLocal = aLocal;
  vShape = aShape;
  vExtra = aExtra;
  vArc = aArc;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kFragmentShader = R"(
in vec2 vUv;
in vec4 vColor;
in vec4 vBorder;
in vec2 vLocal;
in vec4 vShape;
in vec4 vExtra;
in vec4 vArc;
uniform sampler2D uTex;
out vec4 fragColor;
const float TAU = 6.28318530718;

#ifdef BOX
float roundedBox(vec2 p, vec2 hs, float r) {
  vec2 q = abs(p) - (hs - vec2(r));
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

#endif
#ifdef RING
float segmentDistance(vec2 p, vec2 dir, float r0, float r1) {
  return length(p - clamp(dot(p, dir), r0, r1) * dir);
}
#endif
#ifdef FILL
// Filled images: which part of the rectangle is shown (horizontal, vertical, radial fills).
float fillMask(vec2 p, vec2 hs, float amount, float code) {
  if (code < 0.5) return 1.0;
  float method = floor(code / 8.0);
  float origin = floor(mod(code, 8.0) / 2.0);
  float clockwise = mod(code, 2.0);
  vec2 n = p / max(hs * 2.0, vec2(1e-4)) + 0.5;
  if (method < 1.5) {  // horizontal
    float t = origin < 0.5 ? n.x : 1.0 - n.x;
    float w = fwidth(t);
    return clamp((amount - t) / max(w, 1e-5) + 0.5, 0.0, 1.0);
  }
  if (method < 2.5) {  // vertical
    float t = origin < 2.5 ? n.y : 1.0 - n.y;
    float w = fwidth(t);
    return clamp((amount - t) / max(w, 1e-5) + 0.5, 0.0, 1.0);
  }
  if (amount >= 1.0) return 1.0;
  if (amount <= 0.0) return 0.0;
  float start = origin < 0.5 ? 3.14159265 : (origin < 1.5 ? 0.0 : (origin < 2.5 ? -1.5707963 : 1.5707963));
  float a = atan(p.y, p.x) - start;
  if (clockwise > 0.5) a = -a;
  a = mod(a, TAU) / TAU;
  return a <= amount ? 1.0 : 0.0;
}
#endif

void main() {
  vec4 tex = texture(uTex, vUv);
  vec4 color = vColor * tex;
  float mode = vExtra.y;
  float coverage = 1.0;
#ifdef BOX
  if (mode > 0.5 && mode < 1.5) {
    float d = roundedBox(vLocal, vShape.xy, vShape.z);
    float soft = vExtra.x;
    if (soft > 0.0) {
      coverage = 1.0 - smoothstep(-soft, soft, d);
    } else {
      float fw = max(fwidth(d), 1e-4);
      coverage = clamp(0.5 - d / fw, 0.0, 1.0);
      if (vShape.w > 0.0) {
        // 1 inside the border band (the outer borderWidth pixels), 0 further in.
        float b = clamp(0.5 + (d + vShape.w) / fw, 0.0, 1.0);
        color = mix(color, vBorder, b);
      }
    }
  }
#endif
#ifdef RING
  if (mode > 1.5) {
    float len = length(vLocal);
    float r = vShape.z;
    float t = vArc.z;
    float mid = r - t * 0.5;
    float d = abs(len - mid) - t * 0.5;
    if (vArc.y < TAU - 1e-3) {
      float rel = mod(atan(vLocal.y, vLocal.x) - vArc.x, TAU);
      if (rel > vArc.y) {
        vec2 e0 = vec2(cos(vArc.x), sin(vArc.x));
        vec2 e1 = vec2(cos(vArc.x + vArc.y), sin(vArc.x + vArc.y));
        if (mode > 2.5) d = min(length(vLocal - e0 * mid), length(vLocal - e1 * mid)) - t * 0.5;
        else d = min(segmentDistance(vLocal, e0, r - t, r), segmentDistance(vLocal, e1, r - t, r));
      }
    }
    float fw = max(fwidth(d), 1e-4);
    coverage = clamp(0.5 - d / fw, 0.0, 1.0);
  }
#endif
#ifdef FILL
  coverage *= fillMask(vLocal, vShape.xy, vExtra.z, vExtra.w);
#endif
#ifdef DESATURATE
  float luma = dot(color.rgb, vec3(0.299, 0.587, 0.114));
  color.rgb = mix(vec3(luma), color.rgb, vArc.w);
#endif
  fragColor = vec4(color.rgb, color.a * coverage);
}
)";

// The kept picture of the overlay, colour premultiplied by coverage, laid over the 3D frame.
const char* kKeptFragment = R"(
uniform sampler2D uKept;
out vec4 fragColor;
void main() { fragColor = texelFetch(uKept, ivec2(gl_FragCoord.xy), 0); }
)";

// A screen rectangle in pixels, x0 y0 x1 y1 (empty when x1 <= x0 or y1 <= y0).
struct Area {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  float Size() const { return Empty() ? 0 : (x1 - x0) * (y1 - y0); }
  Area Union(const Area& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  Area Meet(const Area& o) const { return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)}; }
  // Out to whole pixels and one more each way: coverage is taken at pixel centres and
  // derivatives over 2 x 2 pixels.
  Area Grown() const { return {std::floor(x0) - 1, std::floor(y0) - 1, std::ceil(x1) + 1, std::ceil(y1) + 1}; }
};

// The box round the vertices `count` indices name, from `first`.
Area Extent(const std::vector<Vertex>& vs, const uint32_t* first, size_t count) {
  Area a{1e9f, 1e9f, -1e9f, -1e9f};
  for (size_t k = 0; k < count; ++k) {
    const Vertex& v = vs[first[k]];
    a = {std::min(a.x0, v.x), std::min(a.y0, v.y), std::max(a.x1, v.x), std::max(a.y1, v.y)};
  }
  return a;
}

// The glyph atlas keeps its corner pixel white: solid shapes sample it and share text's batches.
constexpr float kWhiteU = 0.5f / 2048.0f;
constexpr float kWhiteV = 1.0f - 0.5f / 2048.0f;

}  // namespace

struct Draw2D::Impl {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<Batch> batches;
  std::vector<Affine> transforms{Affine{}};
  std::vector<ClipRect> clips{ClipRect{}};
  std::vector<float> alphas{1.0f};
  std::vector<float> saturations{1.0f};
  Vec2 screen{540, 960};
  Draw2DStats stats;
  std::vector<PlacedGlyph> placed;

  // GL objects of the context they were made in.
  uint64_t generation = 0;
  // One program per feature set, built the first time a batch needs it.
  unsigned programs[kFeatureSets] = {}, vao = 0, vbo = 0, ibo = 0;
  int uScreen[kFeatureSets] = {}, uTex[kFeatureSets] = {};
  bool failed[kFeatureSets] = {};
  unsigned Program(uint8_t features);
  size_t vboCapacity = 0, iboCapacity = 0;
  bool broken = false;

  // --- the kept picture (see Flush): the last frame's recording, and what it drew into `kept`.
  std::vector<Vertex> lastVertices;
  std::vector<uint32_t> lastIndices;
  std::vector<Batch> lastBatches;
  std::vector<uint32_t> revisions, lastRevisions;  // each batch's texture revision
  std::vector<uint8_t> moved;    // this frame: which vertices differ from the last frame's
  std::vector<Area> bounds;      // this frame: each batch's pixels, inside its clip
  Vec2 lastScreen{0, 0};
  unsigned keptFbo = 0, keptTexture = 0, keptProgram = 0;
  int keptW = 0, keptH = 0;
  // keptValid: the picture shows the last recording.
  bool keptBroken = false, keptValid = false, coverValid = false;
  static constexpr int kMaxDirty = 4;
  Area dirty[kMaxDirty];
  int dirtyCount = 0;
  TileGrid covered;               // tiles the overlay draws on
  TileGrid shown;                 // of those, the tiles taken from the picture this frame
  std::vector<float> coverQuads;  // their runs
  TileBuffer coverTiles;
  bool keepPicture = true;

  enum class Change { None, Some, All };
  Change Compare();
  void AddDirty(Area a);
  bool EnsureKept(int w, int h);
  // Draws the batches (those that reach `only`, scissored to it, when given); the draws made.
  int DrawBatches(const Area* only);
  // Draws this frame's recording into the kept picture over the given areas; the draws made.
  int Refresh(const Area* areas, int count);
  Area ClipArea(const ClipRect& c) const {
    return c.on ? Area{float(c.x), float(c.y), float(c.x + c.w), float(c.y + c.h)} : Area{0, 0, screen.x, screen.y};
  }

  bool Recording() const { return gl::Available(); }
  const Affine& T() const { return transforms.back(); }
  float Alpha() const { return alphas.back(); }
  float Sat() const { return saturations.back(); }

  // Appends to the last batch when it shares the texture and clip and when taking the union of
  // the features costs fewer pixels than a draw call would (a glyph or a small badge joins a
  // panel's batch), else starts a batch.
  void Begin(Texture* texture, size_t newIndices, uint8_t features, float area) {
    constexpr float kMergePixels = 6000;
    const ClipRect& clip = clips.back();
    bool join = !batches.empty() && batches.back().texture == texture && batches.back().clip == clip;
    if (join) {
      Batch& b = batches.back();
      const uint8_t both = b.features | features;
      const float extra = (both != b.features ? b.area : 0) + (both != features ? area : 0);
      join = extra <= kMergePixels;
      if (join) b.features = both;
    }
    if (!join) batches.push_back({texture, clip, features, 0, indices.size(), 0});
    batches.back().indexCount += newIndices;
    batches.back().area += area;
  }

  static uint8_t FeaturesOf(const Vertex& shape) {
    uint8_t f = 0;
    if (shape.mode == static_cast<float>(kRoundedRect)) f |= kBox;
    if (shape.mode >= static_cast<float>(kRing)) f |= kRingShape;
    if (shape.fillCode > 0.5f) f |= kFillMask;
    if (shape.saturation < 0.999f) f |= kDesaturate;
    return f;
  }

  Vertex Make(Vec2 local, Vec2 pos, Vec2 uv, Color c, Color border) const {
    Vertex v{};
    Vec2 p = T().Apply(pos);
    v.x = p.x;
    v.y = p.y;
    v.u = uv.x;
    v.v = uv.y;
    float a = Alpha();
    v.color[0] = ToByte(c.r); v.color[1] = ToByte(c.g); v.color[2] = ToByte(c.b); v.color[3] = ToByte(c.a * a);
    v.border[0] = ToByte(border.r); v.border[1] = ToByte(border.g); v.border[2] = ToByte(border.b);
    v.border[3] = ToByte(border.a * a);
    v.lx = local.x;
    v.ly = local.y;
    v.saturation = Sat();
    v.arcSweep = 7.0f;
    return v;
  }

  // False when a quad around `center` could not change a pixel: every alpha rounds to 0 (a
  // faded-out canvas, an invisible hit area) or it lies wholly off the screen or the clip. Such
  // quads would still cost llvmpipe their setup and, for big ones, a pass over their pixels.
  bool Visible(Vec2 center, float halfW, float halfH, float maxAlpha) const {
    if (maxAlpha * Alpha() * 255.0f < 0.5f) return false;
    const Affine& t = T();
    const Vec2 p = t.Apply(center);
    const float ex = std::fabs(t.a) * halfW + std::fabs(t.c) * halfH;
    const float ey = std::fabs(t.b) * halfW + std::fabs(t.d) * halfH;
    float x0 = 0, y0 = 0, x1 = screen.x, y1 = screen.y;
    if (const ClipRect& clip = clips.back(); clip.on) {
      x0 = std::max(x0, static_cast<float>(clip.x));
      y0 = std::max(y0, static_cast<float>(clip.y));
      x1 = std::min(x1, static_cast<float>(clip.x + clip.w));
      y1 = std::min(y1, static_cast<float>(clip.y + clip.h));
    }
    return p.x + ex > x0 && p.x - ex < x1 && p.y + ey > y0 && p.y - ey < y1;
  }

  // A quad over `rect` (expanded by `grow` for AA fringes and shadows) in the shape frame.
  // Corner colours: top for the upper edge, bottom for the lower (vertical gradients).
  void Quad(Texture* texture, Rect rect, float grow, Color top, Color bottom, Color border, Rect uv,
            const Vertex& shape) {
    float hw = rect.w * 0.5f, hh = rect.h * 0.5f;
    Vec2 c{rect.x + hw, rect.y + hh};
    if (!Visible(c, hw + grow, hh + grow, std::max({top.a, bottom.a, border.a}))) return;
    const Affine& t = T();
    const float scale = std::fabs(t.a * t.d - t.b * t.c);
    Begin(texture, 6, FeaturesOf(shape), (rect.w + 2 * grow) * (rect.h + 2 * grow) * scale);
    uint32_t base = static_cast<uint32_t>(vertices.size());
    for (int k = 0; k < 4; ++k) {
      float sx = (k == 1 || k == 2) ? 1.0f : -1.0f;
      float sy = k >= 2 ? 1.0f : -1.0f;
      Vec2 local{sx * (hw + grow), sy * (hh + grow)};
      float tU = rect.w > 0 ? (local.x + hw) / rect.w : 0.5f;
      float tV = rect.h > 0 ? (local.y + hh) / rect.h : 0.5f;
      float g = rect.h > 0 ? std::clamp(tV, 0.0f, 1.0f) : 0.5f;
      Color col = Lerp(bottom, top, g);
      Vec2 uvp{uv.x + uv.w * tU, uv.y + uv.h * tV};
      Vertex v = Make(local, c + local, uvp, col, border);
      std::memcpy(&v.halfW, &shape.halfW, sizeof(float) * 12);
      vertices.push_back(v);
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
  }

  bool EnsureGpu();
  void Flush();
};

Draw2D::Draw2D() : impl_(std::make_unique<Impl>()) {}
Draw2D::~Draw2D() {
  auto& m = *impl_;
  if (gl::Available() && m.generation == gl::Generation() && m.vao) {
    for (unsigned p : m.programs)
      if (p) gl::f.DeleteProgram(p);
    gl::f.DeleteBuffers(1, &m.vbo);
    gl::f.DeleteBuffers(1, &m.ibo);
    gl::f.DeleteVertexArrays(1, &m.vao);
    if (m.keptProgram) gl::f.DeleteProgram(m.keptProgram);
    if (m.keptFbo) gl::f.DeleteFramebuffers(1, &m.keptFbo);
    if (m.keptTexture) gl::f.DeleteTextures(1, &m.keptTexture);
    m.coverTiles.Delete();
  }
}

void Draw2D::SetKeepPicture(bool on) {
  impl_->keepPicture = on;
  impl_->keptValid = false;
}
bool Draw2D::hasGpu() const { return gl::Available() && !impl_->broken; }
const Draw2DStats& Draw2D::stats() const { return impl_->stats; }
Vec2 Draw2D::screenSize() const { return impl_->screen; }

void Draw2D::BeginFrame(Vec2 screenPx) {
  auto& m = *impl_;
  if (m.transforms.size() != 1 || m.clips.size() != 1 || m.alphas.size() != 1 || m.saturations.size() != 1)
    Log::Warning("Draw2D: unbalanced Push/Pop in the last frame");
  m.transforms.assign(1, Affine{});
  m.clips.assign(1, ClipRect{});
  m.alphas.assign(1, 1.0f);
  m.saturations.assign(1, 1.0f);
  FontLibrary::Get().ReleaseRetiredAtlases();
  m.vertices.clear();
  m.indices.clear();
  m.batches.clear();
  m.screen = screenPx;
  int batches = m.stats.batches;
  m.stats = {};
  m.stats.batches = batches;
}

// --- state

void Draw2D::PushClip(Rect r) {
  auto& m = *impl_;
  const Affine& t = m.T();
  Vec2 p[4] = {t.Apply({r.x, r.y}), t.Apply({r.x + r.w, r.y}), t.Apply({r.x, r.y + r.h}),
               t.Apply({r.x + r.w, r.y + r.h})};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (auto& q : p) {
    x0 = std::min(x0, q.x); x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y); y1 = std::max(y1, q.y);
  }
  ClipRect c{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)), 0, 0, true};
  int cx1 = static_cast<int>(std::ceil(x1)), cy1 = static_cast<int>(std::ceil(y1));
  const ClipRect& parent = m.clips.back();
  if (parent.on) {
    c.x = std::max(c.x, parent.x);
    c.y = std::max(c.y, parent.y);
    cx1 = std::min(cx1, parent.x + parent.w);
    cy1 = std::min(cy1, parent.y + parent.h);
  }
  c.w = std::max(0, cx1 - c.x);
  c.h = std::max(0, cy1 - c.y);
  m.clips.push_back(c);
}

void Draw2D::PopClip() {
  if (impl_->clips.size() > 1) impl_->clips.pop_back();
  else Log::Warning("Draw2D: PopClip without PushClip");
}

void Draw2D::PushScale(Vec2 pivot, Vec2 scale) {
  Affine s{scale.x, 0, 0, scale.y, pivot.x - scale.x * pivot.x, pivot.y - scale.y * pivot.y};
  impl_->transforms.push_back(impl_->T() * s);
}
void Draw2D::PushTranslate(Vec2 off) { impl_->transforms.push_back(impl_->T() * Affine{1, 0, 0, 1, off.x, off.y}); }
void Draw2D::PushRotate(Vec2 pivot, float deg) {
  float cs = std::cos(deg * kDeg2Rad), sn = std::sin(deg * kDeg2Rad);
  Affine r{cs, sn, -sn, cs, 0, 0};
  r.tx = pivot.x - (cs * pivot.x - sn * pivot.y);
  r.ty = pivot.y - (sn * pivot.x + cs * pivot.y);
  impl_->transforms.push_back(impl_->T() * r);
}
void Draw2D::PopTransform() {
  if (impl_->transforms.size() > 1) impl_->transforms.pop_back();
  else Log::Warning("Draw2D: PopTransform without a push");
}
void Draw2D::PushAlpha(float a) { impl_->alphas.push_back(impl_->Alpha() * Clamp01(a)); }
void Draw2D::PopAlpha() {
  if (impl_->alphas.size() > 1) impl_->alphas.pop_back();
}
void Draw2D::PushSaturation(float s) { impl_->saturations.push_back(impl_->Sat() * Clamp01(s)); }
void Draw2D::PopSaturation() {
  if (impl_->saturations.size() > 1) impl_->saturations.pop_back();
}

// --- shapes

namespace {
float FillCode(const Fill& f) {
  if (f.method == FillMethod::None) return 0;
  return static_cast<float>(static_cast<int>(f.method) * 8 + static_cast<int>(f.origin) * 2 + (f.clockwise ? 1 : 0));
}
}  // namespace

void Draw2D::DrawRoundedRect(Rect rect, float radius, const PanelStyle& style) {
  auto& m = *impl_;
  ++m.stats.shapes;
  if (!m.Recording() || rect.w <= 0 || rect.h <= 0) return;
  if (style.fill.method != FillMethod::None && style.fill.amount <= 0) return;
  Vertex shape{};
  shape.halfW = rect.w * 0.5f;
  shape.halfH = rect.h * 0.5f;
  shape.radius = std::clamp(radius, 0.0f, std::min(shape.halfW, shape.halfH));
  shape.borderWidth = style.borderWidth;
  shape.mode = kRoundedRect;
  shape.fillAmount = style.fill.amount;
  shape.fillCode = FillCode(style.fill);
  shape.arcSweep = 7;
  shape.saturation = m.Sat();
  Texture* atlas = FontLibrary::Get().atlas().get();
  m.Quad(atlas, rect, 1.0f, style.top, style.bottom, style.border, {kWhiteU, kWhiteV, 0, 0}, shape);
}

void Draw2D::DrawShadow(Rect rect, float radius, float softness, Color color) {
  auto& m = *impl_;
  ++m.stats.shapes;
  if (!m.Recording() || rect.w <= 0 || rect.h <= 0) return;
  softness = std::max(softness, 0.5f);
  Vertex shape{};
  shape.halfW = rect.w * 0.5f;
  shape.halfH = rect.h * 0.5f;
  shape.radius = std::clamp(radius, 0.0f, std::min(shape.halfW, shape.halfH));
  shape.softness = softness;
  shape.mode = kRoundedRect;
  shape.fillAmount = 1;
  shape.arcSweep = 7;
  shape.saturation = m.Sat();  // unset, a shadow was drawn grey: a coloured glow lost its colour
  Texture* atlas = FontLibrary::Get().atlas().get();
  m.Quad(atlas, rect, softness + 1, color, color, Color::Clear(), {kWhiteU, kWhiteV, 0, 0}, shape);
}

void Draw2D::DrawCircle(Vec2 center, float radius, Color color) {
  DrawRoundedRect({center.x - radius, center.y - radius, radius * 2, radius * 2}, radius, color);
}

void Draw2D::DrawRing(Vec2 center, float radius, float thickness, Color color, float startDegrees,
                      float sweepDegrees, bool roundCaps) {
  auto& m = *impl_;
  ++m.stats.shapes;
  if (!m.Recording() || radius <= 0 || thickness <= 0 || sweepDegrees == 0) return;
  if (sweepDegrees < 0) {
    startDegrees += sweepDegrees;
    sweepDegrees = -sweepDegrees;
  }
  Vertex shape{};
  shape.halfW = shape.halfH = radius;
  shape.radius = radius;
  shape.mode = roundCaps ? kRingRoundCaps : kRing;
  shape.fillAmount = 1;
  shape.arcStart = std::fmod(startDegrees * kDeg2Rad, 2 * kPi);
  if (shape.arcStart < 0) shape.arcStart += 2 * kPi;
  shape.arcSweep = std::min(sweepDegrees, 360.0f) * kDeg2Rad;
  if (sweepDegrees >= 360) shape.arcSweep = 7;
  shape.thickness = std::min(thickness, radius);
  shape.saturation = m.Sat();
  Texture* atlas = FontLibrary::Get().atlas().get();
  m.Quad(atlas, {center.x - radius, center.y - radius, radius * 2, radius * 2}, 1.0f, color, color, Color::Clear(),
         {kWhiteU, kWhiteV, 0, 0}, shape);
}

void Draw2D::DrawLine(Vec2 a, Vec2 b, float thickness, Color color) {
  auto& m = *impl_;
  Vec2 d = b - a;
  float len = d.Length();
  if (len < 1e-4f) {
    DrawCircle(a, thickness * 0.5f, color);
    return;
  }
  // A capsule: a rounded rect along the segment, drawn in a rotated frame.
  Vec2 mid = (a + b) * 0.5f;
  m.transforms.push_back(m.T() * Affine{d.x / len, d.y / len, -d.y / len, d.x / len, mid.x, mid.y});
  DrawRoundedRect({-(len + thickness) * 0.5f, -thickness * 0.5f, len + thickness, thickness}, thickness * 0.5f, color);
  m.transforms.pop_back();
}

void Draw2D::DrawTriangle(Vec2 a, Vec2 b, Vec2 c, Color color) { DrawConvexPolygon({a, b, c}, color); }

void Draw2D::DrawConvexPolygon(std::span<const Vec2> pts, Color color) {
  auto& m = *impl_;
  ++m.stats.shapes;
  if (!m.Recording() || pts.size() < 3) return;
  size_t n = pts.size();
  // Winding, so the fringe goes outwards whichever way the points were listed.
  float area = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vec2& p = pts[i];
    const Vec2& q = pts[(i + 1) % n];
    area += p.x * q.y - q.x * p.y;
  }
  float sign = area >= 0 ? 1.0f : -1.0f;
  // Feathered edges (half a pixel in, half out), as in immediate-mode UIs.
  const Affine& t = m.T();
  float scale = std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
  float feather = 0.5f / std::max(scale, 1e-3f);
  Texture* atlas = FontLibrary::Get().atlas().get();
  m.Begin(atlas, (n - 2) * 3 + n * 6, m.Sat() < 0.999f ? kDesaturate : 0, std::fabs(area) * 0.5f * scale * scale);
  uint32_t base = static_cast<uint32_t>(m.vertices.size());
  for (size_t i = 0; i < n; ++i) {
    Vec2 prev = pts[(i + n - 1) % n], cur = pts[i], next = pts[(i + 1) % n];
    Vec2 e0 = cur - prev, e1 = next - cur;
    auto normal = [&](Vec2 e) {
      float l = std::max(e.Length(), 1e-6f);
      return Vec2{e.y / l * sign, -e.x / l * sign};
    };
    Vec2 nrm = normal(e0) + normal(e1);
    float l2 = nrm.x * nrm.x + nrm.y * nrm.y;
    if (l2 > 1e-6f) nrm = nrm * (2.0f / l2);  // miter
    nrm = nrm * std::min(1.0f, 4.0f / std::max(nrm.Length(), 1e-6f)) ;
    Vertex inner = m.Make({}, cur - nrm * feather, {kWhiteU, kWhiteV}, color, Color::Clear());
    Vertex outer = m.Make({}, cur + nrm * feather, {kWhiteU, kWhiteV}, color.WithAlpha(0), Color::Clear());
    inner.saturation = outer.saturation = m.Sat();
    m.vertices.push_back(inner);
    m.vertices.push_back(outer);
  }
  for (uint32_t i = 1; i + 1 < n; ++i) {
    m.indices.push_back(base);
    m.indices.push_back(base + i * 2);
    m.indices.push_back(base + (i + 1) * 2);
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t j = (i + 1) % n;
    uint32_t a = base + i * 2, b = base + j * 2;
    for (uint32_t k : {a, b, b + 1, a, b + 1, a + 1}) m.indices.push_back(k);
  }
}

// --- images

void Draw2D::DrawImage(const Texture* texture, Rect rect, Color tint, Rect uv, Fill fill, float cornerRadius) {
  auto& m = *impl_;
  ++m.stats.images;
  if (!m.Recording() || rect.w <= 0 || rect.h <= 0) return;
  if (fill.method != FillMethod::None && fill.amount <= 0) return;
  Texture* tex = const_cast<Texture*>(texture);
  if (!tex) {
    tex = FontLibrary::Get().atlas().get();
    uv = {kWhiteU, kWhiteV, 0, 0};
  }
  Vertex shape{};
  shape.halfW = rect.w * 0.5f;
  shape.halfH = rect.h * 0.5f;
  shape.radius = std::clamp(cornerRadius, 0.0f, std::min(shape.halfW, shape.halfH));
  shape.mode = cornerRadius > 0 ? kRoundedRect : kTextured;
  shape.fillAmount = fill.amount;
  shape.fillCode = FillCode(fill);
  shape.arcSweep = 7;
  shape.saturation = m.Sat();
  m.Quad(tex, rect, 0.0f, tint, tint, Color::Clear(), uv, shape);
}

// --- text

float Draw2D::DrawText(std::string_view utf8, Vec2 origin, float pixelSize, Color color, FontStyle style) {
  auto& m = *impl_;
  FontLibrary& fonts = FontLibrary::Get();
  m.placed.clear();
  float advance = fonts.Layout(utf8, pixelSize, style, &m.placed);
  for (const PlacedGlyph& pg : m.placed)
    if (pg.glyph->visible) ++m.stats.glyphs;
  if (!m.Recording() || color.a <= 0) return advance;
  // Unscaled text snaps to whole pixels so the hinted glyphs stay crisp.
  bool snap = m.T().Identity();
  float scale = pixelSize / std::max(1.0f, std::round(pixelSize));
  Texture* atlas = fonts.atlas().get();
  Texture* emojiAtlas = fonts.emojiAtlas().get();
  Vertex shape{};
  shape.mode = kTextured;
  shape.fillAmount = 1;
  shape.arcSweep = 7;
  shape.saturation = m.Sat();
  for (const PlacedGlyph& pg : m.placed) {
    const Glyph& g = *pg.glyph;
    if (!g.visible) continue;
    float x = origin.x + pg.penX * scale, y = origin.y;
    if (snap) {
      x = std::round(x);
      y = std::round(y);
    }
    Rect r{x + g.x0 * scale, y + g.y0 * scale, (g.x1 - g.x0) * scale, (g.y1 - g.y0) * scale};
    Color c = g.color ? Color(1, 1, 1, color.a) : color;
    m.Quad(g.color ? emojiAtlas : atlas, r, 0.0f, c, c, Color::Clear(), {g.u0, g.v0, g.u1 - g.u0, g.v1 - g.v0},
           shape);
  }
  return advance * scale;
}

float Draw2D::MeasureText(std::string_view utf8, float pixelSize, FontStyle style) {
  float scale = pixelSize / std::max(1.0f, std::round(pixelSize));
  return FontLibrary::Get().Layout(utf8, pixelSize, style, nullptr) * scale;
}

FontMetrics Draw2D::Metrics(float pixelSize, FontStyle style) { return FontLibrary::Get().Metrics(pixelSize, style); }

std::vector<TextLine> Draw2D::WrapText(std::string_view text, float pixelSize, float maxWidth, FontStyle style) {
  std::vector<TextLine> lines;
  auto measure = [&](size_t b, size_t e) { return MeasureText(text.substr(b, e - b), pixelSize, style); };
  auto trimEnd = [&](size_t b, size_t e) {
    while (e > b && text[e - 1] == ' ') --e;
    return e;
  };
  auto push = [&](size_t b, size_t e) {
    e = trimEnd(b, e);
    lines.push_back({b, e, measure(b, e)});
  };
  constexpr size_t npos = std::string_view::npos;
  size_t paraStart = 0;
  while (true) {
    size_t paraEnd = std::min(text.find('\n', paraStart), text.size());
    size_t lineStart = paraStart;
    while (true) {
      // The furthest break opportunity (after a space or a hyphen, or the paragraph's end) that fits.
      size_t lastFit = npos;
      size_t i = lineStart;
      while (i < paraEnd) {
        size_t next = i;
        uint32_t cp = DecodeUtf8(text, next);
        next = std::min(next, paraEnd);
        if (cp == ' ' || cp == '-' || next == paraEnd) {
          if (measure(lineStart, trimEnd(lineStart, next)) <= maxWidth) lastFit = next;
          else break;
        }
        i = next;
      }
      if (lineStart >= paraEnd || lastFit == paraEnd) {
        push(lineStart, paraEnd);
        break;
      }
      if (lastFit == npos) {
        // A word wider than the line: break it between characters, at least one per line.
        size_t end = lineStart, k = lineStart;
        while (k < paraEnd) {
          size_t next = k;
          DecodeUtf8(text, next);
          next = std::min(next, paraEnd);
          if (end > lineStart && measure(lineStart, next) > maxWidth) break;
          end = k = next;
        }
        lastFit = end;
      }
      push(lineStart, lastFit);
      lineStart = lastFit;
      while (lineStart < paraEnd && text[lineStart] == ' ') ++lineStart;
      if (lineStart >= paraEnd) break;
    }
    if (paraEnd >= text.size()) break;
    paraStart = paraEnd + 1;
  }
  if (lines.empty()) lines.push_back({0, 0, 0});
  return lines;
}

size_t Draw2D::CaretIndexAt(std::string_view utf8, float pixelSize, float x, FontStyle style) {
  size_t best = 0;
  float bestDist = std::fabs(x);
  size_t i = 0;
  while (i < utf8.size()) {
    DecodeUtf8(utf8, i);
    float w = MeasureText(utf8.substr(0, i), pixelSize, style);
    float dist = std::fabs(x - w);
    if (dist < bestDist) {
      bestDist = dist;
      best = i;
    }
    if (w > x) break;
  }
  return best;
}

// --- GPU

bool Draw2D::Impl::EnsureGpu() {
  if (broken && generation == gl::Generation()) return false;
  if (vao && generation == gl::Generation()) return true;
  auto& g = gl::f;
  generation = gl::Generation();
  broken = false;
  // The kept picture's objects went with the old context.
  keptFbo = keptTexture = keptProgram = 0;
  keptW = keptH = 0;
  keptBroken = keptValid = coverValid = false;
  coverTiles = TileBuffer{};
  std::fill(std::begin(programs), std::end(programs), 0u);
  std::fill(std::begin(failed), std::end(failed), false);
  // The plain program (text and pictures) is built now: a broken shader shows at once.
  if (!Program(0)) {
    broken = true;
    return false;
  }
  g.GenVertexArrays(1, &vao);
  g.GenBuffers(1, &vbo);
  g.GenBuffers(1, &ibo);
  g.BindVertexArray(vao);
  g.BindBuffer(GL_ARRAY_BUFFER, vbo);
  g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  auto attr = [&](int loc, int count, GLenum type, bool norm, size_t offset) {
    g.EnableVertexAttribArray(loc);
    g.VertexAttribPointer(loc, count, type, norm ? GL_TRUE : GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offset));
  };
  attr(0, 2, GL_FLOAT, false, offsetof(Vertex, x));
  attr(1, 2, GL_FLOAT, false, offsetof(Vertex, u));
  attr(2, 4, GL_UNSIGNED_BYTE, true, offsetof(Vertex, color));
  attr(3, 4, GL_UNSIGNED_BYTE, true, offsetof(Vertex, border));
  attr(4, 2, GL_FLOAT, false, offsetof(Vertex, lx));
  attr(5, 4, GL_FLOAT, false, offsetof(Vertex, halfW));
  attr(6, 4, GL_FLOAT, false, offsetof(Vertex, softness));
  attr(7, 4, GL_FLOAT, false, offsetof(Vertex, arcStart));
  g.BindVertexArray(0);
  vboCapacity = iboCapacity = 0;
  return true;
}

unsigned Draw2D::Impl::Program(uint8_t features) {
  if (programs[features] || failed[features]) return programs[features];
  std::string defines;
  if (features & kBox) defines += "#define BOX\n";
  if (features & kRingShape) defines += "#define RING\n";
  if (features & kFillMask) defines += "#define FILL\n";
  if (features & kDesaturate) defines += "#define DESATURATE\n";
  const std::string fragment = defines + kFragmentShader;
  unsigned p = BuildProgram("draw2d", kVertexShader, fragment.c_str());
  failed[features] = p == 0;
  programs[features] = p;
  if (p) {
    uScreen[features] = gl::f.GetUniformLocation(p, "uScreen");
    uTex[features] = gl::f.GetUniformLocation(p, "uTex");
  }
  return p;
}

// Compares this frame's recording with the last one's. Where only some triangles moved or
// changed colour, the places they left and the places they reach are gathered into a few dirty
// areas; a change of the shapes' order, their textures or their clips changes everything.
Draw2D::Impl::Change Draw2D::Impl::Compare() {
  dirtyCount = 0;
  if (screen.x != lastScreen.x || screen.y != lastScreen.y || vertices.size() != lastVertices.size() ||
      indices.size() != lastIndices.size() || batches.size() != lastBatches.size() || revisions != lastRevisions ||
      std::memcmp(indices.data(), lastIndices.data(), indices.size() * sizeof(uint32_t)) != 0)
    return Change::All;
  for (size_t i = 0; i < batches.size(); ++i) {
    const Batch &a = batches[i], &b = lastBatches[i];
    if (a.texture != b.texture || !(a.clip == b.clip) || a.features != b.features || a.firstIndex != b.firstIndex ||
        a.indexCount != b.indexCount)
      return Change::All;
  }
  bool any = false;
  moved.resize(vertices.size());
  for (size_t v = 0; v < vertices.size(); ++v) {
    moved[v] = std::memcmp(&vertices[v], &lastVertices[v], sizeof(Vertex)) != 0;
    any = any || moved[v];
  }
  if (!any) return Change::None;
  for (const Batch& b : batches) {
    const Area clip = ClipArea(b.clip);
    for (size_t i = b.firstIndex; i + 2 < b.firstIndex + b.indexCount; i += 3) {
      const uint32_t* t = &indices[i];
      if (!moved[t[0]] && !moved[t[1]] && !moved[t[2]]) continue;
      const Area a = Extent(vertices, t, 3).Union(Extent(lastVertices, t, 3)).Grown().Meet(clip);
      if (a.Empty()) continue;
      AddDirty(a);
    }
  }
  // Redrawing most of it piecemeal costs more than drawing it all.
  float dirtySize = 0;
  for (int i = 0; i < dirtyCount; ++i) dirtySize += dirty[i].Size();
  return dirtySize > screen.x * screen.y * 0.25f ? Change::All : Change::Some;
}

// Joins a dirty area to one it overlaps, or keeps it apart while there is room; with no room the
// two that grow least together are joined.
void Draw2D::Impl::AddDirty(Area a) {
  for (int i = 0; i < dirtyCount; ++i)
    if (!dirty[i].Meet(a).Empty()) {
      dirty[i] = dirty[i].Union(a);
      return;
    }
  if (dirtyCount < kMaxDirty) {
    dirty[dirtyCount++] = a;
    return;
  }
  int best = 0;
  float growth = 1e30f;
  for (int i = 0; i < dirtyCount; ++i) {
    const float g = dirty[i].Union(a).Size() - dirty[i].Size();
    if (g < growth) growth = g, best = i;
  }
  dirty[best] = dirty[best].Union(a);
}

bool Draw2D::Impl::EnsureKept(int w, int h) {
  if (keptBroken || w <= 0 || h <= 0) return false;
  if (keptFbo && keptW == w && keptH == h) return true;
  auto& g = gl::f;
  if (!keptProgram) {
    keptProgram = BuildProgram("draw2d kept", kScreenTileVertex, kKeptFragment);
    if (!keptProgram) {
      keptBroken = true;
      return false;
    }
    g.UseProgram(keptProgram);
    g.Uniform1i(g.GetUniformLocation(keptProgram, "uKept"), 1);
    g.GenFramebuffers(1, &keptFbo);
    g.GenTextures(1, &keptTexture);
    coverTiles.Make();
  }
  g.ActiveTexture(GL_TEXTURE1);
  g.BindTexture(GL_TEXTURE_2D, keptTexture);
  g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  g.BindTexture(GL_TEXTURE_2D, 0);
  g.ActiveTexture(GL_TEXTURE0);
  GLint previous = 0;
  g.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  g.BindFramebuffer(GL_FRAMEBUFFER, keptFbo);
  g.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, keptTexture, 0);
  const bool complete = g.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  g.BindFramebuffer(GL_FRAMEBUFFER, static_cast<unsigned>(previous));
  if (!complete) {
    Log::Error("Draw2D: the overlay's kept picture ", w, "x", h, " is not complete; it is drawn every frame");
    keptBroken = true;
    return false;
  }
  keptW = w, keptH = h;
  keptValid = false;
  return true;
}

int Draw2D::Impl::DrawBatches(const Area* only) {
  auto& g = gl::f;
  g.BindVertexArray(vao);
  Texture* bound = nullptr;
  bool scissor = false;
  int current = -1, draws = 0;
  for (size_t i = 0; i < batches.size(); ++i) {
    const Batch& b = batches[i];
    if (b.indexCount == 0) continue;
    if (b.clip.on && (b.clip.w <= 0 || b.clip.h <= 0)) continue;
    Area cut = ClipArea(b.clip);
    if (only) {
      cut = cut.Meet(*only);
      if (cut.Meet(bounds[i]).Empty()) continue;
    }
    // Rings, fills and grey are rare and small: they share one program with everything, so
    // at most three are built (each costs llvmpipe its compiled code in memory).
    const uint8_t set = (b.features & ~kBox) ? kFeatureSets - 1 : b.features;
    if (set != current) {
      unsigned p = Program(set);
      if (!p) continue;  // logged when it failed to build
      g.UseProgram(p);
      // Uniforms live in each program: set them whenever a program comes into use.
      g.Uniform2f(uScreen[set], screen.x, screen.y);
      g.Uniform1i(uTex[set], 0);
      current = set;
    }
    if (b.texture != bound) {
      b.texture->GlId();
      bound = b.texture;
    }
    if (b.clip.on || only) {
      if (!scissor) g.Enable(GL_SCISSOR_TEST);
      scissor = true;
      const int x0 = static_cast<int>(cut.x0), y0 = static_cast<int>(cut.y0);
      g.Scissor(x0, y0, std::max(0, static_cast<int>(cut.x1) - x0), std::max(0, static_cast<int>(cut.y1) - y0));
    } else if (scissor) {
      g.Disable(GL_SCISSOR_TEST);
      scissor = false;
    }
    g.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(b.firstIndex * sizeof(uint32_t)));
    ++draws;
  }
  if (scissor) g.Disable(GL_SCISSOR_TEST);
  g.BindVertexArray(0);
  return draws;
}

// Brings the kept picture up to this frame's recording where the frame drew its changes straight
// onto the screen. Done once the frame is complete: drawing into another target between the 3D
// and the HUD would make llvmpipe hand over the frame so far and load it back after.
// Called with Flush's blending set.
int Draw2D::Impl::Refresh(const Area* areas, int count) {
  auto& g = gl::f;
  GLint screenFbo = 0;
  g.GetIntegerv(GL_FRAMEBUFFER_BINDING, &screenFbo);
  g.BindFramebuffer(GL_FRAMEBUFFER, keptFbo);
  g.Enable(GL_SCISSOR_TEST);
  g.ClearColor(0, 0, 0, 0);
  for (int i = 0; i < count; ++i) {
    const Area& r = areas[i];
    g.Scissor(static_cast<int>(r.x0), static_cast<int>(r.y0), static_cast<int>(r.x1 - r.x0), static_cast<int>(r.y1 - r.y0));
    g.Clear(GL_COLOR_BUFFER_BIT);
  }
  g.Disable(GL_SCISSOR_TEST);
  int draws = 0;
  for (int i = 0; i < count; ++i) draws += DrawBatches(&areas[i]);
  g.BindFramebuffer(GL_FRAMEBUFFER, static_cast<unsigned>(screenFbo));
  keptValid = true;
  return draws;
}

// A HUD mostly stands still: its buttons, panels and texts are the same from one frame to the
// next, while llvmpipe pays for every one of their pixels again (over a room, more than the
// screen's area). Once the overlay has changed little for a frame, it is also drawn into a kept
// picture, and from then on the picture is laid over the frame wherever the overlay draws at
// all, with only the screen tiles that changed drawn shape by shape (and into the picture). The
// picture holds colour premultiplied by coverage, which laid over the frame gives what drawing
// each shape over it gives, up to a level of rounding.
void Draw2D::Impl::Flush() {
  if (indices.empty() || !gl::Available() || !EnsureGpu()) {
    stats.batches = 0;
    vertices.clear();
    indices.clear();
    batches.clear();
    lastVertices.clear();
    lastIndices.clear();
    lastBatches.clear();
    keptValid = false;
    return;
  }
  auto& g = gl::f;
  g.BindVertexArray(vao);
  g.BindBuffer(GL_ARRAY_BUFFER, vbo);
  g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  size_t vbytes = vertices.size() * sizeof(Vertex), ibytes = indices.size() * sizeof(uint32_t);
  if (vbytes > vboCapacity) {
    vboCapacity = vbytes * 2;
    g.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboCapacity), nullptr, GL_STREAM_DRAW);
  }
  if (ibytes > iboCapacity) {
    iboCapacity = ibytes * 2;
    g.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(iboCapacity), nullptr, GL_STREAM_DRAW);
  }
  g.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vbytes), vertices.data());
  g.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), indices.data());
  g.Disable(GL_DEPTH_TEST);
  g.Disable(GL_CULL_FACE);
  g.DepthMask(GL_FALSE);
  g.Enable(GL_BLEND);
  g.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  g.ActiveTexture(GL_TEXTURE0);

  revisions.resize(batches.size());
  bounds.resize(batches.size());
  for (size_t i = 0; i < batches.size(); ++i) {
    const Batch& b = batches[i];
    revisions[i] = b.texture->revision();
    bounds[i] = Extent(vertices, indices.data() + b.firstIndex, b.indexCount).Grown().Meet(ClipArea(b.clip));
  }
  const Change change = Compare();
  const int sw = static_cast<int>(screen.x), sh = static_cast<int>(screen.y);
  const bool keep = keepPicture && change != Change::All && EnsureKept(sw, sh);
  int draws = 0;
  if (keep && keptValid) {
    // The changed areas in whole tiles, joined where they meet, so no pixel is drawn twice.
    for (int i = 0; i < dirtyCount; ++i) {
      Area& d = dirty[i];
      const float t = static_cast<float>(kScreenTile);
      d = Area{std::floor(d.x0 / t) * t, std::floor(d.y0 / t) * t, std::ceil(d.x1 / t) * t, std::ceil(d.y1 / t) * t}
              .Meet({0, 0, screen.x, screen.y});
    }
    for (bool joined = true; joined;) {
      joined = false;
      for (int i = 0; i < dirtyCount && !joined; ++i)
        for (int j = i + 1; j < dirtyCount && !joined; ++j)
          if (!dirty[i].Meet(dirty[j]).Empty()) {
            dirty[i] = dirty[i].Union(dirty[j]);
            dirty[j] = dirty[--dirtyCount];
            joined = true;
          }
    }
    if (change != Change::None || !coverValid) {
      covered.Reset(sw, sh, false);
      // Triangle by triangle: a batch's box may span the screen.
      for (const Batch& b : batches) {
        const Area clip = ClipArea(b.clip);
        for (size_t k = b.firstIndex; k + 2 < b.firstIndex + b.indexCount; k += 3) {
          const Area a = Extent(vertices, &indices[k], 3).Meet(clip);
          if (a.Empty()) continue;
          const float r[4] = {a.x0, a.y0, a.x1, a.y1};
          covered.Mark(r, 1);
        }
      }
      coverValid = true;
    }
    // The picture where nothing changed, the shapes themselves where something did.
    shown = covered;
    for (int i = 0; i < dirtyCount; ++i) {
      const float r[4] = {dirty[i].x0 + 1, dirty[i].y0 + 1, dirty[i].x1 - 1, dirty[i].y1 - 1};
      shown.Any(r, 0, [&](size_t t) { return (shown.flag[t] = 0), false; });
    }
    coverQuads.clear();
    shown.Runs(1, coverQuads);
    coverTiles.Fill(coverQuads);
    g.UseProgram(keptProgram);
    g.ActiveTexture(GL_TEXTURE1);
    g.BindTexture(GL_TEXTURE_2D, keptTexture);
    g.ActiveTexture(GL_TEXTURE0);
    g.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    draws += coverTiles.Draw(0, coverQuads.size());
    g.ActiveTexture(GL_TEXTURE1);
    g.BindTexture(GL_TEXTURE_2D, 0);
    g.ActiveTexture(GL_TEXTURE0);
    g.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (int i = 0; i < dirtyCount; ++i) draws += DrawBatches(&dirty[i]);
    draws += Refresh(dirty, dirtyCount);
    stats.keptPicture = 1;
  } else {
    draws = DrawBatches(nullptr);
    keptValid = false;
    coverValid = false;
    if (keep) {
      const Area whole{0, 0, screen.x, screen.y};  // used from the next frame on
      draws += Refresh(&whole, 1);
    }
  }
  g.Disable(GL_BLEND);
  g.BindVertexArray(0);
  g.DepthMask(GL_TRUE);
  stats.batches = draws;
  lastVertices.swap(vertices);
  lastIndices.swap(indices);
  lastBatches.swap(batches);
  lastRevisions.swap(revisions);
  lastScreen = screen;
  vertices.clear();
  indices.clear();
  batches.clear();
}

void Draw2D::Flush() { impl_->Flush(); }

}  // namespace pk
