// The rendering components: MeshFilter (which mesh), MeshRenderer (how and whether it is drawn,
// and its visibility callbacks), Camera, Light, plus the scene-wide RenderSettings. None of them
// needs a GL context; the Renderer system draws them when there is one.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace sb {

template <class T>
class TypeBuilder;

class MeshFilter : public Component {
  SB_COMPONENT(MeshFilter)
 public:
  static void Describe(TypeBuilder<MeshFilter>& t);
  std::shared_ptr<Mesh> sharedMesh;
};

// Vertex of the world-space copy the renderer batches small meshes from.
struct WorldVertex {
  Vector3 position;
  Vector3 normal;
  Vector2 uv;
  uint32_t rgba;  // vertex colour, bytes r g b a in memory order
};

class MeshRenderer : public Component {
  SB_COMPONENT(MeshRenderer)
 public:
  MeshRenderer();
  ~MeshRenderer() override;
  static void Describe(TypeBuilder<MeshRenderer>& t);

  std::shared_ptr<Material> sharedMaterial;
  bool castShadows = true;
  // Share of its pixels left out when drawn, 0 solid .. 1 gone, in an ordered screen pattern, so
  // what is behind shows through with no sorting or blending and depth stays right. Shadows are
  // unaffected. Runtime state set by game code each frame (the camera's occluder fade); not saved.
  float seeThrough = 0;

  // The mesh of the MeshFilter on the same object, or null.
  Mesh* mesh() const;
  // World-space bounds of the mesh (cached; recomputed when the transform or mesh changed).
  // False when there is no mesh.
  bool GetWorldBounds(Bounds* out) const;
  // Bounds of the mesh in the object's own frame (what the world bounds are made from).
  bool GetLocalBounds(Bounds* out) const;
  // Visible to at least one camera at the last render.
  bool isVisible() const { return visible_; }

  // Every live MeshRenderer, in creation order (the renderer's and the visibility pass's list).
  static const std::vector<MeshRenderer*>& All();

  // Renderer bookkeeping (not for game code).
  struct Cache {
    const Mesh* mesh = nullptr;
    uint64_t meshVersion = 0;
    uint64_t transformChange = 0;
    Bounds localBounds, worldBounds;
    bool hasBounds = false;
    // World-space vertices for batching, valid when batchVersion matches meshVersion and
    // batchChange matches transformChange.
    std::vector<WorldVertex> world;
    uint64_t batchVersion = 0, batchChange = 0;
    const Mesh* batchMesh = nullptr;
  };
  Cache& cache() const { return cache_; }
  void SetVisibleState(bool v) { visible_ = v; }

 private:
  mutable Cache cache_;
  bool visible_ = false;
};

class Camera : public Component {
  SB_COMPONENT(Camera)
 public:
  Camera();
  ~Camera() override;
  static void Describe(TypeBuilder<Camera>& t);

  // Added to the eye's position when the view is built (a camera shake), never to the
  // transform: whatever moves the camera keeps working from its true place.
  Vector3 viewOffset;
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Color backgroundColor = Color::Hex(0x8fd3ff);
  float depth = 0;  // cameras draw in increasing depth

  // The first enabled active camera tagged "MainCamera", else the first enabled active camera.
  static Camera* main();
  // A camera main() returns ahead of every other while it is active and enabled (the editor's view
  // camera, which must not change the scene's own cameras). Null clears it; destroying the camera
  // clears it too.
  static void SetMainOverride(Camera* camera);
  static const std::vector<Camera*>& All();

  // Width / height of the screen this camera draws to (the renderer's screen).
  float aspect() const;
  Matrix4x4 worldToCameraMatrix() const;   // GL view matrix (camera looks down -z)
  Matrix4x4 projectionMatrix() const;
  Matrix4x4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }
  // Screen pixels with the origin at the bottom-left corner and y growing upward (the same
  // convention as the pointer position the input reports), z the distance along the view direction.
  Vector3 WorldToScreenPoint(Vector3 world) const;
  // Ray through a screen pixel (origin bottom-left): origin on the near plane, unit direction.
  void ScreenPointToRay(Vector2 screen, Vector3* origin, Vector3* direction) const;

 private:
};

class Light : public Component {
  SB_COMPONENT(Light)
 public:
  Light();
  ~Light() override;
  static void Describe(TypeBuilder<Light>& t);

  // Directional only: the light travels along the transform's forward.
  Color color = Color(1, 0.96f, 0.9f);
  float intensity = 1.0f;
  bool shadows = true;
  float shadowStrength = 0.6f;  // 0 no darkening .. 1 black shadows

  // The first enabled active light, or null.
  static Light* main();
  static const std::vector<Light*>& All();

 private:
};

// Scene-wide look: ambient light and linear fog by distance from the camera.
struct RenderSettings {
  static Color ambientLight;
  static bool fog;
  static Color fogColor;
  static float fogStartDistance;
  static float fogEndDistance;
  static float shadowDistance;  // shadows are drawn up to this far from the camera
  // Renderers whose world bounds are smaller than this (metres) along every axis cast no shadow:
  // a loose fragment's speck of shadow is not worth drawing it a second time. 0: all cast.
  static float shadowMinCasterSize;
  static void Reset();
};

void RegisterRenderComponents();

}  // namespace sb
