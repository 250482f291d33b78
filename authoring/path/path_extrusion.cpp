/*
 * Keeps the path tool's state and drives a rebuild from source mesh to installed results.
 * UpdateNewMesh caches the slices of the source, and UpdateMesh combines them with the path to
 * build the mesh, then refreshes the collider from the same samples. UpdateNewMesh must therefore
 * have succeeded once before UpdateMesh can work. After that, the path's event can trigger
 * UpdateMesh alone.
 */
#include "authoring/path/path_extrusion.h"

#include <utility>

#include "platform/core/log.h"

namespace sb {

void PathExtrusion::CreateNewPath() {
  bezier = Bezier(ObjectPosition());  // drops the old record's subscribers
  // The old subscription went away with the old path; without this reset ConnectPath would return
  // early and the new path would never trigger a rebuild.
  subscription_ = 0;
  editorData = PathObjectEditorData(bezier.NumSegments());
  ConnectPath();
}

void PathExtrusion::ConnectPath() {
  // A nonzero id means the path is already connected, so a repeated call does not cause two
  // rebuilds per event. The callback holds this object's address.
  if (subscription_ != 0) return;
  subscription_ = bezier.UpdateMeshEvent.Subscribe([this] { UpdateMesh(); });
}

void PathExtrusion::ChangeExtrusionAxis(const std::string& axis) {
  if (axis == "X") extrusionAxis = static_cast<int>(ExtrusionAxis::X);
  else if (axis == "Z") extrusionAxis = static_cast<int>(ExtrusionAxis::Z);
}

void PathExtrusion::RotatePath() { bezier.RotatePoints(RotationAngle); }

void PathExtrusion::UpdateNewMesh() {
  if (!mesh) {
    Log::Error("No mesh chosen");
    return;
  }
  SourceSlices slices;
  std::string why;
  if (!GetNewMeshData(*mesh, Axis(), slices, &why)) {
    Log::Error("UpdateNewMesh: " + why);
    return;
  }
  distinctVertexPositions = std::move(slices.distinctVertexPositions);
  verticesOffset = std::move(slices.verticesOffset);
  MeshWidth = slices.MeshWidth;
  MeshLength = slices.MeshLength;
  MeshHeight = slices.MeshHeight;
  // Reading a source again replaces any custom collider size with the measured one.
  CustomWidthOfCollider = MeshWidth;
  CustomHeightOfCollider = MeshHeight;
  UpdateMesh();
}

void PathExtrusion::UpdateMesh() {
  if (!mesh) {
    Log::Error("No Mesh chosen");
    return;
  }
  if (!HasMaterial()) Log::Warning("No material chosen");
  std::string why, warning;
  if (!CheckSourceMesh(*mesh, &why, &warning)) {
    Log::Error("UpdateMesh: " + why);
    return;
  }
  if (distinctVertexPositions.size() < 2) {
    Log::Error("UpdateMesh: no slice data; run UpdateNewMesh first");
    return;
  }
  // Offsets and mesh vertices are paired by index, so their counts must agree.
  if (verticesOffset.size() != mesh->vertices.size()) {
    Log::Error("UpdateMesh: the source mesh has changed since UpdateNewMesh read it; run UpdateNewMesh");
    return;
  }
  if (!warning.empty()) Log::Warning("UpdateMesh: " + warning);

  const Vector3 origin = ObjectPosition();
  // Work on a copy of the copy counts so a refused rebuild leaves the path as it was.
  const int oldNumMeshes = bezier.NumMeshes;
  // GetPointsAndTangents stores new counts in the path when it succeeds, but placing the copies
  // can still fail; these saved values are then put back.
  std::vector<int> oldPerSegment = bezier.NumMeshesPerSegment;
  if (!extruder_.GetPointsAndTangents(bezier, distinctVertexPositions, mesh->VertexCount(), samples_, &why)) {
    Log::Error("UpdateMesh: " + why);
    return;
  }
  // A mesh from two rebuilds ago that nobody else holds any more lends its storage.
  MeshPtr built = spare_ && spare_.use_count() == 1 ? std::move(spare_) : std::make_shared<Mesh>();
  built->name = "PathMesh";
  built->assetPath.clear();
  if (!extruder_.PlaceMeshesAlongPath(samples_, bezier.NumMeshesPerSegment,
                                      distinctVertexPositions, verticesOffset, *mesh, Axis(),
                                      origin, *built, &why)) {
    bezier.NumMeshes = oldNumMeshes;
    bezier.NumMeshesPerSegment = std::move(oldPerSegment);
    Log::Error("UpdateMesh: " + why);
    return;
  }
  // Runs after both steps have succeeded. Swapping hands the previous arrays to samples_, where
  // the next rebuild reuses their storage.
  points.swap(samples_.points);
  tangentsAveraged.swap(samples_.tangents);
  tangents = tangentsAveraged;
  binorms.swap(samples_.binorms);
  normals.swap(samples_.normals);
  VertCount = built->VertexCount();
  // Taken before the install replaces generatedMesh. Kept as the spare, it can be refilled next
  // time, so two meshes can take turns.
  MeshPtr previous = generatedMesh;
  InstallGeneratedMesh(std::move(built));
  spare_ = std::move(previous);
  // Comes last because the collider reads the points and tangents stored above.
  if (UseMeshCollider) UpdateCollider();
}

MeshPtr PathExtrusion::BoxTemplate() const { return Mesh::Cube(); }

void PathExtrusion::UpdateCollider() {
  if (!UseMeshCollider) {
    InstallCollisionMesh(nullptr);
    return;
  }
  if (points.empty()) {
    Log::Error("UpdateCollider: the path mesh has not been built yet; run UpdateNewMesh first");
    return;
  }
  const MeshPtr cube = BoxTemplate();
  auto built = std::make_shared<Mesh>();
  built->name = "PathCollider";
  std::string why;
  // Width and height can be customised, but the length stays that of the source, since each box
  // stands for one copy.
  const ColliderSize size{CustomWidthOfCollider, CustomHeightOfCollider, MeshLength};
  if (!cube || !extruder_.BuildCollider(points, tangentsAveraged, bezier.NumMeshesPerSegment,
                                        static_cast<int>(distinctVertexPositions.size()), size,
                                        *cube, ObjectPosition(), *built, &why)) {
    // Without a template BuildCollider is not called and why is empty, hence the separate text.
    Log::Error("UpdateCollider: " + (cube ? why : std::string("no box template mesh")));
    return;
  }
  InstallCollisionMesh(std::move(built));
}

// Leaves UseMeshCollider as it is, so while that is set the next successful UpdateMesh builds the
// collider again.
void PathExtrusion::DisableCollider() { InstallCollisionMesh(nullptr); }

void PathExtrusion::ResetCollider() {
  CustomWidthOfCollider = MeshWidth;
  CustomHeightOfCollider = MeshHeight;
  UpdateCollider();
}

}  // namespace sb
