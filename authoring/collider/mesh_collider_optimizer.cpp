/*
 * Gives an object a simplified collision mesh made from its visible one. Enabling captures the
 * filter's mesh as initMesh, SimplifyMeshCollider installs a mesh derived from it on the collider,
 * and Reset installs initMesh itself. SaveOptimizedCollider then stores whatever mesh the collider
 * holds at that moment.
 */
#include "authoring/collider/mesh_collider_optimizer.h"

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/physics/collider.h"
#include "platform/render/render_assets.h"
#include "platform/render/render_components.h"

namespace sb {

void MeshColliderOptimizer::Describe(TypeBuilder<MeshColliderOptimizer>& t) {
  t.Field("initMesh", &MeshColliderOptimizer::initMesh);
  t.Field("mCollider", &MeshColliderOptimizer::mCollider);
  // The settings are saved with the level, so the collision mesh can be rebuilt from them.
  t.Field("mp.connectingMode", &MeshColliderOptimizer::mp, &MeshProperties::connectingMode);
  t.Field("mp.optimizationFactor", &MeshColliderOptimizer::mp, &MeshProperties::optimizationFactor);
  t.Field("mp.meshStyle", &MeshColliderOptimizer::mp, &MeshProperties::meshStyle);
  t.Field("savedMesh", &MeshColliderOptimizer::savedMesh);
  t.Op("GetInit", &MeshColliderOptimizer::GetInit);
  // Bound to the wrapper without parameters, which passes the component's own mp.
  t.Op("SimplifyMeshCollider", &MeshColliderOptimizer::SimplifyWithOwnProperties);
  t.Op("Reset", &MeshColliderOptimizer::Reset);
  t.Op("SaveOptimizedCollider", &MeshColliderOptimizer::SaveOptimizedCollider);
}

void RegisterColliderComponents() {
  ComponentRegistry::Get().Register<MeshColliderOptimizer>();
  // Saved levels refer to the collision meshes as mesh assets.
  RegisterRenderAssetKinds();
}

void MeshColliderOptimizer::Awake() {
  // Adds only what the object lacks, so an existing collider or filter keeps its mesh.
  if (!gameObject()->GetComponent<MeshCollider>()) gameObject()->AddComponent<MeshCollider>();
  if (!gameObject()->GetComponent<MeshFilter>()) gameObject()->AddComponent<MeshFilter>();
}

// GetInit goes first so that Reset installs the mesh just looked up. Clearing the flag limits this
// to once per OnAdded; later enablings refresh initMesh but leave the collider's mesh alone.
void MeshColliderOptimizer::OnEnable() {
  GetInit();
  if (resetWhenEnabled_) {
    resetWhenEnabled_ = false;
    Reset();
  }
}

// Remembers the collider once found; returns null when the object has none.
MeshCollider* MeshColliderOptimizer::Collider() {
  if (!mCollider) mCollider = gameObject()->GetComponent<MeshCollider>();
  return mCollider.Get();
}

void MeshColliderOptimizer::GetInit() {
  MeshFilter* filter = gameObject()->GetComponent<MeshFilter>();
  // Replaces initMesh even when the filter is missing or empty, leaving it null; Reset can then
  // take the collider's mesh instead.
  initMesh = filter ? filter->sharedMesh : nullptr;
  mCollider = gameObject()->GetComponent<MeshCollider>();
}

void MeshColliderOptimizer::SimplifyMeshCollider(const MeshProperties& properties) {
  MeshCollider* collider = Collider();
  if (!collider) {
    Log::Warning("MeshColliderOptimizer on \"" + gameObject()->name + "\": no MeshCollider to simplify");
    return;
  }
  if (!initMesh) {
    // Nothing to start from; installing "nothing" would silently drop the collider's mesh.
    Log::Warning("MeshColliderOptimizer on \"" + gameObject()->name +
                 "\": no initial mesh (enable the component or reset it first); the collider is unchanged");
    return;
  }
  ColliderSimplification result = SimplifyCollider(*initMesh, properties);
  if (!result.warning.empty())
    Log::Warning("MeshColliderOptimizer on \"" + gameObject()->name + "\": " + result.warning);
  // With no simplified mesh the collider goes back to initMesh, which also removes the result of
  // an earlier run.
  collider->SetSharedMesh(result.mesh ? result.mesh : initMesh);
}

void MeshColliderOptimizer::Reset() {
  if (!initMesh) {
    // Without this step the call below would install null and the collider would lose its mesh.
    if (MeshCollider* c = Collider()) initMesh = c->sharedMesh;
  }
  if (MeshCollider* c = Collider()) c->SetSharedMesh(initMesh);
}

void MeshColliderOptimizer::SaveOptimizedCollider() {
  MeshCollider* c = Collider();
  if (!c || !c->sharedMesh) {
    Log::Warning("Need an Optimized Collider zudar :3");
    return;
  }
  // A simplified mesh exists only in memory until it has a file; a mesh with one keeps it.
  std::string why;
  // An empty returned path signals failure, and why then holds the reason.
  if (StoreGeneratedMesh(*c->sharedMesh, &why).empty())
    Log::Error("MeshColliderOptimizer on \"" + gameObject()->name + "\": the collision mesh cannot be stored: " + why);
}

void MeshColliderOptimizer::LoadSavedMesh(MeshPtr mesh) {
  // Tests the stored reference without the lookup that Collider() does, so GetInit or another
  // operation must have set mCollider before.
  if (!mesh || !mCollider) {
    Log::Warning("Add a path first zudar :3");
    return;
  }
  mCollider->SetSharedMesh(std::move(mesh));
}

}  // namespace sb
