// The path operations as the editor's path panel offers them, on top of PathExtrusion's own:
// they keep the authoring record in step with the path (one section per segment, the segment
// index inside the path) and rebuild after the edits that raise no event of their own.
#pragma once

#include "authoring/path/path_extrusion.h"

namespace sb {

// A rebuild can run: there is a source mesh and the slices of an earlier UpdateNewMesh.
bool CanRebuild(const PathExtrusion& path);
// UpdateMesh when CanRebuild; otherwise nothing (the designer runs Update mesh first).
void RebuildIfReady(PathExtrusion& path);

// Appends a straight segment, adds its folded section, rebuilds.
void AddPathSegment(PathExtrusion& path);
// Removes a segment (never the only one), drops its section, keeps straightenSegmentIndex on a
// segment of the path, rebuilds. False when nothing was removed.
bool RemovePathSegment(PathExtrusion& path, int segment);

}  // namespace sb
