// PathExtrusion: the state and operations of the path tool, independent of the scene. The
// PathObject component is this plus the object's mesh filter, renderer and mesh collider; the
// extrude command uses it on its own.
//
// Every operation that fails (no source mesh, a source mesh outside the limits, a malformed path,
// a result over the size limits) logs one error and leaves every field and the installed meshes
// as they were.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "authoring/path/bezier.h"
#include "authoring/path/extrusion.h"
#include "authoring/path/path_object_editor_data.h"
#include "platform/core/math.h"
#include "platform/render/mesh.h"

namespace sb {

class PathExtrusion {
 public:
  PathExtrusion() = default;
  virtual ~PathExtrusion() = default;
  PathExtrusion(const PathExtrusion&) = delete;
  PathExtrusion& operator=(const PathExtrusion&) = delete;

  // Fields in declared order (saved with the level; see RegisterPathComponents).
  PathObjectEditorData editorData;
  Bezier bezier;  // no points until CreateNewPath
  MeshPtr mesh;   // the source mesh
  std::vector<float> distinctVertexPositions;
  std::vector<Vector3> verticesOffset;
  std::vector<Vector3> tangentsAveraged;
  std::vector<Vector3> tangents;  // after a rebuild equal to tangentsAveraged
  std::vector<Vector3> points;
  std::vector<Vector3> binorms;
  std::vector<Vector3> normals;
  int VertCount = 0;
  float MeshWidth = 0;
  float MeshLength = 0;
  float MeshHeight = 0;
  float CustomWidthOfCollider = 0;
  float CustomHeightOfCollider = 0;
  bool UseMeshCollider = true;
  bool NewMeshNeedsUpdate = false;
  int RotationAngle = 0;
  // An ExtrusionAxis value (Z = 0, X = 1), kept as its number so scene files and the inspector
  // can hold it; any other number reads as Z.
  int extrusionAxis = static_cast<int>(ExtrusionAxis::Z);
  ExtrusionAxis Axis() const { return extrusionAxis == 1 ? ExtrusionAxis::X : ExtrusionAxis::Z; }

  // World position used when there is no scene object (the extrude command).
  Vector3 position;
  // Results when there is no scene object: the generated mesh and the collision mesh.
  MeshPtr generatedMesh;
  MeshPtr collisionMesh;

  // A new one-segment path at the object's position, a new editor record, and UpdateMesh
  // subscribed to the path's event. Does not rebuild.
  void CreateNewPath();
  // "X" or "Z"; anything else changes nothing. Does not rebuild.
  void ChangeExtrusionAxis(const std::string& axis);
  // RotatePoints of the path by RotationAngle. Does not rebuild.
  void RotatePath();
  // Reads the source mesh into slices and dimensions, then UpdateMesh.
  void UpdateNewMesh();
  // Rebuilds the generated mesh (and the collider when UseMeshCollider is set).
  void UpdateMesh();
  void UpdateCollider();
  void DisableCollider();
  void ResetCollider();

  // Subscribes UpdateMesh to the path's event once (CreateNewPath does it; call after loading).
  void ConnectPath();

 protected:
  virtual Vector3 ObjectPosition() const { return position; }
  virtual bool HasMaterial() const { return true; }
  // Installs a rebuilt mesh (the mesh filter's shared mesh and the renderer's material).
  virtual void InstallGeneratedMesh(MeshPtr m) { generatedMesh = std::move(m); }
  // Installs the collision mesh; null clears it.
  virtual void InstallCollisionMesh(MeshPtr m) { collisionMesh = std::move(m); }
  // The closed unit cube centred on the origin used as the box template.
  virtual MeshPtr BoxTemplate() const;

 private:
  PathExtruder extruder_;
  PathSamples samples_;
  MeshPtr spare_;  // the generated mesh before the current one
  int subscription_ = 0;
};

}  // namespace sb
