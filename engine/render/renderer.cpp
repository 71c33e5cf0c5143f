#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/stable_sort.h"
#include "engine/core/world.h"
#include "engine/render/font.h"
#include "engine/render/gl.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/shader.h"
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
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = mat3(uNormalMat) * aNormal;
  vec2 uv = aUv * uTexST.zw + uTexST.xy;
  vUv = vec2(uv.x, 1.0 - uv.y);
  vColor = aColor;
  gl_Position = uViewProj * w;
}
)";

const char* kSurfaceFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uMode;      // 0 toon, 1 unlit, 2 sprite
uniform int uQuality;   // 0 low (flat), 1 high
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
out vec4 fragColor;
void main() {
  vec4 base = texture(uTex, vUv) * uColor * vColor;
  if (uMode == 2) {
    float pulse = 1.0 + uAdjust * 2.5;
    base.rgb *= pulse;
    base.a *= clamp(uAlphaMul * pulse, 0.0, 1.0);
    if (base.a < 0.004) discard;
    fragColor = base;
    return;
  }
  if (uMode == 1) {
    fragColor = vec4(base.rgb + uEmission, base.a);
    return;
  }
  vec3 L = normalize(uLightDir);
  vec3 V = normalize(uCamPos - vWorld);
  vec3 col;
  if (uQuality == 0) {
    // Faceted: the true face normal from screen derivatives, plain Lambert.
    vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    if (dot(n, V) < 0.0) n = -n;
    float ndl = max(dot(n, L), 0.0);
    col = base.rgb * (uAmbient + uLightColor * ndl * 0.75);
  } else {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float ndl = dot(n, L);
    // Two soft bands: shadow tint, lit, and a small highlight band; a cartoon's flat shading.
    float lit = smoothstep(-0.05, 0.08, ndl);
    float top = smoothstep(0.55, 0.62, ndl);
    vec3 shaded = mix(base.rgb * uShade, base.rgb, lit) * uLightColor + base.rgb * top * 0.12;
    float facing = max(dot(n, V), 0.0);
    float rim = pow(1.0 - facing, uRimPower) * (0.35 + 0.65 * lit);
    vec3 H = normalize(L + V);
    float spec = smoothstep(0.982, 0.994, max(dot(n, H), 0.0)) * 0.1 * lit;
    col = shaded + uRim.rgb * uRim.a * rim + vec3(spec) + base.rgb * uAmbient * 0.25;
  }
  fragColor = vec4(col + uEmission, base.a);
}
)";

const char* kOutlineVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uNormalMat;
uniform mat4 uViewProj;
uniform float uWidth;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vec3 n = normalize(mat3(uNormalMat) * aNormal);
  w.xyz += n * uWidth;
  gl_Position = uViewProj * w;
}
)";

const char* kOutlineFragment = R"(
uniform vec4 uOutline;
out vec4 fragColor;
void main() { fragColor = uOutline; }
)";

struct SurfaceUniforms {
  int model, normalMat, viewProj, texST, tex, mode, quality, color, shade, rim, rimPower, lightDir, lightColor,
      ambient, camPos, adjust, alphaMul, emission;
};

// The surface program's material uniforms as last sent. Toon materials mostly differ only in
// colour, and every glUniform call costs Mesa a validation and a state flush, so unchanged values
// are not sent again.
struct MaterialUniformShadow {
  enum Slot { kColor, kMode, kQuality, kShade, kRim, kRimPower, kAdjust, kAlphaMul, kEmission, kTexST, kSlots };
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

// A flat-shaded shape picks its level as if this much bigger on screen.
constexpr float kFlatDetail = 1.7f;

// How many pixels the mesh's bounding sphere spans in radius (huge when it reaches the eye).
float ScreenRadius(const Mesh& mesh, const Mat4& model, Vec3 camPos, Vec3 camFwd, bool orthographic, float pxPerUnit) {
  float scale = 0;
  for (int c = 0; c < 3; ++c)
    scale = std::max(scale, Vec3{model.at(0, c), model.at(1, c), model.at(2, c)}.Length());
  const float radius = mesh.lodRadius() * scale;
  if (orthographic) return radius * pxPerUnit;
  const float depth = Dot(model.TransformPoint(mesh.lodCenter()) - camPos, camFwd);
  if (depth <= radius) return 1e9f;
  return radius * pxPerUnit / (depth - radius);
}

float Determinant3(const Mat4& m) {
  return m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
         m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
         m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
}

}  // namespace

