#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/stable_sort.h"
#include "engine/core/world.h"
#include "engine/render/font.h"
#include "engine/render/gl.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/shader.h"
#include "engine/render/screen_tiles.h"
#include "engine/render/soft_occluder.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/text_mesh.h"

namespace pk {

namespace {

const char* kSurfaceVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uNormalMat;
uniform mat4 uViewProj;
uniform vec4 uTexST;    // offset xy, scale zw
out vec3 vWorld;
out vec3 vLocal;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vLocal = aPos;
  vNormal = mat3(uNormalMat) * aNormal;
  vec2 uv = aUv * uTexST.zw + uTexST.xy;
  vUv = vec2(uv.x, 1.0 - uv.y);
  vColor = aColor;
  gl_Position = uViewProj * w;
}
)";

// The kept picture of the still parts, colour and depth, copied into the frame: each pixel fetched
// as it is (no filtering), the depth written as it was.
const char* kStillFragment = R"(
uniform sampler2D uColour;
uniform highp sampler2D uDepth;
out vec4 fragColor;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  fragColor = texelFetch(uColour, p, 0);
  gl_FragDepth = texelFetch(uDepth, p, 0).r;
}
)";

const char* kSurfaceFragment = R"(
in vec3 vWorld;
in vec3 vLocal;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform vec4 uColor;
uniform vec3 uShade;
uniform vec4 uRim;
uniform float uRimPower;
uniform vec3 uLightDir;  // towards the light
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform float uAdjust;
uniform float uAlphaMul;
uniform vec3 uEmission;
uniform float uOpaque;   // 1 in the opaque pass: the frame's alpha stays 1 (see RenderFrame)
#ifdef FUR
uniform float uFur;      // how plush, up to 1
uniform vec4 uOccluders[4];  // world centre, radius: the big soft parts that shade their neighbours
uniform int uOccluderCount;
#else
const float uFur = 0.0;  // a hard toy: the fur terms fold away
#endif
out vec4 fragColor;
#ifdef FUR
float Hash(vec3 p) {
  p = fract(p * 0.3183099 + 0.1);
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
float Noise(vec3 p) {
  vec3 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(mix(Hash(i), Hash(i + vec3(1, 0, 0)), f.x), mix(Hash(i + vec3(0, 1, 0)), Hash(i + vec3(1, 1, 0)), f.x), f.y),
             mix(mix(Hash(i + vec3(0, 0, 1)), Hash(i + vec3(1, 0, 1)), f.x), mix(Hash(i + vec3(0, 1, 1)), Hash(i + vec3(1, 1, 1)), f.x), f.y),
             f.z);
}
// Soft shadowing from nearby spheres (the body under the head, the belly beside the arms).
float Occlusion(vec3 p, vec3 n) {
  float open = 1.0;
  for (int i = 0; i < 4; ++i) {
    if (i >= uOccluderCount) break;
    vec3 d = uOccluders[i].xyz - p;
    float l = length(d);
    float r = uOccluders[i].w;
    float facing = clamp(dot(n, d / max(l, 1e-4)), 0.0, 1.0);
    open *= 1.0 - facing * clamp(r * r / max(l * l, 1e-4), 0.0, 1.0) * 0.55;
  }
  return open;
}
#endif
void main() {
  vec4 base = texture(uTex, vUv) * uColor * vColor;
#if defined(SPRITE)
  float pulse = 1.0 + uAdjust * 2.5;
  base.rgb *= pulse;
  base.a *= clamp(uAlphaMul * pulse, 0.0, 1.0);
  if (base.a < 0.004) discard;
  fragColor = base;
#elif defined(UNLIT)
  fragColor = vec4(base.rgb + uEmission, max(base.a, uOpaque));
#else
  vec3 L = normalize(uLightDir);
  vec3 V = normalize(uCamPos - vWorld);
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 col;
#ifdef LOW
  // Cheap but round: the interpolated normal, a light that wraps a little past the terminator.
  float ndl = max((dot(n, L) + 0.25) * 0.8, 0.0);
  col = base.rgb * (uAmbient + uLightColor * ndl * 0.75);
#else
  {
    float ndl = dot(n, L);
    float open = 1.0;
#ifdef FUR
    {
      // Fur: fine fibres in the part's own space (they stay on him when he moves), a little
      // deeper between the tufts.
      vec3 q = vLocal * 100.0;
      float fibre = Noise(q) * 0.55 + Noise(vec3(q.y + q.z, q.z - q.x, q.x + q.y) * 0.9) * 0.45;
      base.rgb *= 1.0 + (fibre - 0.5) * 0.24 * uFur;
      open = mix(1.0, Occlusion(vWorld, n), uFur);
      // Plush scatters light: it wraps round the terminator and is never harshly banded.
      ndl = mix(ndl, (ndl + 0.5) / 1.5, uFur);
    }
#endif
    float soft = 0.12 + 0.3 * uFur;
    float lit = smoothstep(-0.05, -0.05 + soft, ndl);
    float top = smoothstep(0.55, 0.62 + 0.25 * uFur, ndl);
    vec3 shaded = mix(base.rgb * uShade, base.rgb, lit) * uLightColor + base.rgb * top * (0.12 - 0.06 * uFur);
    // Warm light bleeding through at the terminator, as in felt and fleece.
    shaded += base.rgb * vec3(0.3, 0.12, 0.03) * (lit * (1.0 - lit) * 4.0) * 0.35 * uFur;
    float facing = max(dot(n, V), 0.0);
    float rim = pow(1.0 - facing, mix(uRimPower, 2.6, uFur)) * (0.35 + 0.65 * lit) * (1.0 + 0.3 * uFur);
    vec3 H = normalize(L + V);
    float spec = smoothstep(0.982, 0.994, max(dot(n, H), 0.0)) * 0.1 * lit * (1.0 - uFur);
    col = (shaded + base.rgb * uAmbient * 0.25) * open + uRim.rgb * uRim.a * rim + vec3(spec);
  }
#endif
  fragColor = vec4(col + uEmission, max(base.a, uOpaque));
#endif
}
)";

// The surface program comes in variants, one per kind of material, each compiled with only its
// own path: llvmpipe runs both sides of a branch for every pixel, so one program with the fur,
// the high and the low lighting behind uniforms paid for all of them everywhere.
enum SurfaceVariant { kToonLow, kToonHigh, kToonFur, kUnlit, kSprite, kSurfaceVariants };
const char* const kSurfaceDefines[kSurfaceVariants] = {"#define LOW\n", "", "#define FUR\n", "#define UNLIT\n",
                                                       "#define SPRITE\n"};
const char* const kSurfaceNames[kSurfaceVariants] = {"surface (low)", "surface (high)", "surface (fur)",
                                                     "surface (unlit)", "surface (sprite)"};

// The outline is drawn in screen space: the outlined parts are drawn once more into a small
// offscreen target (their depth, and per pixel the outline's colour and width in pixels), then one
// pass over the rectangle they cover paints the outline wherever a nearer outlined surface lies
// within its width. Unlike inverted hulls it cannot break up along flat or stretched parts, and it
// shades only the pixels near the silhouettes instead of every hull triangle.
const char* kOutlineVertex = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform float uWidth;   // world units
uniform float uPxPerUnit;  // pixels per world unit at view depth 1
out float vWidthPx;
void main() {
  gl_Position = uViewProj * (uModel * vec4(aPos, 1.0));
  vWidthPx = uWidth * uPxPerUnit / max(gl_Position.w, 1e-4);
}
)";

const char* kOutlineFragment = R"(
in float vWidthPx;
uniform vec3 uOutline;
uniform float uPart;     // which part, 1..255 (0: nothing outlined here)
uniform vec2 uDepthRange;  // view depths mapped to 0..1 in 16 bits
uniform float uMaxPx;
layout(location = 0) out vec4 outPart;
layout(location = 1) out vec4 outColour;
void main() {
  // View depth (1/w for perspective; the depth for orthographic, given as w = 1 and z kept).
  float z = uDepthRange.y > 0.0 ? 1.0 / gl_FragCoord.w : gl_FragCoord.z;
  float zn = clamp((z - uDepthRange.x) / abs(uDepthRange.y), 0.0, 1.0) * 65535.0;
  float hi = floor(zn / 256.0);
  outPart = vec4(uPart, clamp(min(vWidthPx, uMaxPx) * 16.0, 0.0, 255.0), hi, zn - hi * 256.0) / 255.0;
  outColour = vec4(uOutline, 1.0);
}
)";

