// The passes of one drawn frame (internal to platform/render), in the order Renderer::DrawFrame
// runs them:
//   ClearTarget      the window's framebuffer to the camera's background colour
//   MakeFrameView    the main camera's view and the directional light's shadow box (CPU only)
//   CollectDrawList  renderers seen by the camera or casting into the shadow box, grouped per
//                    material: small meshes copied into the frame's batch in world space, big
//                    ones kept as items with a model matrix (CPU only). Within a group the batch
//                    holds the casters the camera does not see, then the seen casters, then the
//                    seen non-casters, so each pass draws one range: the shadow pass casters
//                    only, the lit pass what is seen only.
//   UploadBatches    the batch's vertices and indices into the shared stream buffers
//   ShadowPass       depth of the casting groups into the shadow map
//   LitPass          the groups, opaque first, then translucent without depth writes
//   ParticlePass     camera-facing quads, soft discs then lit drops, blended, no depth writes
//   OverlayLinePass  the overlay's 3D lines, over the scene
//   Overlay2DPass    the 2D overlay in screen pixels, in submission order
// Each pass sets the GL state it relies on; none restores it except where a later pass of the
// same frame depends on it, as noted there.
#pragma once

#include <memory>
#include <vector>

#include "platform/render/gpu_resources.h"

namespace sb {

// What one drawn frame looks through: window size, the main camera (null: only the 2D overlay
// is drawn) and the light's space.
struct FrameView {
  int width = 0, height = 0;
  Camera* camera = nullptr;
  Light* light = nullptr;
  Matrix4x4 viewProj;
  Vector3 camPos, camRight, camUp, camForward;
  Vector3 lightDir;    // direction the light travels, normalised
  bool shadows = false;
  Matrix4x4 lightVP;   // the shadow box's clip space
};

struct LargeItem {
  std::shared_ptr<Mesh> mesh;
  Matrix4x4 model;
  bool seen = true;   // by the camera: drawn in the lit pass
  bool casts = true;  // into the shadow box: drawn in the shadow pass
};

// A run of the uploaded index buffer.
struct IndexRange {
  uint32_t first = 0, count = 0;
};

// The renderers of one material in this frame (see-through ones apart, one group per material
// and level, so the batches of the solid ones stay whole).
struct DrawGroup {
  Material* material = nullptr;
  std::shared_ptr<Material> keep;
  float seeThrough = 0;  // MeshRenderer::seeThrough of its renderers, in steps of 1/16
  // Indices into the frame's batch vertices, by role (see CollectDrawList).
  std::vector<uint32_t> castOnly, seenAndCast, seenOnly;
  std::vector<LargeItem> large;
  IndexRange shadowRange, litRange;  // in the uploaded index buffer
  bool castShadows = true;
};

using DrawList = std::vector<DrawGroup>;

// See-through shares are drawn in this many steps: the lit shader's ordered pattern is 4x4.
constexpr int kSeeThroughLevels = 16;

// True when c's object belongs to the engine's current scene.
bool InCurrentScene(const Component* c);

namespace passes {

void ClearTarget(const FrameView& view);
FrameView MakeFrameView(int width, int height, Camera* camera, Light* light);
void CollectDrawList(Renderer::Gpu& g, const FrameView& view, DrawList* list, RenderStats* stats);
void UploadBatches(Renderer::Gpu& g);
void ShadowPass(Renderer::Gpu& g, const FrameView& view, const DrawList& list, RenderStats* stats);
void LitPass(Renderer::Gpu& g, const FrameView& view, const DrawList& list, RenderStats* stats);
void ParticlePass(Renderer::Gpu& g, const FrameView& view, RenderStats* stats);
void OverlayLinePass(Renderer::Gpu& g, const FrameView& view, RenderStats* stats);
void Overlay2DPass(Renderer::Gpu& g, const FrameView& view, RenderStats* stats);

}  // namespace passes
}  // namespace sb
