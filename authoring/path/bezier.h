// Bezier: the piecewise cubic path of a PathObject, its editing operations, evaluation and the
// arc-length tables that place the slices of the extruded mesh.
//
// Layout: points[0] is the first anchor; every segment adds a control point, a second control
// point and the next anchor, so segment i uses points 3i .. 3i+3 and a well-formed path holds
// 3n+1 points (n >= 1). All arithmetic is single precision and deterministic: the extrusion
// relies on bit-identical results between rebuilds.
//
// Index arguments outside the path, and paths that are not of the form 3n+1, are refused with one
// error in the log and change nothing. Only the editor's main thread uses a Bezier.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/std_compat.h"

namespace sb {

// A list of callbacks without arguments. Subscribe and Unsubscribe swap the whole list with a
// compare-and-swap loop, so subscriptions made concurrently are never lost; Raise calls a
// snapshot, so a callback may (un)subscribe without disturbing the call in progress.
class PathEvent {
 public:
  using Callback = std::function<void()>;

  PathEvent();
  // Returns an id for Unsubscribe (never 0).
  int Subscribe(Callback callback);
  void Unsubscribe(int id);
  void UnsubscribeAll();
  // Calls every callback in subscription order; nothing happens without subscribers.
  void Raise() const;
  int Count() const;

 private:
  struct Entry {
    int id;
    Callback callback;
  };
  using List = std::vector<Entry>;
  AtomicSharedPtr<const List> list_;
  std::atomic<int> nextId_{1};
};

// One reference-length table per segment: kTableSize cumulative arc lengths, entry 0 being 0.
inline constexpr float kParameterStep = 0.0025f;
inline constexpr int kTableSteps = 401;  // loop count of the 0.0025 accumulation up to t >= 1
inline constexpr int kTableSize = kTableSteps + 1;

// Results of MeshLengthsOnCurve before they are committed to a path.
struct SliceBoundaries {
  std::vector<std::vector<float>> perSegment;  // distances from each segment's start
  std::vector<int> meshesPerSegment;
  int numMeshes = 0;
};

class Bezier {
 public:
  // An empty record (no points); used before loading a saved path.
  Bezier() = default;
  // A new one-segment path starting at startingPos, 40 units along +x with lifted controls.
  explicit Bezier(Vector3 startingPos);

  // Copies carry the path data only: the copy (or assignment target) has no subscribers, so a
  // replaced record never calls its old owner.
  Bezier(const Bezier& o);
  Bezier& operator=(const Bezier& o);

  // Raised after MoveStartingPositionOfSegment, StraightenSegment, StraightenCurve and writing
  // AnchorPoints.
  PathEvent UpdateMeshEvent;
  // Outputs of the latest MeshLengthsOnCurve.
  std::vector<int> NumMeshesPerSegment;
  int NumMeshes = 0;
  std::vector<Vector3> points;
  // Result of the latest GetTangent.
  Vector3 tangent;

  int NumPoints() const { return static_cast<int>(points.size()); }
  // (NumPoints - 4) / 3 + 1, truncating toward zero.
  int NumSegments() const { return (NumPoints() - 4) / 3 + 1; }
  int NumAnchorPoints() const { return NumSegments() + 1; }

  // 3n+1 points with n >= 1, all finite. Writes the reason into *why when not.
  bool IsWellFormed(std::string* why = nullptr) const;

  std::vector<Vector3>& GetPoints() { return points; }
  const std::vector<Vector3>& GetPoints() const { return points; }
  Vector3 singlePoint(int i) const;
  std::array<Vector3, 4> GetPointsInSegment(int i) const;
  std::vector<Vector3> GetAnchorPoints() const;
  std::vector<Vector3> AnchorPoints() const { return GetAnchorPoints(); }
  // Anchors take apoints[0], apoints[1], ... in order; control points stay.
  void SetAnchorPoints(std::span<const Vector3> apoints);
  // Writing the AnchorPoints property: SetAnchorPoints, then raise.
  void AnchorPoints(std::span<const Vector3> apoints);