// The offsets inside the widest line, nearest first, two to a vec4 (uniforms, not a constant
// array: llvmpipe would build a constant array afresh for every pixel).
const char* kEdgeFragment = R"(
uniform vec4 uOffsets[kOffsetSlots];
uniform int uOffsetCount;
uniform vec2 uProbes[12];  // eight on the line's circle, four beside the pixel
uniform mediump sampler2D uPart;    // part id, width in pixels / 16, 16-bit view depth
uniform mediump sampler2D uColour;  // line colour, depth-buffer depth
uniform float uReach;   // widest line + half a pixel
uniform vec2 uDepthRange;
uniform float uPxPerUnit;
uniform vec2 uClip;     // near, far: back to the depth buffer's depth
out vec4 fragColor;
float BufferDepth(float z) {
  float n = uClip.x, f = uClip.y;
  return uDepthRange.y > 0.0 ? 0.5 + 0.5 * ((f + n) / (f - n) - 2.0 * f * n / ((f - n) * z)) : z;
}
struct Texel { float part, widthPx, z; };
Texel Read(ivec2 q) {
  vec4 t = texelFetch(uPart, q, 0) * 255.0;
  return Texel(t.r, t.g / 16.0, (t.b * 256.0 + t.a) / 65535.0 * abs(uDepthRange.y) + uDepthRange.x);
}
// True when another part lies at q in front of the one seen at p by more than its outline width,
// so q's outline is painted over p (the silhouette against the room, or a paw over the belly). A
// part never outlines itself: its own surface curving away at the silhouette is no edge.
bool Nearer(Texel q, Texel p) {
  if (q.part < 0.5 || abs(q.part - p.part) < 0.5) return false;
  float widthWorld = q.widthPx / uPxPerUnit * (uDepthRange.y > 0.0 ? q.z : 1.0);
  return p.z - q.z > widthWorld;
}
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec2 hi = textureSize(uPart, 0) - 1;
  Texel here = Read(p);
  if (here.part < 0.5) here.z = 1e30;  // the room behind: farther than anything outlined
  // Eight probes on a circle: a silhouette closer than the line's width covers at least one of
  // them; four beside the pixel catch slivers (a sole seen edge-on) the circle steps over. Most
  // pixels leave here after thirteen reads.
  bool near = false;
  for (int i = 0; i < 12 && !near; ++i) near = Nearer(Read(clamp(p + ivec2(uProbes[i]), ivec2(0), hi)), here);
  if (!near) discard;
  // The nearest outlining pixel decides: offsets come nearest first, so the first hit is it.
  for (int i = 0; i < uOffsetCount; ++i) {
    vec4 pair = uOffsets[i / 2];
    vec2 o = (i & 1) == 0 ? pair.xy : pair.zw;
    float dist = length(o);
    if (dist > uReach) break;
    ivec2 q = clamp(p + ivec2(o), ivec2(0), hi);
    Texel t = Read(q);
    if (!Nearer(t, here)) continue;
    // Coverage from the distance to that pixel's centre: a soft, anti-aliased edge.
    float cover = clamp(t.widthPx - dist + 0.5, 0.0, 1.0);
    if (cover <= 0.0) discard;
    fragColor = vec4(texelFetch(uColour, q, 0).rgb, cover);
    gl_FragDepth = BufferDepth(t.z);
    return;
  }
  discard;
}
)";

// The widest line drawn, in pixels: a part close to the camera keeps a line, not a band.
constexpr float kMaxOutlinePx = 10;  // 173 vec4 of offsets: inside GL ES 3.0's 224
// How far from a part, in pixels, the edge pass may read or paint on its account.
constexpr float kLineReach = kMaxOutlinePx + 1;

// The disc of pixel offsets within the widest line, nearest first (x, y pairs).
std::vector<float> EdgeOffsets() {
  struct O {
    int x, y;
  };
  std::vector<O> offsets;
  int r = static_cast<int>(std::ceil(kMaxOutlinePx + 0.5f));
  for (int y = -r; y <= r; ++y)
    for (int x = -r; x <= r; ++x)
      if (x * x + y * y <= (kMaxOutlinePx + 0.5f) * (kMaxOutlinePx + 0.5f)) offsets.push_back({x, y});
  std::stable_sort(offsets.begin(), offsets.end(),
                   [](O a, O b) { return a.x * a.x + a.y * a.y < b.x * b.x + b.y * b.y; });
  std::vector<float> flat;
  for (O o : offsets) flat.insert(flat.end(), {float(o.x), float(o.y)});
  if (offsets.size() % 2) flat.insert(flat.end(), {0, 0});
  return flat;
}

std::string EdgeSource() {
  return "#define kOffsetSlots " + std::to_string(EdgeOffsets().size() / 4) + "\n" + kEdgeFragment;
}

struct SurfaceUniforms {
  int model, normalMat, viewProj, texST, tex, color, shade, rim, rimPower, lightDir, lightColor,
      ambient, camPos, adjust, alphaMul, emission, fur, occluders, occluderCount, opaque;
};

// The surface program's material uniforms as last sent. Toon materials mostly differ only in
// colour, and every glUniform call costs Mesa a validation and a state flush, so unchanged values
// are not sent again.
struct MaterialUniformShadow {
  enum Slot { kColor, kShade, kRim, kRimPower, kAdjust, kAlphaMul, kEmission, kFur, kTexST, kSlots };
  float value[kSlots][4] = {};
  bool sent[kSlots] = {};
  void Forget() { std::fill(std::begin(sent), std::end(sent), false); }
  // True (and remembered) when the slot must be sent.
  bool Changed(Slot slot, float a, float b = 0, float c = 0, float d = 0) {
    float* v = value[slot];
    if (sent[slot] && v[0] == a && v[1] == b && v[2] == c && v[3] == d) return false;
    v[0] = a, v[1] = b, v[2] = c, v[3] = d;
    sent[slot] = true;
    return true;
  }
};

struct Transparent {
  float distance;
  int order;
  int kind;  // 0 mesh part, 1 sprite, 2 text
  Component* c;
  size_t part;
};

struct QuadVertex {
  float p[3], n[3], uv[2];
  uint8_t c[4];
};

uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// Inverse transpose of the upper 3x3, in a Mat4, for normals under non-uniform scale.
Mat4 NormalMatrix(const Mat4& model) {
  Mat4 inv = model.Inverse();
  Mat4 n;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) n.at(r, c) = inv.at(c, r);
  return n;
}

// The largest stretch of the model matrix along any of its axes: what a radius grows by.
float MaxAxisScale(const Mat4& model) {
  float scale = 0;
  for (int c = 0; c < 3; ++c)
    scale = std::max(scale, Vec3{model.at(0, c), model.at(1, c), model.at(2, c)}.Length());
  return scale;
}

// How many pixels the mesh's bounding sphere spans in radius (huge when it reaches the eye).
// `scale` is MaxAxisScale(model).
float ScreenRadius(const Mesh& mesh, const Mat4& model, float scale, Vec3 camPos, Vec3 camFwd, bool orthographic,
                   float pxPerUnit) {
  const float radius = mesh.lodRadius() * scale;
  if (orthographic) return radius * pxPerUnit;
  const float depth = Dot(model.TransformPoint(mesh.lodCenter()) - camPos, camFwd);
  if (depth <= radius) return 1e9f;
  return radius * pxPerUnit / (depth - radius);
}

// Folds a value into a running 64-bit signature (splitmix64's finaliser).
uint64_t Fold(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}
uint64_t Fold(uint64_t h, const void* p) { return Fold(h, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))); }
uint64_t Fold(uint64_t h, const float* f, int n) {
  for (int i = 0; i < n; ++i) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f[i], 4);
    h = Fold(h, bits);
  }
  return h;
}

// A w x h texture for an offscreen target, on the texture unit that is active: one level, each
// texel fetched as it is.
void TargetTexture(unsigned tex, int w, int h, GLint internal, GLenum format, GLenum type) {
  auto& g = gl::f;
  g.BindTexture(GL_TEXTURE_2D, tex);
  g.TexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, nullptr);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Attaches the colour textures (drawn to in their order) and the depth texture to `fbo`, leaving
// the framebuffer that was bound bound; false when the target is not complete.
bool AttachTarget(unsigned fbo, std::initializer_list<unsigned> colours, unsigned depth) {
  auto& g = gl::f;
  GLint previous = 0;
  g.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  g.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  GLenum buffers[4] = {};
  GLsizei n = 0;
  for (unsigned tex : colours) {
    buffers[n] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(n);
    g.FramebufferTexture2D(GL_FRAMEBUFFER, buffers[n], GL_TEXTURE_2D, tex, 0);
    ++n;
  }
  g.DrawBuffers(n, buffers);
  g.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
  const bool ok = g.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  g.BindFramebuffer(GL_FRAMEBUFFER, static_cast<unsigned>(previous));
  return ok;
}

// The screen rectangle (pixels: x0 y0 x1 y1) of a mesh's bounding box under `mvp`, and the box's
// nearest and farthest view depths; false when a corner is behind the eye, so the projection is
// unbounded.
bool ScreenRect(const Mesh& mesh, const Mat4& mvp, int sw, int sh, float rect[4], float& zNear, float& zFar) {
  Vec3 mn, mx;
  mesh.BoundingBox(mn, mx);
  rect[0] = rect[1] = 1e9f;
  rect[2] = rect[3] = -1e9f;
  zNear = 1e30f;
  zFar = 0;
  const float* m = mvp.m;
  for (int k = 0; k < 8; ++k) {
    const Vec3 c{k & 1 ? mx.x : mn.x, k & 2 ? mx.y : mn.y, k & 4 ? mx.z : mn.z};
    const float cx = m[0] * c.x + m[4] * c.y + m[8] * c.z + m[12];
    const float cy = m[1] * c.x + m[5] * c.y + m[9] * c.z + m[13];
    const float cw = m[3] * c.x + m[7] * c.y + m[11] * c.z + m[15];
    if (cw < 1e-3f) return false;
    zNear = std::min(zNear, cw), zFar = std::max(zFar, cw);
    const float px = (cx / cw * 0.5f + 0.5f) * sw, py = (cy / cw * 0.5f + 0.5f) * sh;
    rect[0] = std::min(rect[0], px), rect[2] = std::max(rect[2], px);
    rect[1] = std::min(rect[1], py), rect[3] = std::max(rect[3], py);
  }
  return true;
}

