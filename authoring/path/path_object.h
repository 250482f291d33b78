// PathObject: the path tool as a scene component. The generated mesh goes to the object's
// MeshFilter (with `material` on its MeshRenderer), the collision mesh to its MeshCollider; the
// component adds whichever of the three is missing when it wakes up or first installs a result.
//
// Generated vertices are world positions minus the object's world position, so the object is
// expected to have no rotation and unit scale. Everything here runs in the editor and tools only;
// play uses the saved meshes as they are.
#pragma once

#include <memory>
#include <vector>

#include "authoring/path/path_extrusion.h"
#include "platform/core/component.h"
#include "platform/render/material.h"
#include "platform/render/overlay.h"

namespace sb {

template <class T>
class TypeBuilder;

class PathObject : public Component, public PathExtrusion {
  SB_COMPONENT(PathObject)
 public:
  static void Describe(TypeBuilder<PathObject>& t);

  MaterialPtr material;

  // Adds the missing MeshRenderer, MeshFilter and MeshCollider; reconnects a loaded path's event.
  void Awake() override;

  // The overlay lines of the latest rebuild for the flags of editorData: normals (blue), tangents
  // (red), binormals (cyan), each 15 units from every sample point, in that order.
  void AppendOverlayLines(std::vector<OverlayLine>& out) const;
  // The same, added to the renderer's overlay lines for this frame (the editor calls this while
  // it draws its scene overlays, whether the object is selected or not).
  void DrawOverlayLines() const;

 protected:
  Vector3 ObjectPosition() const override;
  bool HasMaterial() const override { return material != nullptr; }
  void InstallGeneratedMesh(MeshPtr m) override;
  void InstallCollisionMesh(MeshPtr m) override;

 private:
  void EnsureRequiredComponents();
};

// Registers PathObject with the component registry (and the render and physics components it
// needs). Registering twice is harmless.
void RegisterPathComponents();

}  // namespace sb