  void PositionChanged(Vector3 changeinPos);
  void MoveStartingPositionOfSegment(int segment, Vector3 newPos);
  void MovePoint(int i, Vector3 pos);
  // Continues the path straight along its last control arm.
  void AddSegment();
  // Removes the segment's two controls and its end anchor. The only segment of a path is kept.
  void RemoveSegment(int segment);
  // Puts the segment's first control on the line of the previous segment's last arm (segment >= 1).
  void StraightenControlPoints(int segment);
  // axis "Z", "Y" or "X" (case-sensitive) flattens the segment; anything else changes nothing.
  // Raises the event in every case once the segment index is valid.
  void StraightenSegment(int segment, std::string_view axis);
  void StraightenCurve(std::string_view axis);
  // Centre of the points' axis-aligned bounding box.
  Vector3 GetCenterPivot() const;
  // Turns every point about the vertical axis through the centre pivot (+z toward +x).
  void RotatePoints(int RotationAngle);

  // Cubic Bezier at t; t is not clamped.
  static Vector3 GetPoint(const std::array<Vector3, 4>& p, float t);
  // Unit tangent at t clamped to 0..1 (zero for a degenerate segment); stored in `tangent`.
  Vector3 GetTangent(const std::array<Vector3, 4>& p, float t);
  static Vector3 TangentAt(const std::array<Vector3, 4>& p, float t);

  // One cumulative arc-length table of kTableSize entries per segment. The previous sample point
  // is carried from segment to segment. Empty for a malformed path.
  std::vector<std::vector<float>> ReferenceLengths() const;
  // The same tables written into one flat array (segment s at s * kTableSize); reuses its storage.
  bool ReferenceLengthsInto(std::vector<float>& flat) const;

  // Slice boundaries of copies laid end to end along the path; sets NumMeshes and
  // NumMeshesPerSegment. distinctVertexPositions must be strictly ascending with 2 or more
  // entries and lengthsOfSegments hold one finite length per segment; otherwise logs an error,
  // changes nothing and returns an empty list.
  std::vector<std::vector<float>> MeshLengthsOnCurve(std::span<const float> distinctVertexPositions,
                                                     std::span<const float> lengthsOfSegments);
  // The same computation without committing; false (with *why) on bad input or when the path
  // would hold more than maxBoundaries slice boundaries.
  bool ComputeMeshLengths(std::span<const float> distinctVertexPositions,
                          std::span<const float> lengthsOfSegments, SliceBoundaries& out,
                          std::string* why, size_t maxBoundaries = kMaxBoundaries) const;

  // Curve parameter for a distance on one reference-length table (nearest entry, linear
  // interpolation, rounded to 4 decimals). Works on any table of 2 or more entries; distances
  // outside the table give the parameter of its first or last entry.
  static float CalculatetValue(std::span<const float> array, float length);
  // Bit-identical to CalculatetValue for a non-decreasing table of finite entries and a finite
  // distance, in O(log n).
  static float CalculatetValueSorted(std::span<const float> array, float length);

  // Hard limit on slice boundaries of one path, against runaway inputs (huge path, tiny mesh).
  static constexpr size_t kMaxBoundaries = size_t{1} << 22;

 private:
  bool SegmentInRange(int segment, const char* op) const;
};

// t * 10000 in single precision, rounded to the nearest integer with exact halves to even, then
// divided by 10000 in single precision.
float RoundTo4Decimals(float v);

// Parameters t_1 .. t_401 of the 0.0025 accumulation, and their cubic weights, shared by every
// table so that a table costs one weighted sum and one distance per entry.
struct BezierWeights {
  float c0, c1, c2, c3;
};
BezierWeights WeightsAt(float t);
const std::array<BezierWeights, kTableSteps>& TableWeights();

}  // namespace sb
