#pragma once
// The rendering service. Each frame (its Render hook) it draws every active Camera in order of
// depth: clear, opaque meshes (MeshRenderer), then sprites (SpriteRenderer) and 3D texts (TextMesh)
// back to front with alpha, and finally the overlays — the UI canvases and anything else 2D —
// through one Draw2D, on top of all cameras.
//
// Overlays instead of "the UI service renders after the renderer": services run in registration
// order, which depends on who calls EnsureService first; overlays have an explicit order and work
// whichever service was made first.
//
// Without a GL context (HeadlessPlatform, plain tests) Render still runs the overlays, so UI code
// paths are exercised and Draw2D counts what would be drawn; nothing touches GL.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/service.h"
#include "engine/render/draw2d.h"

namespace pk {

class World;
class Camera;

// What the platform hands over once a GL context is current.
struct GpuContext {
  bool gles = true;  // must be true: the renderer runs on GL ES 3 only (gl::Load refuses others)
  void* (*getProcAddress)(const char* name) = nullptr;
};

struct RenderStats {
  int cameras = 0;
  int meshes = 0;
  int sprites = 0;
  int texts = 0;
  int drawCalls = 0;  // 3D draw calls plus Draw2D batches
  int triangles = 0;  // of the opaque 3D surfaces (outline passes not counted)
  int outlined = 0;   // parts the screen-space outline pass drew round
  int stillParts = 0;  // opaque parts that came from the kept picture of still parts, not drawn again
  int culled = 0;      // mesh renderers left out because they were off the screen
  int stillOutlines = 0;  // 1 when the still parts' outlines came from the kept picture too
};

class Renderer final : public Service {
 public:
  explicit Renderer(World& world);
  ~Renderer() override;

  using OverlayFn = std::function<void(World&, Draw2D&)>;
  // Lower order draws first (further below). Returns an id for RemoveOverlay.
  int AddOverlay(int order, OverlayFn fn);
  void RemoveOverlay(int id);

  Draw2D& draw2d() { return *draw2d_; }
  // A GL context is attached and still alive (the platform may have destroyed it).
  bool hasGpu() const;
  const RenderStats& stats() const { return stats_; }
  // How many times the kept picture of the still parts has been drawn anew since the start.
  uint64_t stillPicturesDrawn() const { return stillPicturesDrawn_; }

  // Colour the screen is cleared to when no camera is active.
  Color emptyScreenColor = Color::Hex(0x202430);
  // One directional light for the whole scene (towards the light), warm and from the upper left
  // front, as a cartoon room is lit; ambient lifts the shadow side.
  Vec3 lightDirection{-0.45f, 0.8f, -0.55f};
  Color lightColor{1.0f, 0.98f, 0.94f};
  Color ambientColor{0.42f, 0.42f, 0.5f};
  // Opaque parts that have not changed for kStillFrames frames (the walls, the floor, the
  // furniture) are drawn once into a picture with its depth, which each frame starts from; only
  // what moves is drawn again. Anything about a part that changes (where it is, its mesh, its
  // material or texture, the camera or the light) draws the picture anew. Off: every part is
  // drawn every frame.
  bool keepStillParts = true;
  static constexpr uint32_t kStillFrames = 30;
  // Copying the picture in costs about one full-screen pass, so it is only used for at least this
  // many still parts (a game page's backdrop alone, or the doll at rest, are cheaper drawn).
  static constexpr int kMinStillParts = 8;

  // Draws a whole frame now (cameras + overlays) into the current framebuffer.
  void RenderFrame(World& world);
  // True from RenderFrame until the platform presents: the back buffer holds a complete frame.
  bool frameReady() const { return frameReady_; }
  void MarkPresented() { frameReady_ = false; }

  // Reads the current framebuffer (after RenderFrame, before the platform presents): RGBA rows,
  // bottom row first, alpha forced opaque. False without a GL context.
  bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) const;

  // --- platform side
  bool AttachGpu(const GpuContext& context);  // false (logged) when shaders fail to build
  void DetachGpu();

  void Render(World& world) override;

  struct Gpu;

 private:
  struct Overlay {
    int id;
    int order;
    std::shared_ptr<const OverlayFn> fn;
  };
  void DrawCamera(World& world, Camera& camera, Vec2 screen);
  // How a frame drawn over the kept picture of the still parts comes by their outlines.
  enum class Lines {
    Drawn,  // drawn with the rest (or no picture): every outlined part goes through the edge pass
    Bake,   // the picture has no outlines yet: its parts' lines are painted into it, then all drawn
    Kept,   // taken from the picture, except near what moves (Gpu::live), where they are drawn
  };
  void DrawOutlines(Camera& camera, const Mat4& viewProj, Vec2 screen, Lines lines);
  bool EnsureOutlineTarget(int width, int height);
  bool EnsureStillTarget(int width, int height);

  World& world_;
  std::unique_ptr<Draw2D> draw2d_;
  std::unique_ptr<Gpu> gpu_;
  std::vector<Overlay> overlays_;
  std::vector<std::shared_ptr<const OverlayFn>> drawing_;  // this frame's overlays, reused
  int nextOverlayId_ = 1;
  RenderStats stats_;
  uint64_t stillPicturesDrawn_ = 0;
  bool frameReady_ = false;
};

}  // namespace pk