// Binds each (unit, texture) pair, leaving unit 0 active for the materials.
void BindTextures(std::initializer_list<std::pair<int, unsigned>> units) {
  auto& g = gl::f;
  for (auto [unit, tex] : units) {
    g.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    g.BindTexture(GL_TEXTURE_2D, tex);
  }
  g.ActiveTexture(GL_TEXTURE0);
}

// The six planes of a camera's view (left, right, bottom, top, near, far), facing inwards and of
// unit normal, from its view-projection matrix.
struct Frustum {
  float plane[6][4];
  explicit Frustum(const Mat4& vp) {
    const float* m = vp.m;
    for (int i = 0; i < 6; ++i) {
      const int axis = i / 2;
      const float sign = i % 2 ? -1.0f : 1.0f;
      float* p = plane[i];
      for (int c = 0; c < 4; ++c) p[c] = m[c * 4 + 3] + sign * m[c * 4 + axis];
      const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      if (len > 0)
        for (int c = 0; c < 4; ++c) p[c] /= len;
    }
  }
  // False only when the sphere lies wholly outside one of the planes.
  bool Touches(Vec3 c, float r) const {
    for (const auto& p : plane)
      if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -r) return false;
    return true;
  }
};

float Determinant3(const Mat4& m) {
  return m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
         m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
         m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
}

}  // namespace

struct Renderer::Gpu {
  uint64_t generation = 0;
  unsigned surface[kSurfaceVariants] = {}, outline = 0, edge = 0;
  SurfaceUniforms surfaceUniforms[kSurfaceVariants]{};
  MaterialUniformShadow surfaceShadow[kSurfaceVariants];
  int variant = -1;  // the surface program in use; -1 after another program ran
  // What every variant shares while a camera draws. A variant gets it when it is first used for
  // that camera (a quality's scene uses two or three of the five), and the opaque flag when it
  // changes between the passes.
  struct CameraUniforms {
    Mat4 viewProj;
    Vec3 lightDir, camPos;
    Color lightColor, ambient;
    float occluders[16] = {};
    int occluderCount = 0;
    float opaque = 1;
  } camera;
  uint32_t cameraStamp = 0;  // one more for each camera drawn
  uint32_t variantStamp[kSurfaceVariants] = {};
  float variantOpaque[kSurfaceVariants] = {};
  // Switches to a surface variant (when it is not the one in use), brings its camera uniforms up
  // to date and gives its uniforms.
  const SurfaceUniforms& Use(int v) {
    auto& g = gl::f;
    if (v != variant) {
      g.UseProgram(surface[v]);
      variant = v;
    }
    const SurfaceUniforms& u = surfaceUniforms[v];
    if (variantStamp[v] != cameraStamp) {
      variantStamp[v] = cameraStamp;
      surfaceShadow[v].Forget();  // a new frame or camera: send every material uniform once
      const CameraUniforms& c = camera;
      g.UniformMatrix4fv(u.viewProj, 1, GL_FALSE, c.viewProj.m);
      g.Uniform3f(u.lightDir, c.lightDir.x, c.lightDir.y, c.lightDir.z);
      g.Uniform3f(u.lightColor, c.lightColor.r, c.lightColor.g, c.lightColor.b);
      g.Uniform3f(u.ambient, c.ambient.r, c.ambient.g, c.ambient.b);
      g.Uniform3f(u.camPos, c.camPos.x, c.camPos.y, c.camPos.z);
      g.Uniform1i(u.tex, 0);
      g.Uniform4fv(u.occluders, 4, c.occluders);
      g.Uniform1i(u.occluderCount, c.occluderCount);
      variantOpaque[v] = -1;
    }
    if (variantOpaque[v] != camera.opaque) {
      variantOpaque[v] = camera.opaque;
      g.Uniform1f(u.opaque, camera.opaque);
    }
    return u;
  }
  int oModel = -1, oViewProj = -1, oWidth = -1, oColor = -1, oPxPerUnit = -1;
  int oPart = -1, oDepthRange = -1, oMaxPx = -1, ePart = -1, eColour = -1, eReach = -1, eProbes = -1,
      eDepthRange = -1, ePxPerUnit = -1, eClip = -1;
  // The outline's offscreen target, the size of the screen.
  unsigned outlineFbo = 0, outlinePart = 0, outlineColour = 0, outlineDepth = 0;
  int outlineW = 0, outlineH = 0;
  bool outlineBroken = false;
  // The kept picture of the still parts (Renderer::keepStillParts), the size of the screen, and
  // what it shows: the camera, the light and every still part as it was drawn.
  unsigned stillFbo = 0, stillColour = 0, stillDepth = 0, stillProgram = 0;
  int stillW = 0, stillH = 0;
  bool stillBroken = false, stillValid = false;
  uint64_t stillScene = 0;
  // The same picture with the still parts' outlines painted in (linedFbo: with the picture's depth,
  // for the edge pass; copyFbo: colour only, for copying the picture in first). Painted the first
  // frame the picture is used, and from then on taken wherever nothing that moves comes near.
  unsigned stillLined = 0, linedFbo = 0, copyFbo = 0;
  bool linedBroken = false, linedValid = false;
  TileGrid live;  // this frame's tiles near what moves: the picture without its outlines, lines drawn
  std::vector<float> stillQuads, bakeQuads;
  bool singleCamera = false;  // the picture serves a frame drawn by one camera
  unsigned quadVao = 0, quadVbo = 0, quadIbo = 0;
  size_t quadVboCap = 0, quadIboCap = 0;
  std::vector<QuadVertex> quadVerts;
  std::vector<uint32_t> quadIdx;
  std::vector<PlacedGlyph> placed;
  // Kept between frames so a steady frame allocates nothing.
  struct Opaque {
    float distance;
    uint32_t item;  // index into items
    const Material* material;
    SubMesh sub;
  };
  struct Item {
    MeshRenderer* renderer;
    Mat4 model, normalMat;
    bool mirrored;
    bool still = false;  // unchanged for kStillFrames frames: drawn into the kept picture
  };
  struct Outlined {
    uint32_t opaque;  // index into opaque
    float width;      // world units, the pulse included
    Color color;
    bool still;       // one of the kept picture's parts
    bool bounded;     // rect holds its screen rectangle (no corner behind the eye)
    float rect[4];    // x0 y0 x1 y1 in pixels
  };
  std::vector<Outlined> outlined;
  TileGrid tiles;                // screen tiles the edge pass shades
  std::vector<float> tileQuads;  // their runs, two triangles each, in clip space
  TileBuffer edgeTiles, bakeTiles, stillTiles;
  std::vector<Camera*> cameras;
  std::vector<MeshRenderer*> meshes;
  std::vector<SpriteRenderer*> sprites;
  std::vector<TextMesh*> texts;
  std::vector<SoftOccluder*> occluders;
  std::vector<Item> items;
  std::vector<Opaque> opaque;
  std::vector<Transparent> transparent;
  std::vector<std::pair<size_t, size_t>> lines;
  std::vector<float> widths;
  // What the surface program was last given, so a run of draws with one material sets it once.
  const Material* lastMaterial = nullptr;
  uint32_t lastRevision = 0;
  bool lastSprite = false;

  ~Gpu() {
    if (!gl::Available() || generation != gl::Generation()) return;
    auto& g = gl::f;
    for (unsigned p : surface)
      if (p) g.DeleteProgram(p);
    if (outline) g.DeleteProgram(outline);
    if (edge) g.DeleteProgram(edge);
    if (outlineFbo) g.DeleteFramebuffers(1, &outlineFbo);
    if (outlinePart) g.DeleteTextures(1, &outlinePart);
    if (outlineColour) g.DeleteTextures(1, &outlineColour);
    if (outlineDepth) g.DeleteTextures(1, &outlineDepth);
    edgeTiles.Delete();
    bakeTiles.Delete();
    stillTiles.Delete();
    if (stillFbo) g.DeleteFramebuffers(1, &stillFbo);
    if (stillColour) g.DeleteTextures(1, &stillColour);
    if (stillDepth) g.DeleteTextures(1, &stillDepth);
    if (stillProgram) g.DeleteProgram(stillProgram);
    if (stillLined) g.DeleteTextures(1, &stillLined);
    if (linedFbo) g.DeleteFramebuffers(1, &linedFbo);
    if (copyFbo) g.DeleteFramebuffers(1, &copyFbo);
    if (quadVao) g.DeleteVertexArrays(1, &quadVao);
    if (quadVbo) g.DeleteBuffers(1, &quadVbo);
    if (quadIbo) g.DeleteBuffers(1, &quadIbo);
  }
};

Renderer::Renderer(World& world) : world_(world), draw2d_(std::make_unique<Draw2D>()) {
  keepStillParts = world.settings().GetBool("render.keepStillParts", true);
  draw2d_->SetKeepPicture(world.settings().GetBool("render.keepOverlay", true));
}

Renderer::~Renderer() { Texture::StopBackgroundPainting(); }

int Renderer::AddOverlay(int order, OverlayFn fn) {
  int id = nextOverlayId_++;
  Overlay o{id, order, std::make_shared<const OverlayFn>(std::move(fn))};
  auto pos = std::upper_bound(overlays_.begin(), overlays_.end(), order,
                              [](int ord, const Overlay& x) { return ord < x.order; });
  overlays_.insert(pos, std::move(o));
  return id;
}

void Renderer::RemoveOverlay(int id) {
  std::erase_if(overlays_, [id](const Overlay& o) { return o.id == id; });
}

