/*
 * Edits the segments of a path, then fits the editor's per-segment record to the new count before
 * trying a rebuild.
 */
#include "authoring/editor/path_tool.h"

#include <algorithm>

namespace sb {

bool CanRebuild(const PathExtrusion& p) {
  return p.mesh != nullptr && p.distinctVertexPositions.size() >= 2 && p.bezier.IsWellFormed();
}

void RebuildIfReady(PathExtrusion& p) {
  if (CanRebuild(p)) p.UpdateMesh();
}

namespace {
void FitRecord(PathExtrusion& p) {
  auto& fold = p.editorData.foldOutSegmentDataInInspector;
  const int n = std::max(p.bezier.NumSegments(), 0);
  if (static_cast<int>(fold.size()) != n) fold.resize(n, 0);
  // The inner max keeps the clamp bounds in order when there are no segments.
  p.editorData.straightenSegmentIndex = std::clamp(p.editorData.straightenSegmentIndex, 0, std::max(n - 1, 0));
}
}  // namespace

void AddPathSegment(PathExtrusion& p) {
  if (!p.bezier.IsWellFormed()) return;
  p.bezier.AddSegment();
  FitRecord(p);
  RebuildIfReady(p);
}

bool RemovePathSegment(PathExtrusion& p, int segment) {
  if (!p.bezier.IsWellFormed() || p.bezier.NumSegments() <= 1 || segment < 0 || segment >= p.bezier.NumSegments())
    return false;
  auto& fold = p.editorData.foldOutSegmentDataInInspector;
  p.bezier.RemoveSegment(segment);
  // Erase the removed segment's own flag before fitting: removing segment 0 from [1, 0, 1] must
  // leave [0, 1], while resizing alone would leave [1, 0].
  if (segment < static_cast<int>(fold.size())) fold.erase(fold.begin() + segment);
  FitRecord(p);
  RebuildIfReady(p);
  return true;
}

}  // namespace sb
