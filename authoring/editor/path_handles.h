// The path tool's handles in the 3D view: which points of a Bezier path can be grabbed, picking
// one under the pointer, dragging it on a plane, and the overlay lines that show the path.
//
// Dragging an anchor carries its two neighbouring control points by the same offset, so the
// curve keeps its shape around the anchor; a control point moves alone. Points move through
// Bezier::MovePoint, which rebuilds nothing: the editor rebuilds when the drag ends (or on every
// step with the path's updateMeshContinuously option).
#pragma once

#include <functional>
#include <vector>

#include "authoring/editor/orbit_camera.h"
#include "authoring/path/bezier.h"
#include "platform/core/math.h"
#include "platform/render/overlay.h"

namespace sb {

struct PathHandle {
  int index;    // into Bezier::points
  bool anchor;  // index is a multiple of 3
  Vector3 position;
};

std::vector<PathHandle> PathHandles(const Bezier& path);

// project maps a world point to screen pixels (origin top-left, y down) with z the depth in front
// of the camera. Gives the index of the handle nearest to the pointer among those in front of the
// camera and within radius pixels of it (the nearer to the camera on a tie), or -1.
int PickHandle(const Bezier& path, const std::function<Vector3(Vector3)>& project, Vector2 pointer,
               float radiusPixels);

// The point where the ray meets the plane through planePoint with normal planeNormal, in front of
// the ray's origin. False when the ray runs parallel to the plane or away from it.
bool IntersectPlane(const Ray& ray, Vector3 planePoint, Vector3 planeNormal, Vector3* hit);

enum class DragPlane {
  View,        // the plane through the point facing the camera
  Horizontal,  // the horizontal plane through the point (height stays)
};

class HandleDrag {
 public:
  // Grabs point index of the path where the ray meets the drag plane through it. False (and no
  // drag) when the index is outside the path or the ray misses the plane.
  bool Begin(const Bezier& path, int index, const Ray& ray, Vector3 viewForward, DragPlane plane);
  // Moves the grabbed point to where the ray meets the plane, keeping the offset between the
  // point and the spot where it was grabbed. True when a point moved. A ray that misses the plane
  // leaves the points where they are.
  bool Update(Bezier& path, const Ray& ray);
  // Ends the drag; true when it moved anything since Begin.
  bool End();
  // Puts every moved point back where it was at Begin and ends the drag.
  void Cancel(Bezier& path);

  bool active() const { return index_ >= 0; }
  int index() const { return index_; }

 private:
  int index_ = -1;
  Vector3 planePoint_, planeNormal_, grabOffset_;
  std::vector<int> carried_;           // the points that move together, the grabbed one first
  std::vector<Vector3> startPositions_;
  bool moved_ = false;
};

// The path as overlay lines: the curve, the arms from each anchor to its control points, and a
// cross of handleSize at every handle (selected in orange, hovered in white).
void AppendPathOverlay(const Bezier& path, int selectedHandle, int hoveredHandle, float handleSize,
                       std::vector<OverlayLine>& out);

}  // namespace sb