bool Renderer::AttachGpu(const GpuContext& context) {
  gpu_.reset();
  if (!context.getProcAddress || !gl::Load(context.getProcAddress, context.gles)) return false;
  auto gpu = std::make_unique<Gpu>();
  gpu->generation = gl::Generation();
  auto& g = gl::f;
  bool built = true;
  for (int v = 0; v < kSurfaceVariants; ++v) {
    const std::string fragment = std::string(kSurfaceDefines[v]) + kSurfaceFragment;
    gpu->surface[v] = BuildProgram(kSurfaceNames[v], kSurfaceVertex, fragment.c_str());
    built = built && gpu->surface[v];
  }
  gpu->outline = BuildProgram("outline", kOutlineVertex, kOutlineFragment);
  gpu->edge = BuildProgram("outline edge", kScreenTileVertex, EdgeSource().c_str());
  if (!built || !gpu->outline || !gpu->edge) {
    gl::Unload();
    return false;
  }
  for (int v = 0; v < kSurfaceVariants; ++v) {
    // A uniform a variant does not use reads as -1, and GL ignores values sent to -1.
    auto U = [&](const char* n) { return g.GetUniformLocation(gpu->surface[v], n); };
    gpu->surfaceUniforms[v] = {U("uModel"), U("uNormalMat"), U("uViewProj"), U("uTexST"), U("uTex"), U("uColor"),
                               U("uShade"), U("uRim"), U("uRimPower"), U("uLightDir"), U("uLightColor"),
                               U("uAmbient"), U("uCamPos"), U("uAdjust"), U("uAlphaMul"), U("uEmission"),
                               U("uFur"), U("uOccluders"), U("uOccluderCount"), U("uOpaque")};
  }
  gpu->oModel = g.GetUniformLocation(gpu->outline, "uModel");
  gpu->oViewProj = g.GetUniformLocation(gpu->outline, "uViewProj");
  gpu->oWidth = g.GetUniformLocation(gpu->outline, "uWidth");
  gpu->oColor = g.GetUniformLocation(gpu->outline, "uOutline");
  gpu->oPxPerUnit = g.GetUniformLocation(gpu->outline, "uPxPerUnit");
  gpu->oPart = g.GetUniformLocation(gpu->outline, "uPart");
  gpu->ePart = g.GetUniformLocation(gpu->edge, "uPart");
  gpu->eColour = g.GetUniformLocation(gpu->edge, "uColour");
  gpu->oDepthRange = g.GetUniformLocation(gpu->outline, "uDepthRange");
  gpu->oMaxPx = g.GetUniformLocation(gpu->outline, "uMaxPx");
  gpu->eReach = g.GetUniformLocation(gpu->edge, "uReach");
  gpu->eProbes = g.GetUniformLocation(gpu->edge, "uProbes");
  {
    std::vector<float> offsets = EdgeOffsets();
    g.UseProgram(gpu->edge);
    g.Uniform4fv(g.GetUniformLocation(gpu->edge, "uOffsets"), static_cast<GLsizei>(offsets.size() / 4), offsets.data());
    g.Uniform1i(g.GetUniformLocation(gpu->edge, "uOffsetCount"), static_cast<int>(offsets.size() / 2));
    g.UseProgram(0);
  }
  gpu->eDepthRange = g.GetUniformLocation(gpu->edge, "uDepthRange");
  gpu->eClip = g.GetUniformLocation(gpu->edge, "uClip");
  gpu->ePxPerUnit = g.GetUniformLocation(gpu->edge, "uPxPerUnit");
  gpu->edgeTiles.Make();
  gpu->bakeTiles.Make();
  gpu->stillTiles.Make();
  g.GenVertexArrays(1, &gpu->quadVao);
  g.GenBuffers(1, &gpu->quadVbo);
  g.GenBuffers(1, &gpu->quadIbo);
  g.BindVertexArray(gpu->quadVao);
  g.BindBuffer(GL_ARRAY_BUFFER, gpu->quadVbo);
  g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu->quadIbo);
  auto attr = [&](int loc, int n, GLenum type, bool norm, size_t off) {
    g.EnableVertexAttribArray(loc);
    g.VertexAttribPointer(loc, n, type, norm ? GL_TRUE : GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(off));
  };
  attr(0, 3, GL_FLOAT, false, offsetof(QuadVertex, p));
  attr(1, 3, GL_FLOAT, false, offsetof(QuadVertex, n));
  attr(2, 2, GL_FLOAT, false, offsetof(QuadVertex, uv));
  attr(3, 4, GL_UNSIGNED_BYTE, true, offsetof(QuadVertex, c));
  g.BindVertexArray(0);
  gpu_ = std::move(gpu);
  const char* version = reinterpret_cast<const char*>(g.GetString(GL_VERSION));
  const char* rendererName = reinterpret_cast<const char*>(g.GetString(GL_RENDERER));
  Log::Info("Renderer on ", version ? version : "?", " (", rendererName ? rendererName : "?", ")");
  return true;
}

bool Renderer::hasGpu() const {
  return gpu_ && gl::Available() && gpu_->generation == gl::Generation();
}

void Renderer::DetachGpu() {
  gpu_.reset();
  gl::Unload();
}

void Renderer::Render(World& world) { RenderFrame(world); }

bool Renderer::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) const {
  if (!hasGpu()) return false;
  Vec2 s = world_.screenSize();
  width = static_cast<int>(s.x);
  height = static_cast<int>(s.y);
  rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  auto& g = gl::f;
  g.PixelStorei(GL_PACK_ALIGNMENT, 1);
  g.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return g.GetError() == GL_NO_ERROR;
}

