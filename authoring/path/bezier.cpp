/*
 * Edits and evaluates a chain of cubic curves that share their anchors, and works out where the
 * slices of a repeated mesh fall along it. Sampled points become one cumulative length table per
 * segment, slice spacings are laid out against the segment lengths, and a distance inside a
 * segment is turned back into a curve parameter through its table. The editing methods all work on
 * the one points array; some raise the update event when done, others stay silent. A slice layout
 * reaches the path's members only after the whole computation has succeeded.
 */
#include "authoring/path/bezier.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "platform/core/log.h"

namespace sb {

// ---------------------------------------------------------------------------------------------
// PathEvent

PathEvent::PathEvent() : list_(std::make_shared<const List>()) {}

// The id is drawn once, before the loop, so a retry does not use up another.
int PathEvent::Subscribe(Callback callback) {
  const int id = nextId_.fetch_add(1);
  std::shared_ptr<const List> current = list_.load();
  for (;;) {
    // Published lists are never modified, so the change goes into a copy. If another thread
    // swapped the list first, compare_exchange_weak reloads current and the copy is rebuilt from
    // the newer list; callback is copied, not moved, because such a retry needs it again.
    auto next = std::make_shared<List>(*current);
    next->push_back({id, callback});
    if (list_.compare_exchange_weak(current, std::shared_ptr<const List>(std::move(next)))) break;
  }
  return id;
}

// An unknown id is no error: the loop then publishes an equal copy of the list.
void PathEvent::Unsubscribe(int id) {
  std::shared_ptr<const List> current = list_.load();
  for (;;) {
    auto next = std::make_shared<List>();
    for (const Entry& e : *current)
      if (e.id != id) next->push_back(e);
    if (list_.compare_exchange_weak(current, std::shared_ptr<const List>(std::move(next)))) break;
  }
}

void PathEvent::UnsubscribeAll() { list_.store(std::make_shared<const List>()); }

// The snapshot keeps its entries alive until the loop ends. A callback removed during the round is
// still called if its turn has not come, and one added during the round waits for the next Raise.
void PathEvent::Raise() const {
  std::shared_ptr<const List> snapshot = list_.load();
  for (const Entry& e : *snapshot) e.callback();
}

int PathEvent::Count() const { return static_cast<int>(list_.load()->size()); }

// ---------------------------------------------------------------------------------------------
// Weights and rounding

BezierWeights WeightsAt(float t) {
  // These are the Bernstein weights, which sum to 1 up to rounding: t = 0.5 gives 0.125, 0.375,
  // 0.375, 0.125.
  const float s = 1.0f - t;
  return {s * s * s, 3.0f * s * s * t, 3.0f * s * t * t, t * t * t};
}

namespace {
inline Vector3 Combine(const Vector3* p, const BezierWeights& w) {
  return p[0] * w.c0 + p[1] * w.c1 + p[2] * w.c2 + p[3] * w.c3;
}

// Adds the step up in float instead of computing i * step, so the rounding of the running sum is
// part of the result. The last t may lie slightly above 1 and is not clamped; the test on i keeps
// the writes inside the array.
std::array<BezierWeights, kTableSteps> MakeTableWeights() {
  std::array<BezierWeights, kTableSteps> w{};
  float t = 0.0f;
  int i = 0;
  do {
    t += kParameterStep;
    w[static_cast<size_t>(i)] = WeightsAt(t);
    ++i;
  } while (t < 1.0f && i < kTableSteps);
  return w;
}
}  // namespace

const std::array<BezierWeights, kTableSteps>& TableWeights() {
  static const std::array<BezierWeights, kTableSteps> weights = MakeTableWeights();
  return weights;
}

// For example 0.03125 gives 312.5, a tie that goes to the even 312, so the result is 0.0312.
float RoundTo4Decimals(float v) {
  const float product = v * 10000.0f;
  // Ties to even under the default rounding mode, decided on the exact (double) product.
  const double rounded = std::nearbyint(static_cast<double>(product));
  return static_cast<float>(rounded) / 10000.0f;
}

// ---------------------------------------------------------------------------------------------
// Bezier: records and editing

Bezier::Bezier(Vector3 startingPos) {
  points = {startingPos, startingPos + Vector3(10, 20, 0), startingPos + Vector3(30, 20, 0),
            startingPos + Vector3(40, 0, 0)};
}

// UpdateMeshEvent is missing from the initialiser list and so starts empty. A new data field has
// to be added both here and in operator=.
Bezier::Bezier(const Bezier& o)
    : NumMeshesPerSegment(o.NumMeshesPerSegment),
      NumMeshes(o.NumMeshes),
      points(o.points),
      tangent(o.tangent) {}

Bezier& Bezier::operator=(const Bezier& o) {
  // This test must come before UnsubscribeAll, or assigning a path to itself would drop its
  // subscribers.
  if (this == &o) return *this;
  UpdateMeshEvent.UnsubscribeAll();
  NumMeshesPerSegment = o.NumMeshesPerSegment;
  NumMeshes = o.NumMeshes;
  points = o.points;
  tangent = o.tangent;
  return *this;
}

bool Bezier::IsWellFormed(std::string* why) const {
  auto fail = [&](std::string w) {
    if (why) *why = std::move(w);
    return false;
  };
  const int n = NumPoints();
  // The n < 4 test is needed as well, since a single point also passes the modulo test. Seven
  // points pass (6 % 3 is 0), six do not (5 % 3 is 2).
  if (n < 4 || (n - 1) % 3 != 0)
    return fail("path has " + std::to_string(n) + " points; a path needs 3n+1 points with n >= 1");
  for (int i = 0; i < n; ++i)
    if (!points[static_cast<size_t>(i)].IsFinite())
      return fail("path point " + std::to_string(i) + " is not finite");
  return true;
}

bool Bezier::SegmentInRange(int segment, const char* op) const {
  // Tests the four points themselves rather than NumSegments(), which gives 1 for a path of only
  // three points; here segment 0 is then refused because 3 < 3 is false.
  if (segment >= 0 && static_cast<size_t>(segment) * 3 + 3 < points.size()) return true;
  Log::Error(std::string("Bezier.") + op + ": segment " + std::to_string(segment) +
             " is outside the path (" + std::to_string(NumSegments()) + " segments)");
  return false;
}

Vector3 Bezier::singlePoint(int i) const {
  if (i < 0 || i >= NumPoints()) {
    Log::Error("Bezier.singlePoint: point " + std::to_string(i) + " is outside the path (" +
               std::to_string(NumPoints()) + " points)");
    return {};
  }
  return points[static_cast<size_t>(i)];
}

std::array<Vector3, 4> Bezier::GetPointsInSegment(int i) const {
  if (!SegmentInRange(i, "GetPointsInSegment")) return {};
  const size_t b = static_cast<size_t>(i) * 3;
  return {points[b], points[b + 1], points[b + 2], points[b + 3]};
}

std::vector<Vector3> Bezier::GetAnchorPoints() const {
  std::vector<Vector3> anchors;
  for (size_t i = 0; i < points.size(); i += 3) anchors.push_back(points[i]);
  return anchors;
}

void Bezier::SetAnchorPoints(std::span<const Vector3> apoints) {
  // Rounds up, to match the indices 0, 3, 6 that GetAnchorPoints visits: 4 points give 2 anchors,
  // 7 give 3.
  const size_t anchors = (points.size() + 2) / 3;
  if (apoints.size() != anchors)
    Log::Warning("Bezier.SetAnchorPoints: " + std::to_string(apoints.size()) +
                 " anchors given for a path with " + std::to_string(anchors) +
                 "; only the matching ones are set");
  const size_t n = std::min(anchors, apoints.size());
  for (size_t i = 0; i < n; ++i) points[i * 3] = apoints[i];
}

void Bezier::AnchorPoints(std::span<const Vector3> apoints) {
  SetAnchorPoints(apoints);
  UpdateMeshEvent.Raise();
}

// Raises no event, and neither do MovePoint, AddSegment, RemoveSegment, StraightenControlPoints
// and RotatePoints.
void Bezier::PositionChanged(Vector3 changeinPos) {
  for (Vector3& p : points) p += changeinPos;
}

// The anchor is shared, so for segment 1 or higher this also moves the end of the previous
// segment. The controls on both sides stay where they are.
void Bezier::MoveStartingPositionOfSegment(int segment, Vector3 newPos) {
  if (!SegmentInRange(segment, "MoveStartingPositionOfSegment")) return;
  points[static_cast<size_t>(segment) * 3] = newPos;
  UpdateMeshEvent.Raise();
}

void Bezier::MovePoint(int i, Vector3 pos) {
  if (i < 0 || i >= NumPoints()) {
    Log::Error("Bezier.MovePoint: point " + std::to_string(i) + " is outside the path (" +
               std::to_string(NumPoints()) + " points)");
    return;
  }
  points[static_cast<size_t>(i)] = pos;
}

void Bezier::AddSegment() {
  if (points.size() < 2) {
    Log::Error("Bezier.AddSegment: the path has fewer than two points");
    return;
  }
  // Each pass mirrors the second-last point through the last one, reading both afresh, so the
  // three new points are evenly spaced. A path ending in (30,20), (40,0) continues with (50,-20),
  // (60,-40), (70,-60).
  for (int k = 0; k < 3; ++k) {
    const Vector3 a = points[points.size() - 1];
    const Vector3 c = points[points.size() - 2];
    points.push_back(a * 2.0f - c);
  }
}

void Bezier::RemoveSegment(int segment) {
  if (!SegmentInRange(segment, "RemoveSegment")) return;
  if (points.size() < 7) {
    Log::Warning("Bezier.RemoveSegment: the only segment of a path is kept");
    return;
  }
  // Erases points 3s+1 to 3s+3. The following segment keeps its own controls and end but now
  // starts at the removed segment's start anchor, so the path stays connected and keeps its 3n+1
  // form.
  const auto at = points.begin() + static_cast<std::ptrdiff_t>(segment) * 3 + 1;
  points.erase(at, at + 3);
}

void Bezier::StraightenControlPoints(int segment) {
  if (segment < 1) {
    Log::Error("Bezier.StraightenControlPoints: segment " + std::to_string(segment) +
               " has no previous segment");
    return;
  }
  if (!SegmentInRange(segment, "StraightenControlPoints")) return;
  const std::array<Vector3, 4> p = GetPointsInSegment(segment - 1);
  const std::array<Vector3, 4> q = GetPointsInSegment(segment);
  // Only the direction comes from the previous arm; the length of this segment's own arm is kept.
  // With the previous control at (30,0), the anchor at (40,0) and an arm 5 long, the control lands
  // at (45,0).
  const Vector3 u = (p[3] - p[2]).Normalized();
  const float a = (q[1] - q[0]).Magnitude();
  points[static_cast<size_t>(segment) * 3 + 1] = q[0] + u * a;
}

void Bezier::StraightenSegment(int segment, std::string_view axis) {
  if (!SegmentInRange(segment, "StraightenSegment")) return;
  const size_t first = static_cast<size_t>(segment) * 3;
  const Vector3 f = points[first];
  // The letter does not name the coordinate that changes: "Z" levels x, "X" levels z, and "Y"
  // levels y, each to the value of the segment's first anchor.
  int c = -1;
  if (axis == "Z") c = 0;
  else if (axis == "Y") c = 1;
  else if (axis == "X") c = 2;
  if (c >= 0) {
    for (size_t i = first; i < first + 4; ++i) {
      Vector3 change;
      change[c] = f[c] - points[i][c];
      points[i] += change;
    }
  }
  UpdateMeshEvent.Raise();
}

void Bezier::StraightenCurve(std::string_view axis) {
  const int n = NumSegments();
  // Ascending order matters: each segment's end anchor is the reference of the next, so the
  // coordinate of points[0] spreads along the whole path. Subscribers are called after every
  // segment and once more at the end, so three segments raise the event four times.
  for (int s = 0; s < n; ++s) StraightenSegment(s, axis);
  UpdateMeshEvent.Raise();
}

Vector3 Bezier::GetCenterPivot() const {
  // The inverted start values let the first point set both bounds. With no points they cancel out
  // and the result is the origin. Control points count too: a new path at the origin has its pivot
  // at (20,10,0).
  Vector3 mn(FLT_MAX, FLT_MAX, FLT_MAX), mx(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (const Vector3& p : points) {
    for (int c = 0; c < 3; ++c) {
      if (p[c] < mn[c]) mn[c] = p[c];
      if (p[c] > mx[c]) mx[c] = p[c];
    }
  }
  return {(mn.x + mx.x) / 2.0f, (mn.y + mx.y) / 2.0f, (mn.z + mx.z) / 2.0f};
}

void Bezier::RotatePoints(int RotationAngle) {
  // Turned about the vertical axis through the pivot by the plane formula itself, in single
  // precision, so every angle gives exactly x cos a + z sin a, -x sin a + z cos a of the offset
  // from the pivot; heights are not touched at all.
  const Vector3 c = GetCenterPivot();
  // Converts degrees to radians. The pivot is fixed before the loop because moving points changes
  // the bounding box; for the same reason two turns of 45 need not equal one of 90.
  const float a = static_cast<float>(RotationAngle) * 0.017453292f;
  const float cosA = std::cos(a);
  const float sinA = std::sin(a);
  for (Vector3& p : points) {
    // Both offsets are read before p.x is overwritten, since the new z depends on the old x.
    const float x = p.x - c.x;
    const float z = p.z - c.z;
    p.x = c.x + (x * cosA + z * sinA);
    p.z = c.z + (-x * sinA + z * cosA);
  }
}

// ---------------------------------------------------------------------------------------------
// Evaluation

Vector3 Bezier::GetPoint(const std::array<Vector3, 4>& p, float t) { return Combine(p.data(), WeightsAt(t)); }

// De Casteljau's construction stopped one step early: r0 and r1 span the curve's tangent line at
// t. At t = 0 they are p[0] and p[1], so a control lying on its anchor leaves no direction at that
// end.
Vector3 Bezier::TangentAt(const std::array<Vector3, 4>& p, float t) {
  t = mathf::Clamp01(t);
  const Vector3 q0 = Vector3::LerpUnclamped(p[0], p[1], t);
  const Vector3 q1 = Vector3::LerpUnclamped(p[1], p[2], t);
  const Vector3 q2 = Vector3::LerpUnclamped(p[2], p[3], t);
  const Vector3 r0 = Vector3::LerpUnclamped(q0, q1, t);
  const Vector3 r1 = Vector3::LerpUnclamped(q1, q2, t);
  return (r1 - r0).Normalized();
}

Vector3 Bezier::GetTangent(const std::array<Vector3, 4>& p, float t) {
  tangent = TangentAt(p, t);
  return tangent;
}

// ---------------------------------------------------------------------------------------------
// Arc length

namespace {
// The table weights as one array per weight, so that the sample loops below vectorise.
struct WeightColumns {
  alignas(16) float c0[kTableSteps], c1[kTableSteps], c2[kTableSteps], c3[kTableSteps];
};
const WeightColumns& Columns() {
  // w starts uninitialised; the loop assigns every element before the struct is returned.
  static const WeightColumns columns = [] {
    WeightColumns w;
    const auto& rows = TableWeights();
    for (int i = 0; i < kTableSteps; ++i) {
      w.c0[i] = rows[static_cast<size_t>(i)].c0;
      w.c1[i] = rows[static_cast<size_t>(i)].c1;
      w.c2[i] = rows[static_cast<size_t>(i)].c2;
      w.c3[i] = rows[static_cast<size_t>(i)].c3;
    }
    return w;
  }();
  return columns;
}
}  // namespace

bool Bezier::ReferenceLengthsInto(std::vector<float>& flat) const {
  if (!IsWellFormed()) {
    // Clearing keeps the tables of an earlier call from being taken for this path's.
    flat.clear();
    return false;
  }
  const int segments = NumSegments();
  const WeightColumns& w = Columns();
  flat.resize(static_cast<size_t>(segments) * kTableSize);
  // Sample coordinates (slot 0 holds the previous sample) and step lengths of one segment; each
  // element is computed exactly as Combine and Vector3::Magnitude do, only in columns.
  float x[kTableSize], y[kTableSize], z[kTableSize], step[kTableSteps];
  x[0] = points[0].x, y[0] = points[0].y, z[0] = points[0].z;
  for (int s = 0; s < segments; ++s) {
    const Vector3* p = points.data() + static_cast<size_t>(s) * 3;
    for (int i = 0; i < kTableSteps; ++i) {
      x[i + 1] = p[0].x * w.c0[i] + p[1].x * w.c1[i] + p[2].x * w.c2[i] + p[3].x * w.c3[i];
      y[i + 1] = p[0].y * w.c0[i] + p[1].y * w.c1[i] + p[2].y * w.c2[i] + p[3].y * w.c3[i];
      z[i + 1] = p[0].z * w.c0[i] + p[1].z * w.c1[i] + p[2].z * w.c2[i] + p[3].z * w.c3[i];
    }
    for (int i = 0; i < kTableSteps; ++i) {
      const float dx = x[i] - x[i + 1], dy = y[i] - y[i + 1], dz = z[i] - z[i + 1];
      step[i] = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    float* table = flat.data() + static_cast<size_t>(s) * kTableSize;
    table[0] = 0.0f;
    float length = 0.0f;
    // The running sum depends on the entry before it, so it has its own loop, apart from the two
    // that work on independent elements. The steps are not negative, which gives the
    // non-decreasing table that CalculatetValueSorted needs.
    for (int i = 0; i < kTableSteps; ++i) {
      length += step[i];
      table[i + 1] = length;
    }
    // The next segment's first step is measured from this last sample, which need not coincide
    // exactly with the shared anchor.
    x[0] = x[kTableSteps], y[0] = y[kTableSteps], z[0] = z[kTableSteps];
  }
  return true;
}

std::vector<std::vector<float>> Bezier::ReferenceLengths() const {
  std::vector<float> flat;
  std::vector<std::vector<float>> tables;
  if (!ReferenceLengthsInto(flat)) return tables;
  for (size_t b = 0; b < flat.size(); b += kTableSize)
    tables.emplace_back(flat.begin() + static_cast<std::ptrdiff_t>(b),
                        flat.begin() + static_cast<std::ptrdiff_t>(b + kTableSize));
  return tables;
}

bool Bezier::ComputeMeshLengths(std::span<const float> d, std::span<const float> l,
                                SliceBoundaries& out, std::string* why,
                                size_t maxBoundaries) const {
  auto fail = [&](std::string w) {
    if (why) *why = std::move(w);
    return false;
  };
  const size_t n = d.size();
  if (n < 2) return fail("the source mesh needs at least two slice positions, it has " + std::to_string(n));
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(d[i])) return fail("slice position " + std::to_string(i) + " is not finite");
    // Duplicates are refused too, so every spacing used below is positive and base moves forward.
    if (i > 0 && !(d[i] > d[i - 1])) return fail("slice positions are not strictly ascending");
  }
  const int segments = std::max(NumSegments(), 0);
  if (l.size() < static_cast<size_t>(segments))
    return fail(std::to_string(l.size()) + " segment lengths given for " +
                std::to_string(segments) + " segments");
  for (int s = 0; s < segments; ++s)
    if (!std::isfinite(l[static_cast<size_t>(s)])) return fail("segment length is not finite");

  // From here on out is being overwritten, so after a later failure it holds partial results that
  // must be discarded.
  out.perSegment.resize(static_cast<size_t>(segments));
  out.meshesPerSegment.clear();
  out.numMeshes = 0;
  // c is the slice to place next and carries over between segments, so a copy may span a joint.
  // With d = {0,1,2} and lengths 3.5 and 3, the first list is 0,1,2,3 and leaves remainder 0.5;
  // the second starts from -0.5 and gets 0.5,1.5,2.5. The copy counts are 1 and 2, three in all.
  size_t c = 1;
  float remainder = 0.0f;
  size_t boundaries = 0;
  for (int s = 0; s < segments; ++s) {
    std::vector<float>& list = out.perSegment[static_cast<size_t>(s)];
    list.clear();
    if (s == 0) {
      list.push_back(0.0f);
      ++boundaries;
    }
    int copies = 0;
    float base = s == 0 ? 0.0f : -remainder;
    const float length = l[static_cast<size_t>(s)];
    for (;;) {
      // A copy is counted in the segment where its last slice falls, and before the next candidate
      // is tried, so one ending exactly at the path's end still counts. c restarts at 1 because
      // the next copy's first slice coincides with the slice just placed.
      if (c == n) {
        ++out.numMeshes;
        ++copies;
        c = 1;
      }
      const float candidate = base + (d[c] - d[c - 1]);
      if (candidate < 0.0f) Log::Warning("currentDistance less than 0. Set Remainder to zero");
      if (!(candidate > 0.0f && candidate <= length)) break;
      list.push_back(candidate);
      base = candidate;
      ++c;
      // This also ends the loop when base has grown so large that adding a spacing no longer
      // changes it in float.
      if (++boundaries > maxBoundaries)
        return fail("the path would need more than " + std::to_string(maxBoundaries) +
                    " slice boundaries");
    }
    out.meshesPerSegment.push_back(copies);
    // For a segment too short for any slice, base is still negative and the gap adds up: spacing 3
    // over lengths 1,1,1 leaves 1, then 2, and the slice falls at 1 in the third.
    remainder = length - base;
  }
  return true;
}

std::vector<std::vector<float>> Bezier::MeshLengthsOnCurve(std::span<const float> distinctVertexPositions,
                                                           std::span<const float> lengthsOfSegments) {
  SliceBoundaries b;
  std::string why;
  if (!ComputeMeshLengths(distinctVertexPositions, lengthsOfSegments, b, &why)) {
    Log::Error("Bezier.MeshLengthsOnCurve: " + why);
    return {};
  }
  NumMeshes = b.numMeshes;
  NumMeshesPerSegment = std::move(b.meshesPerSegment);
  return std::move(b.perSegment);
}

namespace {
// Steps 2..5 of the parameter lookup, once the nearest entry k is known.
float ParameterFromNearest(std::span<const float> a, size_t k, float length) {
  const size_t n = a.size();
  // Entry i stands for parameter i / (n - 1). In the table {0,5,10} with length 7 the nearest
  // entry is 5 at 0.5; 7 lies 0.4 of the way to 10, so the result is 0.7.
  const float last = static_cast<float>(n - 1);
  auto paramOf = [last](size_t i) { return static_cast<float>(i) / last; };
  // Exact hits and distances beyond either end return i / last unrounded; only interpolated values
  // go through RoundTo4Decimals.
  if (a[k] == length) return paramOf(k);
  size_t lo, hi;
  if (a[k] > length) {
    if (k == 0) return paramOf(0);
    lo = k - 1;
    hi = k;
  } else {
    if (k + 1 >= n) return paramOf(n - 1);
    lo = k;
    hi = k + 1;
  }
  const float f = mathf::Clamp01((length - a[lo]) / (a[hi] - a[lo]));
  const float tlo = paramOf(lo);
  const float t = tlo + f * (paramOf(hi) - tlo);
  return RoundTo4Decimals(t);
}
}  // namespace

float Bezier::CalculatetValue(std::span<const float> array, float length) {
  if (array.size() < 2) {
    Log::Error("Bezier.CalculatetValue: a reference-length table needs at least two entries");
    return 0.0f;
  }
  size_t k = 0;
  float best = std::fabs(array[0] - length);
  for (size_t i = 1; i < array.size(); ++i) {
    const float diff = std::fabs(array[i] - length);
    // The strict comparison keeps the first of equally near entries, a choice
    // CalculatetValueSorted has to reproduce.
    if (diff < best) {
      best = diff;
      k = i;
    }
  }
  return ParameterFromNearest(array, k, length);
}

float Bezier::CalculatetValueSorted(std::span<const float> a, float length) {
  const size_t n = a.size();
  // Leaves short tables to the linear version, which logs the error and returns 0.
  if (n < 2) return CalculatetValue(a, length);
  // |fl(e - x)| falls as e rises toward x and grows past it (rounding is monotone), so the
  // smallest difference sits next to the first entry >= x; equal differences to its left form one
  // run whose first index wins, as in the linear scan.
  const size_t j = static_cast<size_t>(std::lower_bound(a.begin(), a.end(), length) - a.begin());
  size_t k;
  if (j == 0) {
    k = 0;
  } else {
    const float left = std::fabs(a[j - 1] - length);
    if (j < n && std::fabs(a[j] - length) < left) {
      k = j;
    } else {
      // Example: for {0,5,5,10} and 6, j is 3 and the left neighbour is nearer, so k starts at 2
      // and steps back to 1, the index the linear scan finds.
      k = j - 1;
      while (k > 0 && std::fabs(a[k - 1] - length) == left) --k;
    }
  }
  return ParameterFromNearest(a, k, length);
}

}  // namespace sb
