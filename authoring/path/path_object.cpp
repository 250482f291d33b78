/*
 * Attaches path extrusion to a scene object and describes it to the component registry. Describe
 * ties field and operation names to members; Awake adds the components that receive results and
 * reconnects a path that has points. The overrides give the extrusion the object's position and
 * take back its meshes, which land on the MeshFilter and MeshCollider. RegisterPathComponents has
 * to run before a scene holding the component is loaded.
 */
#include "authoring/path/path_object.h"

#include "platform/core/game_object.h"
#include "platform/core/reflect.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/render/render_assets.h"
#include "platform/render/render_components.h"
#include "platform/scene/assets.h"

namespace sb {

// Each string names a member; dotted ones reach into editorData or bezier through two member
// pointers. generatedMesh and collisionMesh are not listed: the install methods hand them to the
// filter and the collider. bezier.points and points are different lists; the latter holds the
// samples the overlay lines start from.
void PathObject::Describe(TypeBuilder<PathObject>& t) {
  using P = PathObject;
  using E = PathObjectEditorData;
  t.Field("editorData.foldOutSegmentDataInInspector", &P::editorData, &E::foldOutSegmentDataInInspector);
  t.Field("editorData.extrusionAxisArray", &P::editorData, &E::extrusionAxisArray);
  t.Field("editorData.extrudeAlongAxisComboBoxSelectionIndex", &P::editorData,
          &E::extrudeAlongAxisComboBoxSelectionIndex);
  t.Field("editorData.ExtrudeAlongAxisCB", &P::editorData, &E::ExtrudeAlongAxisCB);
  t.Field("editorData.displaySegmentNumbers", &P::editorData, &E::displaySegmentNumbers);
  t.Field("editorData.updateMeshContinuously", &P::editorData, &E::updateMeshContinuously);
  t.Field("editorData.drawNormals", &P::editorData, &E::drawNormals);
  t.Field("editorData.drawTangents", &P::editorData, &E::drawTangents);
  t.Field("editorData.drawBinormals", &P::editorData, &E::drawBinormals);
  t.Field("editorData.straightenSegmentIndex", &P::editorData, &E::straightenSegmentIndex);
  // The path's event is not data: UpdateMesh is subscribed again when the object wakes up.
  t.Field("bezier.NumMeshesPerSegment", &P::bezier, &Bezier::NumMeshesPerSegment);
  t.Field("bezier.NumMeshes", &P::bezier, &Bezier::NumMeshes);
  t.Field("bezier.points", &P::bezier, &Bezier::points);
  t.Field("bezier.tangent", &P::bezier, &Bezier::tangent);
  t.Field("mesh", &P::mesh);
  t.Field("material", &P::material);
  t.Field("distinctVertexPositions", &P::distinctVertexPositions);
  t.Field("verticesOffset", &P::verticesOffset);
  t.Field("tangentsAveraged", &P::tangentsAveraged);
  t.Field("tangents", &P::tangents);
  t.Field("points", &P::points);
  t.Field("binorms", &P::binorms);
  t.Field("normals", &P::normals);
  t.Field("VertCount", &P::VertCount);
  t.Field("MeshWidth", &P::MeshWidth);
  t.Field("MeshLength", &P::MeshLength);
  t.Field("MeshHeight", &P::MeshHeight);
  t.Field("CustomWidthOfCollider", &P::CustomWidthOfCollider);
  t.Field("CustomHeightOfCollider", &P::CustomHeightOfCollider);
  t.Field("UseMeshCollider", &P::UseMeshCollider);
  t.Field("NewMeshNeedsUpdate", &P::NewMeshNeedsUpdate);
  t.Field("RotationAngle", &P::RotationAngle);
  t.Field("extrusionAxis", &P::extrusionAxis);

  t.Op("CreateNewPath", &P::CreateNewPath);
  t.Op("ChangeExtrusionAxis", &P::ChangeExtrusionAxis);
  t.Op("RotatePath", &P::RotatePath);
  t.Op("UpdateNewMesh", &P::UpdateNewMesh);
  t.Op("UpdateMesh", &P::UpdateMesh);
  t.Op("UpdateCollider", &P::UpdateCollider);
  t.Op("DisableCollider", &P::DisableCollider);
  t.Op("ResetCollider", &P::ResetCollider);
}

void PathObject::Awake() {
  EnsureRequiredComponents();
  // An object without path points has nothing to reconnect.
  if (bezier.NumPoints() > 0) ConnectPath();
}

// Looks before adding, so repeated calls add no second component of a kind; that lets both install
// methods call it each time. Without an object it does nothing.
void PathObject::EnsureRequiredComponents() {
  GameObject* o = gameObject();
  if (!o) return;
  if (!o->GetComponent<MeshRenderer>()) o->AddComponent<MeshRenderer>();
  if (!o->GetComponent<MeshFilter>()) o->AddComponent<MeshFilter>();
  if (!o->GetComponent<MeshCollider>()) o->AddComponent<MeshCollider>();
}

Vector3 PathObject::ObjectPosition() const {
  // Without a transform, position stands in as the origin the vertices are relative to.
  return transform() ? transform()->position() : position;
}

void PathObject::InstallGeneratedMesh(MeshPtr m) {
  EnsureRequiredComponents();
  // Kept even without an object, where SavePathMeshes can still write it. The filter gets the same
  // mesh, so an asset path recorded on generatedMesh shows up there as well.
  generatedMesh = m;
  if (!gameObject()) return;
  if (auto* filter = gameObject()->GetComponent<MeshFilter>()) filter->sharedMesh = std::move(m);
  // The renderer gets material again with each install, so a changed material arrives with the
  // next generated mesh.
  if (auto* renderer = gameObject()->GetComponent<MeshRenderer>()) renderer->sharedMaterial = material;
}

void PathObject::InstallCollisionMesh(MeshPtr m) {
  EnsureRequiredComponents();
  collisionMesh = m;
  if (!gameObject()) return;
  if (auto* collider = gameObject()->GetComponent<MeshCollider>()) collider->SetSharedMesh(std::move(m));
}

void PathObject::AppendOverlayLines(std::vector<OverlayLine>& out) const {
  auto lines = [&](const std::vector<Vector3>& dirs, Color color) {
    // The shorter list sets the count, so lists of different lengths are not read past their end.
    // A sample at (1, 0, 0) with direction (0, 1, 0) gives a line to (1, 15, 0).
    const size_t n = std::min(dirs.size(), points.size());
    for (size_t k = 0; k < n; ++k) out.push_back({points[k], points[k] + dirs[k] * 15.0f, color});
  };
  if (editorData.drawNormals) lines(normals, Color(0, 0, 1, 1));
  if (editorData.drawTangents) lines(tangents, Color(1, 0, 0, 1));
  if (editorData.drawBinormals) lines(binorms, Color(0, 1, 1, 1));
}

void PathObject::DrawOverlayLines() const {
  std::vector<OverlayLine> lines;
  AppendOverlayLines(lines);
  for (const OverlayLine& l : lines) OverlayLines::Add(l.a, l.b, l.color);
}

void RegisterPathComponents() {
  RegisterRenderComponents();
  RegisterPhysicsComponents();
  ComponentRegistry::Get().Register<PathObject>();
  // Scenes refer to the source and generated meshes as mesh assets; saving a scene writes a
  // generated mesh that has no file yet (render_assets.h).
  RegisterRenderAssetKinds();
}

}  // namespace sb