void Renderer::RenderFrame(World& world) {
  stats_ = {};
  Vec2 screen = world.screenSize();
  if (gpu_ && !hasGpu()) gpu_.reset();  // the platform's context is gone
  if (gpu_) {
    auto& g = gl::f;
    g.Viewport(0, 0, static_cast<int>(screen.x), static_cast<int>(screen.y));
    g.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g.DepthMask(GL_TRUE);
    g.Disable(GL_SCISSOR_TEST);
    g.ClearColor(emptyScreenColor.r, emptyScreenColor.g, emptyScreenColor.b, 1);
    g.ClearDepthf(1);
    g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    auto& cameras = gpu_->cameras;
    cameras.clear();
    world.FindObjectsOfType<Camera>(cameras);
    std::erase_if(cameras, [](Camera* c) { return !c->isActiveAndEnabled(); });
    StableSortInPlace(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    gpu_->singleCamera = cameras.size() == 1;
    for (Camera* cam : cameras) DrawCamera(world, *cam, screen);
  }
  // llvmpipe draws nothing of a frame until it is flushed, and then only while the main thread
  // waits. Handing over the 3D now lets its threads shade it while the UI is laid out and
  // recorded. (The outline pass has already handed the frame over twice; another flush there
  // only costs a reload of the tiles.)
  if (gpu_ && stats_.cameras > 0 && stats_.outlined == 0) gl::f.Flush();
  draw2d_->BeginFrame(screen);
  // Copy: an overlay may add or remove overlays (a canvas made during drawing).
  drawing_.clear();
  for (const Overlay& o : overlays_) drawing_.push_back(o.fn);
  for (size_t i = 0; i < drawing_.size(); ++i) (*drawing_[i])(world, *draw2d_);
  drawing_.clear();
  if (gpu_) {
    draw2d_->Flush();
    stats_.drawCalls += draw2d_->stats().batches;
    // The frame's alpha stays 1 without a pass of its own: the clears write 1, the opaque
    // meshes write 1 (uOpaque), and everything blended on top keeps it (its alpha blends as
    // src + dst (1 - src), which is 1 over 1). A compositor never sees through the window, and a
    // masked clear of the whole frame's alpha cost llvmpipe a pass over every tile.
    Texture::BackgroundPaintingTick();
  }
  frameReady_ = true;
}

void Renderer::DrawCamera(World& world, Camera& cam, Vec2 screen) {
  auto& g = gl::f;
  Gpu& gpu = *gpu_;
  ++stats_.cameras;
  if (cam.clearColor) {
    Color c = cam.backgroundColor;
    g.ClearColor(c.r, c.g, c.b, 1);
    g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    g.Clear(GL_DEPTH_BUFFER_BIT);
  }
  Mat4 viewProj = cam.ViewProjection();
  Vec3 camPos = cam.object().position();
  Vec3 camFwd = cam.object().forward();
  Vec3 lightDir = this->lightDirection.Normalized();

  Gpu::CameraUniforms& shared = gpu.camera;
  shared.viewProj = viewProj;
  shared.lightDir = lightDir;
  shared.camPos = camPos;
  shared.lightColor = lightColor;
  shared.ambient = ambientColor;
  shared.opaque = 1;
  shared.occluderCount = 0;
  {
    auto& occ = gpu.occluders;
    occ.clear();
    world.FindObjectsOfType<SoftOccluder>(occ);
    for (SoftOccluder* o : occ) {
      if (shared.occluderCount == 4) break;
      if (!o->isActiveAndEnabled()) continue;
      Vec3 c = o->object().WorldMatrix().TransformPoint(o->center);
      Vec3 sc = o->object().lossyScale();
      float r = o->radius * std::max({std::fabs(sc.x), std::fabs(sc.y), std::fabs(sc.z)});
      float* p = shared.occluders + shared.occluderCount * 4;
      p[0] = c.x, p[1] = c.y, p[2] = c.z, p[3] = r;
      ++shared.occluderCount;
    }
  }
  ++gpu.cameraStamp;  // each variant takes these when this camera first uses it
  gpu.variant = -1;   // Draw2D or another camera's outline pass may have left its program bound
  g.ActiveTexture(GL_TEXTURE0);
  g.FrontFace(GL_CW);  // our triangles are clockwise seen from their front, as x right, y up, z away
  g.Enable(GL_DEPTH_TEST);
  g.DepthFunc(GL_LEQUAL);

  // The variant a material draws with: sprites and texts, unlit, or toon by quality and fur.
  auto variantFor = [](const Material& m, bool sprite) {
    if (sprite || m.shader == ShaderKind::Sprite) return kSprite;
    if (m.shader == ShaderKind::Unlit) return kUnlit;
    if (m.quality != GraphicsQuality::High) return kToonLow;
    return m.GetFloat("_Fur", 0) > 0 ? kToonFur : kToonHigh;
  };
  // Switches to the material's variant, gives its uniforms (for the model matrices) and sends
  // the material's values it does not hold yet.
  auto setMaterial = [&](const Material& m, bool sprite) -> const SurfaceUniforms& {
    const int v = variantFor(m, sprite);
    const SurfaceUniforms& u = gpu.Use(v);
    Texture* tex = m.mainTexture() ? m.mainTexture().get() : Texture::White().get();
    tex->GlId();
    if (&m == gpu.lastMaterial && m.revision() == gpu.lastRevision && sprite == gpu.lastSprite) return u;
    gpu.lastMaterial = &m;
    gpu.lastRevision = m.revision();
    gpu.lastSprite = sprite;
    using S = MaterialUniformShadow;
    S& sh = gpu.surfaceShadow[v];
    Color c = m.color();
    if (sh.Changed(S::kColor, c.r, c.g, c.b, c.a)) g.Uniform4f(u.color, c.r, c.g, c.b, c.a);
    Color shade = m.GetColor("_ShadeColor", Color(0.66f, 0.6f, 0.78f));
    if (sh.Changed(S::kShade, shade.r, shade.g, shade.b)) g.Uniform3f(u.shade, shade.r, shade.g, shade.b);
    Color rim = m.GetColor("_RimColor", Color(1, 0.97f, 0.9f, 0.35f));
    if (sh.Changed(S::kRim, rim.r, rim.g, rim.b, rim.a)) g.Uniform4f(u.rim, rim.r, rim.g, rim.b, rim.a);
    const float rimPower = m.GetFloat("_RimPower", 3.0f), adjust = m.GetFloat("_Adjust3", 0);
    const float alphaMul = m.GetFloat("_OutlineMultiplier", 1);
    if (sh.Changed(S::kRimPower, rimPower)) g.Uniform1f(u.rimPower, rimPower);
    if (sh.Changed(S::kAdjust, adjust)) g.Uniform1f(u.adjust, adjust);
    if (sh.Changed(S::kAlphaMul, alphaMul)) g.Uniform1f(u.alphaMul, alphaMul);
    Color em = m.GetColor("_EmissionColor", Color::Black());
    if (sh.Changed(S::kEmission, em.r, em.g, em.b)) g.Uniform3f(u.emission, em.r, em.g, em.b);
    const float fur = m.GetFloat("_Fur", 0);
    if (sh.Changed(S::kFur, fur)) g.Uniform1f(u.fur, fur);
    Vec2 off = m.GetTextureOffset("_MainTex"), sc = m.GetTextureScale("_MainTex");
    float t = m.GetFloat("_Timera", 0);
    off = off + Vec2{m.GetFloat("_ScrollSpeedX", 0.1f), m.GetFloat("_ScrollSpeedY", 0)} * t;
    if (sh.Changed(S::kTexST, off.x, off.y, sc.x, sc.y)) g.Uniform4f(u.texST, off.x, off.y, sc.x, sc.y);
    return u;
  };
  auto setCull = [&](const Material& m, bool mirrored) {
    int cull = static_cast<int>(m.GetFloat("_Cull", m.shader == ShaderKind::Sprite ? 0.0f : 2.0f));
    if (cull == 0) {
      g.Disable(GL_CULL_FACE);
    } else {
      g.Enable(GL_CULL_FACE);
      g.CullFace(cull == 1 ? GL_FRONT : GL_BACK);
    }
    g.FrontFace(mirrored ? GL_CCW : GL_CW);
  };

  // --- opaque meshes, with their outlines
  auto& transparent = gpu.transparent;
  transparent.clear();
  auto& meshes = gpu.meshes;
  meshes.clear();
  world.FindObjectsOfType<MeshRenderer>(meshes);
  // Opaque parts front to back, so llvmpipe's early depth test throws away what is hidden behind
  // Pufkin and the props before shading it; the order does not change the picture.
  auto& items = gpu.items;
  auto& opaque = gpu.opaque;
  items.clear();
  opaque.clear();
  uint64_t stillSum = 0;  // the still parts' signatures, in any order
  int stillCount = 0;
  // Pixels per world unit at unit depth, for choosing a round mesh's level of detail.
  const float pxPerUnit = cam.orthographic ? screen.y * 0.5f / std::max(1e-4f, cam.orthographicSize)
                                           : screen.y * 0.5f / std::tan(cam.fieldOfView * kDeg2Rad * 0.5f);
  const Frustum frustum(viewProj);
  for (MeshRenderer* mr : meshes) {
    if (!mr->isActiveAndEnabled() || !mr->mesh || mr->materials.empty()) continue;
    uint32_t item = static_cast<uint32_t>(items.size());
    bool any = false;
    float d = Dot(mr->object().position() - camPos, camFwd);
    const bool lod = mr->mesh->hasLods();
    Mat4 model = mr->object().WorldMatrix();
    const float scale = MaxAxisScale(model);
    {
      // Off the screen, nothing is drawn: llvmpipe would shade its vertices and set up its
      // triangles only to clip them all (the room's parts while a game page looks elsewhere).
      Vec3 center;
      float radius = 0;
      mr->mesh->BoundingSphere(center, radius);
      // A part scaled to nothing (a mouth shut away until Pufkin talks) covers no pixel either.
      if (scale < 1e-6f || !frustum.Touches(model.TransformPoint(center), radius * scale)) {
        ++stats_.meshes;
        ++stats_.culled;
        continue;
      }
    }
    float radiusPx = 0;
    if (lod) radiusPx = ScreenRadius(*mr->mesh, model, scale, camPos, camFwd, cam.orthographic, pxPerUnit);
    // Everything the part's opaque pixels depend on, apart from the camera and the light.
    uint64_t signature = Fold(Fold(Fold(0, mr), mr->mesh.get()), mr->mesh->revision());
    bool fur = false;
    for (size_t part = 0; part < mr->mesh->SubMeshCount(); ++part) {
      const Material* m = mr->materials[std::min(part, mr->materials.size() - 1)].get();
      if (!m) continue;
      if (m->transparent) {
        transparent.push_back({d, m->renderQueue, 0, mr, part});
        continue;
      }
      // Both qualities shade with smooth normals, so the silhouette alone sets the detail.
      SubMesh sm = lod ? mr->mesh->LodFor(radiusPx) : mr->mesh->GetSubMesh(part);
      if (sm.indexCount == 0) continue;
      opaque.push_back({d, item, m, sm});
      any = true;
      const Texture* tex = m->mainTexture().get();
      signature = Fold(Fold(Fold(signature, m), m->revision()), tex);
      signature = Fold(Fold(signature, tex ? tex->revision() : 0u), (uint64_t(sm.firstIndex) << 32) | sm.indexCount);
      signature = Fold(signature, uint64_t(m->shader) << 8 | uint64_t(m->quality));
      // Fur is shaded by the soft occluders, which move with Pufkin: it is never kept.
      fur = fur || variantFor(*m, false) == kToonFur;
    }
    ++stats_.meshes;
    if (!any) continue;
    signature = Fold(signature, model.m, 16);
    MeshRenderer::Stillness& st = mr->stillness;
    if (st.signature == signature) {
      st.frames = std::min(st.frames + 1, kStillFrames);
    } else {
      st.signature = signature;
      st.frames = 0;
    }
    const bool still = keepStillParts && gpu.singleCamera && cam.clearColor && !fur && st.frames >= kStillFrames;
    if (still) {
      stillSum += Fold(0, signature);
      ++stillCount;
    }
    items.push_back({mr, model, NormalMatrix(model), Determinant3(model) < 0, still});
  }
  StableSortInPlace(opaque.begin(), opaque.end(),
                   [](const Gpu::Opaque& a, const Gpu::Opaque& b) { return a.distance < b.distance; });
  g.Disable(GL_BLEND);
  g.DepthMask(GL_TRUE);
  gpu.lastMaterial = nullptr;
  auto draw = [&](const Gpu::Opaque& o) {
    if (!items[o.item].renderer->mesh->Bind()) return;
    const Gpu::Item& it = items[o.item];
    const SurfaceUniforms& u = setMaterial(*o.material, false);
    g.UniformMatrix4fv(u.model, 1, GL_FALSE, it.model.m);
    g.UniformMatrix4fv(u.normalMat, 1, GL_FALSE, it.normalMat.m);
    setCull(*o.material, it.mirrored);
    g.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(o.sub.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(size_t(o.sub.firstIndex) * 4));
    ++stats_.drawCalls;
    stats_.triangles += static_cast<int>(o.sub.indexCount / 3);
  };
  // The still parts come from their kept picture, drawn anew when the camera, the light or any of
  // them changed (or one joined or left them); the rest are drawn over it as usual.
  const int sw = static_cast<int>(screen.x), sh = static_cast<int>(screen.y);
  bool fromStill = stillCount >= kMinStillParts && EnsureStillTarget(sw, sh);
  if (fromStill) {
    uint64_t scene = Fold(Fold(Fold(0, &cam), viewProj.m, 16), uint64_t(uint32_t(sw)) << 32 | uint32_t(sh));
    const float light[] = {camPos.x,     camPos.y,     camPos.z,     lightDir.x,      lightDir.y,      lightDir.z,
                           lightColor.r, lightColor.g, lightColor.b, ambientColor.r,  ambientColor.g,  ambientColor.b,
                           cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b};
    scene = Fold(Fold(Fold(scene, light, 15), stillSum), static_cast<uint64_t>(stillCount));
    if (!gpu.stillValid || gpu.stillScene != scene) {
      GLint screenFbo = 0;
      g.GetIntegerv(GL_FRAMEBUFFER_BINDING, &screenFbo);
      g.BindFramebuffer(GL_FRAMEBUFFER, gpu.stillFbo);
      g.ClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, 1);
      g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      for (const Gpu::Opaque& o : opaque)
        if (items[o.item].still) draw(o);
      g.BindFramebuffer(GL_FRAMEBUFFER, static_cast<unsigned>(screenFbo));
      gpu.stillValid = true;
      gpu.linedValid = false;
      gpu.stillScene = scene;
      ++stillPicturesDrawn_;
      // Used from the next frame on. Copying it in now would make this frame wait for llvmpipe to
      // finish painting it; drawn in full instead, the screen is binned while the picture is shaded.
      fromStill = false;
    }
  }
  Lines lines = Lines::Drawn;
  if (fromStill) {
    // With its outlines painted in, the picture is taken as it is wherever nothing that moves
    // comes within an outline's reach; near what moves it is taken without them, and the edge
    // pass draws the lines there as in a frame drawn in full.
    auto& quads = gpu.stillQuads;
    quads.clear();
    size_t plainFrom = 0;
    if (gpu.linedValid) {
      lines = Lines::Kept;
      gpu.live.Reset(sw, sh, false);
      for (const Gpu::Item& it : items) {
        if (it.still) continue;
        float rect[4], zNear, zFar;
        if (!ScreenRect(*it.renderer->mesh, viewProj * it.model, sw, sh, rect, zNear, zFar)) {
          gpu.live.Reset(sw, sh, true);
          break;
        }
        gpu.live.Mark(rect, kLineReach);
      }
      gpu.live.Runs(0, quads);
      plainFrom = quads.size();
      gpu.live.Runs(1, quads);
      stats_.stillOutlines = 1;
    } else {
      if (!gpu.linedBroken) lines = Lines::Bake;
      quads.assign(std::begin(kWholeScreen), std::end(kWholeScreen));
    }
    g.UseProgram(gpu.stillProgram);
    gpu.variant = -1;
    BindTextures({{1, gpu.stillLined}, {2, gpu.stillDepth}});
    g.DepthFunc(GL_ALWAYS);
    g.Disable(GL_CULL_FACE);
    gpu.stillTiles.Fill(quads);
    stats_.drawCalls += gpu.stillTiles.Draw(0, plainFrom);
    BindTextures({{1, gpu.stillColour}});
    stats_.drawCalls += gpu.stillTiles.Draw(plainFrom, quads.size());
    // Unbound again, so drawing the picture anew never samples what it writes.
    BindTextures({{1, 0}, {2, 0}});
    g.DepthFunc(GL_LEQUAL);
  }
  // A frame that does without the picture leaves it as it is: it shows what stillScene says.
  for (const Gpu::Opaque& o : opaque) {
    if (fromStill && items[o.item].still) {
      ++stats_.stillParts;
      continue;
    }
    draw(o);
  }
  DrawOutlines(cam, viewProj, screen, lines);

  // --- sprites, 3D texts and transparent meshes, back to front within their order
  auto& sprites = gpu.sprites;
  sprites.clear();
  world.FindObjectsOfType<SpriteRenderer>(sprites);
  for (SpriteRenderer* s : sprites) {
    if (!s->isActiveAndEnabled() || s->color.a <= 0) continue;
    float d = Dot(s->object().position() - camPos, camFwd);
    transparent.push_back({d, s->sortingOrder, 1, s, 0});
  }
  auto& texts = gpu.texts;
  texts.clear();
  world.FindObjectsOfType<TextMesh>(texts);
  for (TextMesh* t : texts) {
    if (!t->isActiveAndEnabled() || t->text.empty() || t->color.a <= 0) continue;
    float d = Dot(t->object().position() - camPos, camFwd);
    transparent.push_back({d, t->sortingOrder, 2, t, 0});
  }
  StableSortInPlace(transparent.begin(), transparent.end(), [](const Transparent& a, const Transparent& b) {
    if (a.order != b.order) return a.order < b.order;
    return a.distance > b.distance;
  });

  g.Enable(GL_BLEND);
  g.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  g.DepthMask(GL_FALSE);
  gpu.camera.opaque = 0;  // each variant takes it at its next use
  static const MaterialPtr defaultSprite = Material::Sprite();

  auto drawQuads = [&](Texture* tex) {
    if (gpu.quadIdx.empty()) return;
    g.BindVertexArray(gpu.quadVao);
    g.BindBuffer(GL_ARRAY_BUFFER, gpu.quadVbo);
    g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.quadIbo);
    size_t vb = gpu.quadVerts.size() * sizeof(QuadVertex), ib = gpu.quadIdx.size() * 4;
    if (vb > gpu.quadVboCap) {
      gpu.quadVboCap = vb * 2;
      g.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(gpu.quadVboCap), nullptr, GL_STREAM_DRAW);
    }
    if (ib > gpu.quadIboCap) {
      gpu.quadIboCap = ib * 2;
      g.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(gpu.quadIboCap), nullptr, GL_STREAM_DRAW);
    }
    g.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vb), gpu.quadVerts.data());
    g.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ib), gpu.quadIdx.data());
    if (tex) tex->GlId();
    g.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(gpu.quadIdx.size()), GL_UNSIGNED_INT, nullptr);
    ++stats_.drawCalls;
    gpu.quadVerts.clear();
    gpu.quadIdx.clear();
  };
  auto addQuad = [&](const Mat4& m, Vec2 p0, Vec2 p1, Vec2 uv0, Vec2 uv1, Color c) {
    uint32_t base = static_cast<uint32_t>(gpu.quadVerts.size());
    for (int k = 0; k < 4; ++k) {
      bool right = k == 1 || k == 2, up = k >= 2;
      Vec3 p = m.TransformPoint({right ? p1.x : p0.x, up ? p1.y : p0.y, 0});
      QuadVertex v{{p.x, p.y, p.z}, {0, 0, -1}, {right ? uv1.x : uv0.x, up ? uv1.y : uv0.y},
                   {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)}};
      gpu.quadVerts.push_back(v);
    }
    for (uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) gpu.quadIdx.push_back(base + i);
  };

  Mat4 identity;
  for (const Transparent& t : transparent) {
    if (t.kind == 0) {
      auto* mr = static_cast<MeshRenderer*>(t.c);
      const Material* m = mr->materials[std::min(t.part, mr->materials.size() - 1)].get();
      if (!mr->mesh->Bind()) continue;
      SubMesh sm = mr->mesh->GetSubMesh(t.part);
      Mat4 model = mr->object().WorldMatrix();
      Mat4 normalMat = NormalMatrix(model);
      const SurfaceUniforms& u = setMaterial(*m, false);
      g.UniformMatrix4fv(u.model, 1, GL_FALSE, model.m);
      g.UniformMatrix4fv(u.normalMat, 1, GL_FALSE, normalMat.m);
      setCull(*m, Determinant3(model) < 0);
      g.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(sm.indexCount), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(size_t(sm.firstIndex) * 4));
      ++stats_.drawCalls;
      ++stats_.meshes;
      continue;
    }
    {
      const SurfaceUniforms& u = gpu.Use(kSprite);
      g.UniformMatrix4fv(u.model, 1, GL_FALSE, identity.m);
      g.UniformMatrix4fv(u.normalMat, 1, GL_FALSE, identity.m);
    }
    g.Disable(GL_CULL_FACE);
    if (t.kind == 1) {
      auto* s = static_cast<SpriteRenderer*>(t.c);
      const Material& m = s->material ? *s->material : *defaultSprite;
      setMaterial(m, true);
      Texture* tex = s->sprite.texture ? s->sprite.texture.get() : Texture::White().get();
      Mat4 world = s->object().WorldMatrix();
      if (s->billboard) {
        Vec3 scale = s->object().lossyScale();
        world = Mat4::TRS(s->object().position(), cam.object().rotation(), scale);
      }
      Vec2 size = s->WorldSize();
      Vec2 p0{-s->sprite.pivot.x * size.x, -s->sprite.pivot.y * size.y};
      Vec2 p1 = p0 + size;
      Rect uv = s->sprite.uv;
      Vec2 uv0{uv.x, uv.y}, uv1{uv.x + uv.w, uv.y + uv.h};
      if (s->flipX) std::swap(uv0.x, uv1.x);
      if (s->flipY) std::swap(uv0.y, uv1.y);
      addQuad(world, p0, p1, uv0, uv1, s->color);
      // setMaterial bound the material's own texture; the sprite's picture wins.
      tex->GlId();
      drawQuads(nullptr);
      ++stats_.sprites;
    } else {
      auto* tm = static_cast<TextMesh*>(t.c);
      static const Material textMaterial(ShaderKind::Sprite);
      setMaterial(textMaterial, true);
      FontLibrary& fonts = FontLibrary::Get();
      float px = static_cast<float>(std::max(8, tm->resolution));
      FontMetrics fm = fonts.Metrics(px, tm->style);
      float unit = tm->characterSize / std::max(1.0f, fm.lineHeight);  // world units per pixel
      float lineH = fm.lineHeight * tm->lineSpacing;
      auto& lines = gpu.lines;
      lines.clear();
      size_t start = 0;
      while (true) {
        size_t nl = tm->text.find('\n', start);
        lines.push_back({start, nl == std::string::npos ? tm->text.size() : nl});
        if (nl == std::string::npos) break;
        start = nl + 1;
      }
      auto& widths = gpu.widths;
      widths.clear();
      float blockW = 0;
      for (auto& [b, e] : lines) {
        widths.push_back(fonts.Layout(std::string_view(tm->text).substr(b, e - b), px, tm->style, nullptr));
        blockW = std::max(blockW, widths.back());
      }
      float blockH = lineH * (lines.size() - 1) + fm.ascender + fm.descender;
      int ax = static_cast<int>(tm->anchor) % 3, ay = static_cast<int>(tm->anchor) / 3;
      float left = ax == 0 ? 0 : ax == 1 ? -blockW * 0.5f : -blockW;
      float topY = ay == 0 ? 0 : ay == 1 ? blockH * 0.5f : blockH;
      Mat4 world = tm->object().WorldMatrix() * Mat4::TRS({}, Quat::Identity(), {unit, unit, unit});
      // Letters come from the one-channel atlas, emoji from the colour one: a pass each.
      bool hasEmoji = false;
      for (int pass = 0; pass < 2 && (pass == 0 || hasEmoji); ++pass) {
        for (size_t li = 0; li < lines.size(); ++li) {
          float x = left;
          if (tm->alignment == TextAlignment::Center) x += (blockW - widths[li]) * 0.5f;
          if (tm->alignment == TextAlignment::Right) x += blockW - widths[li];
          float baseline = topY - fm.ascender - lineH * li;
          gpu.placed.clear();
          auto [b, e] = lines[li];
          fonts.Layout(std::string_view(tm->text).substr(b, e - b), px, tm->style, &gpu.placed);
          for (const PlacedGlyph& pg : gpu.placed) {
            const Glyph& gl = *pg.glyph;
            if (!gl.visible) continue;
            hasEmoji |= gl.color;
            if (gl.color != (pass == 1)) continue;
            Color c = gl.color ? Color(1, 1, 1, tm->color.a) : tm->color;
            addQuad(world, {x + pg.penX + gl.x0, baseline + gl.y0}, {x + pg.penX + gl.x1, baseline + gl.y1},
                    {gl.u0, gl.v0}, {gl.u1, gl.v1}, c);
          }
        }
        drawQuads(pass == 0 ? fonts.atlas().get() : fonts.emojiAtlas().get());
      }
      ++stats_.texts;
    }
  }
  g.DepthMask(GL_TRUE);
  g.Disable(GL_BLEND);
  g.Disable(GL_CULL_FACE);
  g.FrontFace(GL_CW);
  g.BindVertexArray(0);
}

