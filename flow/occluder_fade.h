// Keeps the followed player in sight: whatever comes between the camera and the player (the
// pieces of a falling building, a wall, a crate) is drawn see-through while it does, and turns
// solid again once it no longer does. It changes nothing but MeshRenderer::seeThrough, so the
// game's state, physics and callbacks are the same with or without it.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"

namespace sb {

template <class T>
class TypeBuilder;
class Camera;
class MeshRenderer;

// On the main camera. Every frame (LateUpdate, after the follow and the shake have placed the
// view) the sight line runs from the eye to `aimHeight` above the target's origin, thickened to
// a tube of `radius` world units so the screen area around the player stays clear too. A drawn
// mesh whose box (its mesh bounds in its own frame, so a tilted piece counts by its real shape)
// cuts that tube is an occluder: its seeThrough eases up to `strength` within `fadeIn` seconds,
// and back to 0 within `fadeOut` seconds when it stops occluding, so pieces tumbling in and out
// of the line do not flicker. Never faded: the target's own hierarchy, the hierarchies listed in
// `keepSolid` (the hose gear), and a mesh whose box holds the aim point (the floor, boat or
// room the player is in). Cost: one box test per live mesh renderer a frame, on bounds the
// visibility pass keeps cached anyway.
class OccluderFade : public Component {
  SB_COMPONENT(OccluderFade)
 public:
  static void Describe(TypeBuilder<OccluderFade>& t);

  Ref<GameObject> target;                  // the followed object; without one nothing is faded
  std::vector<Ref<GameObject>> keepSolid;  // hierarchies never faded
  float aimHeight = 1.0f;   // above the target's origin (the player's chest)
  float radius = 0.45f;     // of the sight tube, world units
  float strength = 0.7f;    // the see-through share an occluder reaches (0..1)
  float fadeIn = 0.12f;     // seconds from solid to `strength`
  float fadeOut = 0.35f;    // seconds from `strength` back to solid

  // Whether the box `local` of an object with `localToWorld` cuts the tube of `radius` around
  // the segment from eye to aim. The tube ends `radius` short of the aim, so what only touches
  // the player from behind or beside does not count.
  static bool Occludes(const Bounds& local, const Matrix4x4& localToWorld, Vector3 eye, Vector3 aim, float radius);

  // Renderers this component has made see-through and not yet returned to solid.
  int fadedCount() const { return static_cast<int>(faded_.size()); }

  void Start() override;
  void LateUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  bool Kept(const Transform* t) const;
  void Release();  // every faded renderer back to solid at once
  Ref<Camera> camera_;
  std::vector<Ref<MeshRenderer>> faded_;
};

}  // namespace sb
