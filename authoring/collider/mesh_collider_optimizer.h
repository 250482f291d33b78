// MeshColliderOptimizer: replaces its object's collision mesh by a simplified copy of the visible
// mesh, and can put the initial mesh back. The visible mesh (the MeshFilter's) is never changed;
// only the MeshCollider's shared mesh is replaced. Simplification always starts from initMesh,
// never from an earlier result.
//
// The component needs a MeshCollider and a MeshFilter on its object; Awake adds whichever is
// missing.
#pragma once

#include <memory>

#include "authoring/collider/collider_simplification.h"
#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/render/mesh.h"

namespace sb {

class MeshCollider;
template <class T>
class TypeBuilder;

class MeshColliderOptimizer : public Component {
  SB_COMPONENT(MeshColliderOptimizer)
 public:
  static void Describe(TypeBuilder<MeshColliderOptimizer>& t);

  // Fields in declared order.
  MeshPtr initMesh;            // the filter's shared mesh at enabling, or the collider's at a reset
  Ref<MeshCollider> mCollider;  // looked up when missing
  MeshProperties mp;
  MeshPtr savedMesh;           // for the authoring tools; no operation here reads or writes it

  // A newly added optimizer starts with the initial mesh in the collider: the first enabling
  // step after being added is followed by the reset.
  void OnAdded() override { resetWhenEnabled_ = true; }
  void Awake() override;
  void OnEnable() override;

  // initMesh = the mesh filter's shared mesh; mCollider = the object's mesh collider.
  void GetInit();
  // At most mp.optimizationFactor x 25 contractions (truncated). None: the collider gets initMesh.
  // Bad settings or a mesh that cannot be simplified: one warning, and the collider gets initMesh.
  void SimplifyMeshCollider(const MeshProperties& properties);
  // Puts initMesh back into the collider (taking the collider's mesh as initMesh if still empty).
  void Reset();
  // Warns "Need an Optimized Collider zudar :3" when the collider holds no mesh. Otherwise a
  // collision mesh with no file of its own (a simplified one) is written as a mesh asset under
  // meshes/generated/ (render_assets.h) and keeps that asset path, so the saved level refers to
  // the file; a failed write is logged as an error.
  void SaveOptimizedCollider();
  // Installs mesh as the collision mesh; without a mesh or a collider warns
  // "Add a path first zudar :3" and changes nothing.
  void LoadSavedMesh(MeshPtr mesh);

 private:
  void SimplifyWithOwnProperties() { SimplifyMeshCollider(mp); }
  MeshCollider* Collider();
  bool resetWhenEnabled_ = false;
};

// Registers MeshColliderOptimizer and the render module's asset kinds its meshes are saved as.
void RegisterColliderComponents();

}  // namespace sb