bool Renderer::EnsureStillTarget(int w, int h) {
  Gpu& gpu = *gpu_;
  if (gpu.stillBroken || w <= 0 || h <= 0) return false;
  if (gpu.stillFbo && gpu.stillW == w && gpu.stillH == h) return true;
  auto& g = gl::f;
  if (!gpu.stillProgram) {
    // Built when first wanted, half a second into a scene, not at the start.
    gpu.stillProgram = BuildProgram("still parts", kScreenTileVertex, kStillFragment);
    if (!gpu.stillProgram) {
      gpu.stillBroken = true;
      return false;
    }
    g.UseProgram(gpu.stillProgram);
    g.Uniform1i(g.GetUniformLocation(gpu.stillProgram, "uColour"), 1);
    g.Uniform1i(g.GetUniformLocation(gpu.stillProgram, "uDepth"), 2);
    gpu.variant = -1;
    g.GenFramebuffers(1, &gpu.stillFbo);
    g.GenTextures(1, &gpu.stillColour);
    g.GenTextures(1, &gpu.stillDepth);
    g.GenTextures(1, &gpu.stillLined);
    g.GenFramebuffers(1, &gpu.linedFbo);
    g.GenFramebuffers(1, &gpu.copyFbo);
  }
  gpu.stillValid = false;
  gpu.linedValid = false;
  g.ActiveTexture(GL_TEXTURE1);
  TargetTexture(gpu.stillColour, w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
  TargetTexture(gpu.stillDepth, w, h, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);  // as the screen's
  TargetTexture(gpu.stillLined, w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
  g.BindTexture(GL_TEXTURE_2D, 0);
  g.ActiveTexture(GL_TEXTURE0);
  if (!AttachTarget(gpu.stillFbo, {gpu.stillColour}, gpu.stillDepth)) {
    Log::Error("Still parts' target ", w, "x", h, " is not complete; every part is drawn every frame");
    gpu.stillBroken = true;
    return false;
  }
  if (!gpu.linedBroken &&
      (!AttachTarget(gpu.linedFbo, {gpu.stillLined}, gpu.stillDepth) || !AttachTarget(gpu.copyFbo, {gpu.stillLined}, 0))) {
    Log::Error("Still parts' outline target ", w, "x", h, " is not complete; their outlines are drawn every frame");
    gpu.linedBroken = true;
  }
  gpu.stillW = w;
  gpu.stillH = h;
  return true;
}

bool Renderer::EnsureOutlineTarget(int w, int h) {
  Gpu& gpu = *gpu_;
  if (gpu.outlineBroken) return false;
  if (gpu.outlineFbo && gpu.outlineW == w && gpu.outlineH == h) return true;
  auto& g = gl::f;
  if (!gpu.outlineFbo) {
    g.GenFramebuffers(1, &gpu.outlineFbo);
    g.GenTextures(1, &gpu.outlinePart);
    g.GenTextures(1, &gpu.outlineColour);
    g.GenTextures(1, &gpu.outlineDepth);
  }
  // Unit 1, so the texture a material bound on unit 0 stays bound.
  g.ActiveTexture(GL_TEXTURE1);
  TargetTexture(gpu.outlinePart, w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
  TargetTexture(gpu.outlineColour, w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
  TargetTexture(gpu.outlineDepth, w, h, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
  g.ActiveTexture(GL_TEXTURE0);
  if (!AttachTarget(gpu.outlineFbo, {gpu.outlinePart, gpu.outlineColour}, gpu.outlineDepth)) {
    Log::Error("Outline target ", w, "x", h, " is not complete; outlines are off");
    gpu.outlineBroken = true;
    return false;
  }
  gpu.outlineW = w;
  gpu.outlineH = h;
  return true;
}

void Renderer::DrawOutlines(Camera& cam, const Mat4& viewProj, Vec2 screen, Lines lines) {
  auto& g = gl::f;
  Gpu& gpu = *gpu_;
  const int sw = static_cast<int>(screen.x), sh = static_cast<int>(screen.y);
  if (sw <= 0 || sh <= 0) return;
  // Pixels per world unit at view depth 1 (perspective) or anywhere (orthographic).
  const float pxPerUnit =
      cam.orthographic ? sh * 0.5f / std::max(1e-4f, cam.orthographicSize)
                       : sh * 0.5f / std::tan(std::clamp(cam.fieldOfView, 1.0f, 179.0f) * 0.5f * 3.14159265f / 180);
  // The outlined parts, and the screen rectangle they cover (grown by the widest line below).
  auto& outlined = gpu.outlined;
  outlined.clear();
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f, maxPx = 0, zMin = 1e30f, zMax = 0;
  bool whole = false;
  for (uint32_t i = 0; i < gpu.opaque.size(); ++i) {
    const Material* m = gpu.opaque[i].material;
    if (m->shader != ShaderKind::Toon || m->quality != GraphicsQuality::High) continue;
    float adjust = m->GetFloat("_Adjust3", 0);
    float width = m->GetFloat("_OutlineWidth", 0.02f) * m->GetFloat("_OutlineMultiplier", 1) * (1 + 5 * adjust);
    if (width <= 1e-5f) continue;
    const Gpu::Item& it = gpu.items[gpu.opaque[i].item];
    Gpu::Outlined o{i, width, {}, it.still, false, {}};
    float zNear = 0, zFar = 0;
    o.bounded = ScreenRect(*it.renderer->mesh, viewProj * it.model, sw, sh, o.rect, zNear, zFar);
    // A still part's line is in the picture, unless something that moves comes near it.
    if (lines == Lines::Kept && o.still && o.bounded && !gpu.live.Touches(o.rect, kLineReach)) continue;
    Color oc = m->GetColor("_OutlineColor", Color(0.16f, 0.1f, 0.14f));
    float boost = std::max(0.0f, adjust) * 3;
    o.color = Color(std::min(1.0f, oc.r + boost), std::min(1.0f, oc.g + boost), std::min(1.0f, oc.b + boost));
    outlined.push_back(o);
    if (!o.bounded) {
      whole = true;  // a corner behind the eye: the projection of the box is unbounded
      continue;
    }
    zMin = std::min(zMin, zNear), zMax = std::max(zMax, zFar);
    maxPx = std::max(maxPx, width * pxPerUnit / (cam.orthographic ? 1.0f : zNear));
    x0 = std::min(x0, o.rect[0]), y0 = std::min(y0, o.rect[1]), x1 = std::max(x1, o.rect[2]), y1 = std::max(y1, o.rect[3]);
  }
  if (outlined.empty() || !EnsureOutlineTarget(sw, sh)) return;
  stats_.outlined += static_cast<int>(outlined.size());
  // The picture's own parts first when their lines are painted into it this frame.
  size_t stillEnd = 0;
  if (lines == Lines::Bake)
    stillEnd = static_cast<size_t>(
        std::stable_partition(outlined.begin(), outlined.end(), [](const Gpu::Outlined& o) { return o.still; }) -
        outlined.begin());
  if (whole) {
    maxPx = kMaxOutlinePx;
    zMin = cam.nearClip;
    zMax = cam.farClip;
  }
  maxPx = std::min(maxPx, kMaxOutlinePx);
  int radius = std::max(1, static_cast<int>(std::ceil(maxPx + 0.5f)));
  // View depths stored in 16 bits over the outlined parts' range (orthographic: the buffer depth).
  float depthRange[2] = {std::max(cam.nearClip, zMin), std::max(1e-3f, zMax - std::max(cam.nearClip, zMin))};
  float edgePxPerUnit = pxPerUnit;
  if (cam.orthographic) {
    depthRange[0] = 0;
    depthRange[1] = -1;
    edgePxPerUnit = pxPerUnit * std::max(1e-3f, cam.farClip - cam.nearClip);
  }
  int rx0 = 0, ry0 = 0, rx1 = sw, ry1 = sh;
  if (!whole) {
    rx0 = std::max(0, static_cast<int>(std::floor(x0)) - radius);
    ry0 = std::max(0, static_cast<int>(std::floor(y0)) - radius);
    rx1 = std::min(sw, static_cast<int>(std::ceil(x1)) + radius + 1);
    ry1 = std::min(sh, static_cast<int>(std::ceil(y1)) + radius + 1);
  }
  if (rx1 <= rx0 || ry1 <= ry0) return;
  // Only the screen tiles near outlined parts are shaded: the room's props and Pufkin leave most
  // of their common rectangle empty.
  auto markTiles = [&](size_t from, size_t to) {
    bool all = false;
    for (size_t i = from; i < to; ++i) all = all || !outlined[i].bounded;
    gpu.tiles.Reset(sw, sh, all);
    for (size_t i = from; i < to && !all; ++i) gpu.tiles.Mark(outlined[i].rect, static_cast<float>(radius));
  };

  // 1) The outlined parts' depth, colour and width, into the offscreen target.
  GLint screenFbo = 0;
  g.GetIntegerv(GL_FRAMEBUFFER_BINDING, &screenFbo);
  g.BindFramebuffer(GL_FRAMEBUFFER, gpu.outlineFbo);
  g.Enable(GL_SCISSOR_TEST);
  // Cleared a radius wider than painted: the edge pass reads that far around each pixel.
  int cx0 = std::max(0, rx0 - radius), cy0 = std::max(0, ry0 - radius);
  g.Scissor(cx0, cy0, std::min(sw, rx1 + radius) - cx0, std::min(sh, ry1 + radius) - cy0);
  g.ClearColor(0, 0, 0, 0);
  g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  g.UseProgram(gpu.outline);
  g.UniformMatrix4fv(gpu.oViewProj, 1, GL_FALSE, viewProj.m);
  g.Uniform1f(gpu.oPxPerUnit, pxPerUnit);
  g.Uniform2f(gpu.oDepthRange, depthRange[0], depthRange[1]);
  g.Uniform1f(gpu.oMaxPx, kMaxOutlinePx);
  auto drawParts = [&](size_t from, size_t to) {
    g.Scissor(rx0, ry0, rx1 - rx0, ry1 - ry0);
    g.UseProgram(gpu.outline);
    g.Enable(GL_DEPTH_TEST);
    g.DepthFunc(GL_LEQUAL);
    g.DepthMask(GL_TRUE);
    g.Disable(GL_BLEND);
    for (size_t i = from; i < to; ++i) {
      const Gpu::Outlined& o = outlined[i];
      const Gpu::Opaque& op = gpu.opaque[o.opaque];
      const Gpu::Item& it = gpu.items[op.item];
      if (!it.renderer->mesh->Bind()) continue;
      // Parts in a row of the draw list rarely touch 255 apart, so an id that wraps is enough.
      g.Uniform1f(gpu.oPart, static_cast<float>(1 + i % 255));
      int cull = static_cast<int>(op.material->GetFloat("_Cull", 2.0f));
      if (cull == 0) {
        g.Disable(GL_CULL_FACE);
      } else {
        g.Enable(GL_CULL_FACE);
        g.CullFace(cull == 1 ? GL_FRONT : GL_BACK);
      }
      g.FrontFace(it.mirrored ? GL_CCW : GL_CW);
      g.UniformMatrix4fv(gpu.oModel, 1, GL_FALSE, it.model.m);
      g.Uniform1f(gpu.oWidth, o.width);
      g.Uniform3f(gpu.oColor, o.color.r, o.color.g, o.color.b);
      g.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(op.sub.indexCount), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(size_t(op.sub.firstIndex) * 4));
      ++stats_.drawCalls;
    }
  };

  // 2) The edge pass paints the line over the tiles, depth-tested at the depth of the part it
  // belongs to, so whatever stands in front of that part still hides it.
  auto edgePass = [&] {
    g.UseProgram(gpu.edge);
    BindTextures({{2, gpu.outlinePart}, {3, gpu.outlineColour}});
    g.Uniform1i(gpu.ePart, 2);
    g.Uniform1i(gpu.eColour, 3);
    g.Uniform1f(gpu.eReach, maxPx + 0.5f);
    float probes[24];
    for (int i = 0; i < 12; ++i) {
      float a = i * 3.14159265f / 4;
      // On the circle the widest line reaches (its width and half a pixel), not the whole pixel
      // beyond: every pixel the probes call near pays the search, and past that circle a line
      // adds no cover anyway.
      float r = i < 8 ? maxPx + 0.5f : 1.0f;
      if (i >= 8) a = (i - 8) * 3.14159265f / 2;
      probes[i * 2] = std::round(std::cos(a) * r);
      probes[i * 2 + 1] = std::round(std::sin(a) * r);
    }
    g.Uniform2fv(gpu.eProbes, 12, probes);
    g.Uniform2f(gpu.eDepthRange, depthRange[0], depthRange[1]);
    g.Uniform2f(gpu.eClip, cam.nearClip, cam.farClip);
    g.Uniform1f(gpu.ePxPerUnit, edgePxPerUnit);
    g.Scissor(rx0, ry0, rx1 - rx0, ry1 - ry0);
    g.Enable(GL_DEPTH_TEST);
    g.DepthFunc(GL_LEQUAL);
    g.Disable(GL_CULL_FACE);
    g.DepthMask(GL_FALSE);
    g.Enable(GL_BLEND);
    g.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  };

  if (lines == Lines::Bake) {
    // The picture's parts alone, their lines painted into a copy of the picture (over its depth),
    // then the parts that move are added and every line is drawn on the screen as usual.
    drawParts(0, stillEnd);
    auto& quads = gpu.bakeQuads;
    quads.assign(std::begin(kWholeScreen), std::end(kWholeScreen));
    const size_t edgeFrom = quads.size();
    if (stillEnd > 0) {
      markTiles(0, stillEnd);
      gpu.tiles.Runs(1, quads);
    }
    gpu.bakeTiles.Fill(quads);
    g.BindFramebuffer(GL_FRAMEBUFFER, gpu.copyFbo);
    g.Disable(GL_SCISSOR_TEST);
    g.Disable(GL_DEPTH_TEST);
    g.Disable(GL_BLEND);
    g.Disable(GL_CULL_FACE);
    g.UseProgram(gpu.stillProgram);
    BindTextures({{1, gpu.stillColour}, {2, gpu.stillDepth}});
    stats_.drawCalls += gpu.bakeTiles.Draw(0, edgeFrom);
    BindTextures({{1, 0}});
    g.BindFramebuffer(GL_FRAMEBUFFER, gpu.linedFbo);
    g.Enable(GL_SCISSOR_TEST);
    edgePass();
    stats_.drawCalls += gpu.bakeTiles.Draw(edgeFrom, quads.size());
    gpu.linedValid = true;
    g.BindFramebuffer(GL_FRAMEBUFFER, gpu.outlineFbo);
    drawParts(stillEnd, outlined.size());
  } else {
    drawParts(0, outlined.size());
  }

  g.BindFramebuffer(GL_FRAMEBUFFER, static_cast<unsigned>(screenFbo));
  edgePass();
  markTiles(0, outlined.size());
  if (lines == Lines::Kept)
    for (size_t i = 0; i < gpu.tiles.flag.size(); ++i) gpu.tiles.flag[i] &= gpu.live.flag[i];
  auto& quads = gpu.tileQuads;
  quads.clear();
  gpu.tiles.Runs(1, quads);
  if (!quads.empty()) gpu.edgeTiles.Fill(quads);
  stats_.drawCalls += gpu.edgeTiles.Draw(0, quads.size());
  g.Disable(GL_BLEND);
  g.DepthMask(GL_TRUE);
  g.Disable(GL_SCISSOR_TEST);
  gpu.variant = -1;  // the next surface draw switches back
  gpu.lastMaterial = nullptr;
}

}  // namespace pk