struct Renderer::Gpu {
  uint64_t generation = 0;
  unsigned surface = 0, outline = 0;
  SurfaceUniforms u{};
  int oModel = -1, oNormalMat = -1, oViewProj = -1, oWidth = -1, oColor = -1;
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
  };
  std::vector<Camera*> cameras;
  std::vector<MeshRenderer*> meshes;
  std::vector<SpriteRenderer*> sprites;
  std::vector<TextMesh*> texts;
  std::vector<Item> items;
  std::vector<Opaque> opaque;
  std::vector<Transparent> transparent;
  std::vector<std::pair<size_t, size_t>> lines;
  std::vector<float> widths;
  // What the surface program was last given, so a run of draws with one material sets it once.
  const Material* lastMaterial = nullptr;
  uint32_t lastRevision = 0;
  bool lastSprite = false;
  MaterialUniformShadow shadow;

  ~Gpu() {
    if (!gl::Available() || generation != gl::Generation()) return;
    auto& g = gl::f;
    if (surface) g.DeleteProgram(surface);
    if (outline) g.DeleteProgram(outline);
    if (quadVao) g.DeleteVertexArrays(1, &quadVao);
    if (quadVbo) g.DeleteBuffers(1, &quadVbo);
    if (quadIbo) g.DeleteBuffers(1, &quadIbo);
  }
};

