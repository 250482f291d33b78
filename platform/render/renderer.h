// The renderer: an EngineSystem whose Render hook
//   1. works out visibility on the CPU (each enabled MeshRenderer's world bounds against the view
//      frustum of every enabled camera) and calls OnBecameVisible / OnBecameInvisible on the
//      components of a renderer's object when it enters the view of some camera / leaves the view
//      of all of them (disabling a renderer counts as leaving; a renderer on an inactive object
//      goes back to invisible silently, since its components get no callbacks);
//   2. when a GL context is attached, draws the main camera's view: a shadow map from the first
//      directional light, the lit scene (small meshes batched per material into one draw), the
//      particles, the overlay lines and the 2D overlay, then the post-draw hooks (debug UI).
// Without GL only step 1 runs, so headless games and tests get the same callbacks, frame for
// frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace sb {

class MeshRenderer;
class Camera;

struct RenderStats {
  int drawCalls = 0;          // GL draw calls of the last drawn frame
  int visibleRenderers = 0;   // visible to the main camera
  int batchedRenderers = 0;   // drawn through the per-material batches
  int triangles = 0;
  int particles = 0;
  // Texture traffic of the last drawn frame: whole textures sent to GL (new, resized or wholly
  // changed), textures updated in place (only edited rectangles sent), and the bytes of both.
  int textureUploads = 0;
  int textureUpdates = 0;
  int64_t textureBytes = 0;
  double submitMs = 0;        // CPU time to build and submit the last drawn frame
  double buildMs = 0;         // of which gathering and batching the renderers (before any GL)
  double shadowMs = 0;        // of which the shadow pass (the driver's vertex work included)
  double litMs = 0;           // of which the lit pass
  double overlayMs = 0;       // of which particles, lines and the 2D overlay
  int64_t framesDrawn = 0;
};

class Renderer : public EngineSystem {
 public:
  using ProcLoader = void* (*)(const char* name);

  Renderer();
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Takes the GL context current on this thread (functions looked up through loader). On failure
  // logs once that the game runs without pictures, and stays without GL. Free GL resources with
  // DetachGL while the context is still current.
  bool AttachGL(ProcLoader loader);
  void DetachGL();
  bool hasGL() const { return gpu_ != nullptr; }
  // "OpenGL 4.5 (Core Profile) Mesa ... / llvmpipe", or "" without GL.
  std::string glDescription() const;

  // When false (offscreen runs), frames are drawn only when asked for with RequestDraw (a
  // screenshot); visibility still runs every frame.
  void SetDrawEveryFrame(bool every) { drawEveryFrame_ = every; }
  void RequestDraw() { drawRequested_ = true; }

  // Clears the overlay lists of the previous frame (they stay until then, so a screenshot taken
  // between frames still shows them). Overlays are submitted in Update / LateUpdate, or from a
  // system's Render added before the renderer.
  void BeginFrame() override;
  void Render() override;
  void SceneUnloading(Scene& old) override;

  // Visibility pass alone (Render runs it first).
  void UpdateVisibility();
  // Draws one frame now (no-op without GL). Returns whether it drew.
  bool DrawFrame();
  // The last drawn picture, RGBA8, top row first. False without GL.
  bool ReadPixels(std::vector<uint8_t>* rgba, int* width, int* height);
  // Draws if nothing was drawn this frame, then writes the picture as PNG. False (with one error
  // logged) without GL or when the file cannot be written.
  bool SaveScreenshot(const std::string& path);

  // Run after the scene and overlays are drawn, before the frame is shown (debug UI).
  int AddPostDrawHook(std::function<void()> hook);
  void RemovePostDrawHook(int id);

  const RenderStats& stats() const { return stats_; }

  struct Gpu;  // GL resources (gpu_resources.h)

 private:
  std::unique_ptr<Gpu> gpu_;
  RenderStats stats_;
  bool drawEveryFrame_ = true;
  bool drawRequested_ = false;
  int64_t lastDrawnFrame_ = -1;
  std::vector<std::pair<int, std::function<void()>>> hooks_;
  int nextHook_ = 1;
};

// Frustum test used by the visibility pass: true when the box touches the inside of the frustum
// of viewProjection (GL clip space).
bool BoundsInFrustum(const Bounds& box, const Matrix4x4& viewProjection);

}  // namespace sb