Renderer::Renderer(World& world) : world_(world), draw2d_(std::make_unique<Draw2D>()) {}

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
  gpu->surface = BuildProgram("surface", kSurfaceVertex, kSurfaceFragment);
  gpu->outline = BuildProgram("outline", kOutlineVertex, kOutlineFragment);
  if (!gpu->surface || !gpu->outline) {
    gl::Unload();
    return false;
  }
  auto U = [&](const char* n) { return g.GetUniformLocation(gpu->surface, n); };
  gpu->u = {U("uModel"), U("uNormalMat"), U("uViewProj"), U("uTexST"), U("uTex"), U("uMode"), U("uQuality"),
            U("uColor"), U("uShade"), U("uRim"), U("uRimPower"), U("uLightDir"), U("uLightColor"), U("uAmbient"),
            U("uCamPos"), U("uAdjust"), U("uAlphaMul"), U("uEmission")};
  gpu->oModel = g.GetUniformLocation(gpu->outline, "uModel");
  gpu->oNormalMat = g.GetUniformLocation(gpu->outline, "uNormalMat");
  gpu->oViewProj = g.GetUniformLocation(gpu->outline, "uViewProj");
  gpu->oWidth = g.GetUniformLocation(gpu->outline, "uWidth");
  gpu->oColor = g.GetUniformLocation(gpu->outline, "uOutline");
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
    for (Camera* cam : cameras) DrawCamera(world, *cam, screen);
  }
  draw2d_->BeginFrame(screen);
  // Copy: an overlay may add or remove overlays (a canvas made during drawing).
  drawing_.clear();
  for (const Overlay& o : overlays_) drawing_.push_back(o.fn);
  for (size_t i = 0; i < drawing_.size(); ++i) (*drawing_[i])(world, *draw2d_);
  drawing_.clear();
  if (gpu_) {
    draw2d_->Flush();
    stats_.drawCalls += draw2d_->stats().batches;
    // The read-back for screenshots wants opaque pixels; UI alpha must not leak into the frame.
    auto& g = gl::f;
    g.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    g.ClearColor(0, 0, 0, 1);
    g.Clear(GL_COLOR_BUFFER_BIT);
    g.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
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

  g.UseProgram(gpu.surface);
  gpu.shadow.Forget();  // a new frame or camera: send every material uniform once
  g.UniformMatrix4fv(gpu.u.viewProj, 1, GL_FALSE, viewProj.m);
  g.Uniform3f(gpu.u.lightDir, lightDir.x, lightDir.y, lightDir.z);
  g.Uniform3f(gpu.u.lightColor, lightColor.r, lightColor.g, lightColor.b);
  g.Uniform3f(gpu.u.ambient, ambientColor.r, ambientColor.g, ambientColor.b);
  g.Uniform3f(gpu.u.camPos, camPos.x, camPos.y, camPos.z);
  g.Uniform1i(gpu.u.tex, 0);
  g.ActiveTexture(GL_TEXTURE0);
  g.FrontFace(GL_CW);  // our triangles are clockwise seen from their front, as x right, y up, z away
  g.Enable(GL_DEPTH_TEST);
  g.DepthFunc(GL_LEQUAL);

  auto setMaterial = [&](const Material& m, bool sprite) {
    Texture* tex = m.mainTexture() ? m.mainTexture().get() : Texture::White().get();
    tex->GlId();
    if (&m == gpu.lastMaterial && m.revision() == gpu.lastRevision && sprite == gpu.lastSprite) return;
    gpu.lastMaterial = &m;
    gpu.lastRevision = m.revision();
    gpu.lastSprite = sprite;
    using S = MaterialUniformShadow;
    S& sh = gpu.shadow;
    Color c = m.color();
    if (sh.Changed(S::kColor, c.r, c.g, c.b, c.a)) g.Uniform4f(gpu.u.color, c.r, c.g, c.b, c.a);
    int mode = sprite || m.shader == ShaderKind::Sprite ? 2 : m.shader == ShaderKind::Unlit ? 1 : 0;
    if (sh.Changed(S::kMode, static_cast<float>(mode))) g.Uniform1i(gpu.u.mode, mode);
    const int quality = m.quality == GraphicsQuality::High ? 1 : 0;
    if (sh.Changed(S::kQuality, static_cast<float>(quality))) g.Uniform1i(gpu.u.quality, quality);
    Color shade = m.GetColor("_ShadeColor", Color(0.66f, 0.6f, 0.78f));
    if (sh.Changed(S::kShade, shade.r, shade.g, shade.b)) g.Uniform3f(gpu.u.shade, shade.r, shade.g, shade.b);
    Color rim = m.GetColor("_RimColor", Color(1, 0.97f, 0.9f, 0.35f));
    if (sh.Changed(S::kRim, rim.r, rim.g, rim.b, rim.a)) g.Uniform4f(gpu.u.rim, rim.r, rim.g, rim.b, rim.a);
    const float rimPower = m.GetFloat("_RimPower", 3.0f), adjust = m.GetFloat("_Adjust3", 0);
    const float alphaMul = m.GetFloat("_OutlineMultiplier", 1);
    if (sh.Changed(S::kRimPower, rimPower)) g.Uniform1f(gpu.u.rimPower, rimPower);
    if (sh.Changed(S::kAdjust, adjust)) g.Uniform1f(gpu.u.adjust, adjust);
    if (sh.Changed(S::kAlphaMul, alphaMul)) g.Uniform1f(gpu.u.alphaMul, alphaMul);
    Color em = m.GetColor("_EmissionColor", Color::Black());
    if (sh.Changed(S::kEmission, em.r, em.g, em.b)) g.Uniform3f(gpu.u.emission, em.r, em.g, em.b);
    Vec2 off = m.GetTextureOffset("_MainTex"), sc = m.GetTextureScale("_MainTex");
    float t = m.GetFloat("_Timera", 0);
    off = off + Vec2{m.GetFloat("_ScrollSpeedX", 0.1f), m.GetFloat("_ScrollSpeedY", 0)} * t;
    if (sh.Changed(S::kTexST, off.x, off.y, sc.x, sc.y)) g.Uniform4f(gpu.u.texST, off.x, off.y, sc.x, sc.y);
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
  // Pixels per world unit at unit depth, for choosing a round mesh's level of detail.
  const float pxPerUnit = cam.orthographic ? screen.y * 0.5f / std::max(1e-4f, cam.orthographicSize)
                                           : screen.y * 0.5f / std::tan(cam.fieldOfView * kDeg2Rad * 0.5f);
  for (MeshRenderer* mr : meshes) {
    if (!mr->isActiveAndEnabled() || !mr->mesh || mr->materials.empty()) continue;
    uint32_t item = static_cast<uint32_t>(items.size());
    bool any = false;
    float d = Dot(mr->object().position() - camPos, camFwd);
    const bool lod = mr->mesh->hasLods();
    Mat4 model = mr->object().WorldMatrix();
    float radiusPx = 0;
    if (lod) radiusPx = ScreenRadius(*mr->mesh, model, camPos, camFwd, cam.orthographic, pxPerUnit);
    for (size_t part = 0; part < mr->mesh->SubMeshCount(); ++part) {
      const Material* m = mr->materials[std::min(part, mr->materials.size() - 1)].get();
      if (!m) continue;
      if (m->transparent) {
        transparent.push_back({d, m->renderQueue, 0, mr, part});
        continue;
      }
      // Flat shading shows every facet, not only the outline: those shapes keep more detail.
      const bool flat = m->shader == ShaderKind::Toon && m->quality == GraphicsQuality::Low;
      SubMesh sm = lod ? mr->mesh->LodFor(flat ? radiusPx * kFlatDetail : radiusPx) : mr->mesh->GetSubMesh(part);
      if (sm.indexCount == 0) continue;
      opaque.push_back({d, item, m, sm});
      any = true;
    }
    ++stats_.meshes;
    if (!any) continue;
    items.push_back({mr, model, NormalMatrix(model), Determinant3(model) < 0});
  }
  StableSortInPlace(opaque.begin(), opaque.end(),
                   [](const Gpu::Opaque& a, const Gpu::Opaque& b) { return a.distance < b.distance; });
  g.Disable(GL_BLEND);
  g.DepthMask(GL_TRUE);
  gpu.lastMaterial = nullptr;
  auto draw = [&](const Gpu::Opaque& o) {
    g.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(o.sub.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(size_t(o.sub.firstIndex) * 4));
    ++stats_.drawCalls;
  };
  for (const Gpu::Opaque& o : opaque) {
    if (!items[o.item].renderer->mesh->Bind()) continue;
    const Gpu::Item& it = items[o.item];
    g.UniformMatrix4fv(gpu.u.model, 1, GL_FALSE, it.model.m);
    g.UniformMatrix4fv(gpu.u.normalMat, 1, GL_FALSE, it.normalMat.m);
    setMaterial(*o.material, false);
    setCull(*o.material, it.mirrored);
    draw(o);
    stats_.triangles += static_cast<int>(o.sub.indexCount / 3);
  }
  // Inverted hulls: the back faces pushed out along the normals, in the outline colour. Drawn after
  // every opaque surface, so the depth test rejects the (large) hidden part of each hull early.
  bool outlineBound = false;
  for (const Gpu::Opaque& o : opaque) {
    const Material* m = o.material;
    if (m->shader != ShaderKind::Toon || m->quality != GraphicsQuality::High) continue;
    float adjust = m->GetFloat("_Adjust3", 0);
    float width = m->GetFloat("_OutlineWidth", 0.02f) * m->GetFloat("_OutlineMultiplier", 1) * (1 + 5 * adjust);
    if (width <= 1e-5f) continue;
    if (!items[o.item].renderer->mesh->Bind()) continue;
    if (!outlineBound) {
      g.UseProgram(gpu.outline);
      g.UniformMatrix4fv(gpu.oViewProj, 1, GL_FALSE, viewProj.m);
      g.Enable(GL_CULL_FACE);
      g.CullFace(GL_FRONT);
      outlineBound = true;
    }
    const Gpu::Item& it = items[o.item];
    Color oc = m->GetColor("_OutlineColor", Color(0.16f, 0.1f, 0.14f));
    float boost = std::max(0.0f, adjust) * 3;
    g.UniformMatrix4fv(gpu.oModel, 1, GL_FALSE, it.model.m);
    g.UniformMatrix4fv(gpu.oNormalMat, 1, GL_FALSE, it.normalMat.m);
    g.Uniform1f(gpu.oWidth, width);
    g.Uniform4f(gpu.oColor, std::min(1.0f, oc.r + boost), std::min(1.0f, oc.g + boost), std::min(1.0f, oc.b + boost),
                1);
    g.FrontFace(it.mirrored ? GL_CCW : GL_CW);
    draw(o);
  }
  if (outlineBound) g.UseProgram(gpu.surface);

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
      g.UseProgram(gpu.surface);
      g.UniformMatrix4fv(gpu.u.model, 1, GL_FALSE, model.m);
      g.UniformMatrix4fv(gpu.u.normalMat, 1, GL_FALSE, normalMat.m);
      setMaterial(*m, false);
      setCull(*m, Determinant3(model) < 0);
      g.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(sm.indexCount), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(size_t(sm.firstIndex) * 4));
      ++stats_.drawCalls;
      ++stats_.meshes;
      continue;
    }
    g.UseProgram(gpu.surface);
    g.UniformMatrix4fv(gpu.u.model, 1, GL_FALSE, identity.m);
    g.UniformMatrix4fv(gpu.u.normalMat, 1, GL_FALSE, identity.m);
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

}  // namespace pk
