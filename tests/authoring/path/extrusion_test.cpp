/*
 * Checks how copies of a source mesh are laid along a Bezier path. The work has two stages:
 * UpdateNewMesh reads the source mesh along the chosen axis into sorted slice positions and
 * offsets and then builds, while UpdateMesh builds again from what the last read stored. A build
 * samples the path at the slice positions, gives the samples a tangent, normal and binormal, and
 * bends the source vertices into those frames. Bars with four vertices per ring keep the expected
 * numbers easy to work out by hand. The failure cases check that a refused build leaves earlier
 * results in place.
 */
#include "authoring/path/extrusion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "authoring/path/path_extrusion.h"
#include "platform/core/log.h"
#include "tests/fixtures/path_test_util.h"

namespace sb {
namespace {

using V = Vector3;
using pathtest::MakeBar;
using pathtest::StraightSegment;

// A PathExtrusion with a path of the given points and a source mesh.
struct Rig {
  PathExtrusion p;
  // The position has to be set before CreateNewPath, which starts the path there. Writing
  // bezier.points afterwards is a plain assignment that triggers no rebuild, so a test must call
  // an update itself. The mesh goes into a new shared object, so a test can spoil p.mesh without
  // touching the bar it was made from.
  Rig(std::vector<V> pts, Mesh source, V position = V()) {
    p.position = position;
    p.CreateNewPath();
    p.bezier.points = std::move(pts);
    p.mesh = std::make_shared<Mesh>(std::move(source));
  }
};

// The results fit binormal = up x tangent and normal = tangent x binormal: (0,1,0) x (0,0,1) =
// (1,0,0), then (0,0,1) x (1,0,0) = (0,1,0). The same rule gives zero for a tangent parallel to
// up.
TEST(Extrusion, FramesOnAStraightPathAlongZAreTheIdentity) {
  const V t(0, 0, 1);
  EXPECT_EQ(GetBinormal(t), V(1, 0, 0));
  EXPECT_EQ(GetNormal(t, GetBinormal(t)), V(0, 1, 0));
  EXPECT_EQ(GetOrientation(t, GetBinormal(t), ExtrusionAxis::Z), Quaternion::Identity());
  // A vertical tangent has no binormal.
  EXPECT_EQ(GetBinormal(V(0, 1, 0)), V());
}

TEST(Extrusion, LookRotationFramesMapTheSourceAxesOntoBinormalNormalTangent) {
  // The tangent leans in x and y as well as z, so swapped axes or a wrong sign cannot pass by
  // symmetry.
  const V t = V(1, 0.3f, 2).Normalized();
  const V b = GetBinormal(t), n = GetNormal(t, b);
  const Quaternion qz = GetOrientation(t, b, ExtrusionAxis::Z);
  const Quaternion qx = GetOrientation(t, b, ExtrusionAxis::X);
  // Rotating by a quaternion rounds, so vectors are compared by distance.
  auto near = [](V a, V e) { return (a - e).Magnitude() < 1e-5f; };
  EXPECT_TRUE(near(qz * V(1, 0, 0), b));
  EXPECT_TRUE(near(qz * V(0, 1, 0), n));
  EXPECT_TRUE(near(qz * V(0, 0, 1), t));
  EXPECT_TRUE(near(qx * V(1, 0, 0), t));
  EXPECT_TRUE(near(qx * V(0, 1, 0), n));
  // The minus sign follows from a rotation being unable to mirror: b x n = t, so with x on t and y
  // on n the third axis has to be t x n = -b.
  EXPECT_TRUE(near(qx * V(0, 0, 1), -b));
  // The collider frame is the mesh frame turned half a turn about the tangent.
  const Quaternion qc = GetOrientation(t);
  EXPECT_TRUE(near(qc * V(0, 0, 1), t));
  EXPECT_TRUE(near(qc * V(0, 1, 0), -n));
  EXPECT_TRUE(near(qc * V(1, 0, 0), -b));
}

TEST(Extrusion, GetNewMeshDataSlicesAndMeasuresTheSourceMesh) {
  struct Case { float w0, w1, y0, y1, width, height; };
  // The expected width and height are the sums of the magnitudes of the two bounds: 1 to 2 gives 1
  // + 2 = 3, although that bar is only 1 wide, and -1 to 1 gives 2. Only the second case tells
  // this apart from the plain extent.
  for (Case c : {Case{-0.5f, 0.5f, -0.5f, 0.5f, 1, 1}, Case{1, 2, 1, 2, 3, 3}, Case{-1, 1, 0, 2, 2, 2}}) {
    for (ExtrusionAxis axis : {ExtrusionAxis::Z, ExtrusionAxis::X}) {
      // The bar runs from -3 to -1 along its length, yet the slices must start at 0, so positions
      // are measured from the lowest one.
      const Mesh m = MakeBar(axis, 2.0f, 5, c.w0, c.w1, c.y0, c.y1, /*lengthStart=*/-3.0f);
      SourceSlices s;
      std::string why;
      ASSERT_TRUE(GetNewMeshData(m, axis, s, &why)) << why;
      EXPECT_EQ(s.distinctVertexPositions, (std::vector<float>{0, 0.5f, 1, 1.5f, 2}));
      EXPECT_EQ(s.MeshWidth, c.width);
      EXPECT_EQ(s.MeshHeight, c.height);
      EXPECT_EQ(s.MeshLength, 2.0f);
      const int lc = LengthComponent(axis), wc = WidthComponent(axis);
      for (size_t j = 0; j < m.vertices.size(); ++j) {
        // With four vertices per ring, j / 4 is the slice index: vertices 8 to 11 belong to slice
        // 2 at position 1. Only the length component is shifted; the other two keep their source
        // values.
        EXPECT_EQ(s.verticesOffset[j][lc], s.distinctVertexPositions[j / 4]);
        EXPECT_EQ(s.verticesOffset[j][wc], m.vertices[j][wc]);
        EXPECT_EQ(s.verticesOffset[j].y, m.vertices[j].y);
      }
    }
  }
}

TEST(Extrusion, SlicePositionsRoundToFourDecimals) {
  Mesh m = MakeBar(ExtrusionAxis::Z, 1.0f, 2, -1, 1, -1, 1);
  // Only one corner of each ring is moved. Vertex 0 falls back into slice 0 with its ring, while
  // vertex 4 opens a slice of its own next to 1, so two rings give three slices.
  m.vertices[0].z = 0.000049f;   // rounds to 0
  m.vertices[4].z = 1.00006f;    // rounds to 1.0001
  SourceSlices s;
  ASSERT_TRUE(GetNewMeshData(m, ExtrusionAxis::Z, s, nullptr));
  EXPECT_EQ(s.distinctVertexPositions, (std::vector<float>{0, 1, 1.0001f}));
  // The length is the last slice position, not the nominal 1 of the bar.
  EXPECT_EQ(s.MeshLength, 1.0001f);
}

TEST(Extrusion, TwoAndAHalfUnitPathGetsTwoCompleteCopies) {
  const Mesh bar = MakeBar(ExtrusionAxis::Z, 1.0f, 2, -0.5f, 0.5f, -0.5f, 0.5f);
  const int v = bar.VertexCount();
  Rig r(StraightSegment(V(0, 0, 0), V(0, 0, 2.5f)), bar);
  r.p.UpdateNewMesh();
  ASSERT_TRUE(r.p.generatedMesh);
  const Mesh& out = *r.p.generatedMesh;
  EXPECT_EQ(r.p.bezier.NumMeshes, 2);
  EXPECT_EQ(r.p.VertCount, 2 * v);
  EXPECT_EQ(out.VertexCount(), 2 * v);
  ASSERT_EQ(out.triangles.size(), 2 * bar.triangles.size());
  // Copy 1 repeats the triangle list with v added to each index, so it refers to its own block of
  // vertices. With 8 vertices per copy, index 3 becomes 11.
  for (size_t e = 0; e < bar.triangles.size(); ++e) {
    EXPECT_EQ(out.triangles[e], bar.triangles[e]);
    EXPECT_EQ(out.triangles[e + bar.triangles.size()], bar.triangles[e] + v);
  }
  ASSERT_EQ(out.uv.size(), out.vertices.size());
  for (size_t j = 0; j < bar.uv.size(); ++j) EXPECT_EQ(out.uv[j + static_cast<size_t>(v)], bar.uv[j]);
  // Boundaries 0, 1, 2 are sampled; 3 is past the end, so the half copy is neither sampled nor built.
  EXPECT_EQ(r.p.points.size(), 3u);
}

TEST(Extrusion, StraightPathPlacesCopyIAtZPlusITimes400Over401) {
  const V origin(0, 0, 7);  // the object's position; the path starts there
  const Mesh bar = MakeBar(ExtrusionAxis::Z, 1.0f, 3, -0.5f, 0.5f, -0.25f, 0.75f);
  // The second argument of StraightSegment is an offset, so the path runs from z 7 to z 10.
  // Generated vertices are relative to the object, so copy 0 still starts near 0.
  Rig r(StraightSegment(origin, V(0, 0, 3)), bar, origin);
  r.p.UpdateNewMesh();
  ASSERT_TRUE(r.p.generatedMesh);
  const Mesh& out = *r.p.generatedMesh;
  ASSERT_EQ(r.p.bezier.NumMeshes, 3);
  const size_t v = bar.vertices.size();
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < v; ++j) {
      // Copies are stored one after another, v vertices each. For i = 2 and src.z = 1 the expected
      // z is 3 * 400 / 401 = 2.9925, a little short of the path's end.
      const V src = bar.vertices[j], got = out.vertices[i * v + j];
      EXPECT_EQ(got.x, src.x);
      EXPECT_EQ(got.y, src.y);
      // Parameters are rounded to 4 decimals: 0.00005 of the 3-unit segment.
      EXPECT_NEAR(got.z, (src.z + static_cast<float>(i)) * 400.0f / 401.0f, 3 * 0.00005f + 1e-5f);
      EXPECT_EQ(out.normals[i * v + j], bar.normals[j]);  // identity frames
    }
  for (const V& t : r.p.tangents) EXPECT_EQ(t, V(0, 0, 1));
  for (const V& n : r.p.normals) EXPECT_EQ(n, V(0, 1, 0));
  for (const V& b : r.p.binorms) EXPECT_EQ(b, V(1, 0, 0));
}

TEST(Extrusion, TheLastSliceWithinToleranceBendsTheVertex) {
  // Slices at 0, 0.0005 and 1: a vertex at 0 is within 0.001 of both 0 and 0.0005 and takes the
  // later one, so it lands where the 0.0005 ring lands.
  Mesh bar = MakeBar(ExtrusionAxis::Z, 1.0f, 3, -0.5f, 0.5f, -0.5f, 0.5f);
  // Pulls the middle ring from 0.5 down to 0.0005. Rounding to four decimals keeps that apart from
  // 0, so three slices remain.
  for (int c = 0; c < 4; ++c) bar.vertices[static_cast<size_t>(4 + c)].z = 0.0005f;
  Rig r(StraightSegment(V(0, 0, 0), V(0, 0, 3)), bar);
  r.p.UpdateNewMesh();
  ASSERT_EQ(r.p.distinctVertexPositions, (std::vector<float>{0, 0.0005f, 1}));
  ASSERT_TRUE(r.p.generatedMesh);
  const Mesh& out = *r.p.generatedMesh;
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(out.vertices[static_cast<size_t>(c)].z, r.p.points[1].z);
    EXPECT_EQ(out.vertices[static_cast<size_t>(4 + c)].z, r.p.points[1].z);
  }
  // Without a real gap between the two samples, the equalities above would hold whichever slice
  // was picked.
  EXPECT_GT(r.p.points[1].z, r.p.points[0].z);
}

TEST(Extrusion, InteriorTangentsAverageThePreviousAndCurrentRawTangent) {
  const Mesh bar = MakeBar(ExtrusionAxis::Z, 4.0f, 3, -0.5f, 0.5f, -0.5f, 0.5f);
  Rig r(std::vector<V>{V(0, 0, 0), V(10, 0, 10), V(20, 5, -10), V(30, 0, 0)}, bar);
  r.p.UpdateNewMesh();
  ASSERT_GE(r.p.points.size(), 4u);
  // The raw tangents from the public operations, as the path tool defines them.
  Bezier& b = r.p.bezier;
  const auto tables = b.ReferenceLengths();
  // The last table entry is the length of the whole segment. Sampling by length and then
  // converting to a curve parameter gives one raw tangent per sample, so raw[i] lines up with
  // tangents[i].
  const auto arrays = b.MeshLengthsOnCurve(r.p.distinctVertexPositions, std::vector<float>{tables[0].back()});
  std::vector<V> raw;
  for (float d : arrays[0]) raw.push_back(b.GetTangent(b.GetPointsInSegment(0), Bezier::CalculatetValue(tables[0], d)));
  ASSERT_EQ(raw.size(), r.p.tangents.size());
  const size_t k = raw.size();
  // The first and last samples keep their raw tangents; only those between them are averaged.
  EXPECT_EQ(r.p.tangents[0], raw[0]);
  EXPECT_EQ(r.p.tangents[k - 1], raw[k - 1]);
  // The average takes raw[i - 1], not the already averaged tangents[i - 1]. Smoothing in place
  // from the front would carry each result into the next one.
  for (size_t i = 1; i + 1 < k; ++i) EXPECT_EQ(r.p.tangents[i], (raw[i - 1] + raw[i]).Normalized()) << i;
  EXPECT_EQ(r.p.tangentsAveraged, r.p.tangents);
}

TEST(Extrusion, AxisXLaysTheSourceXAxisAlongThePath) {
  const Mesh bar = MakeBar(ExtrusionAxis::X, 1.0f, 2, -0.5f, 0.5f, 0.0f, 1.0f);
  Rig r(StraightSegment(V(0, 0, 0), V(0, 0, 3)), bar);
  r.p.ChangeExtrusionAxis("X");
  r.p.UpdateNewMesh();
  ASSERT_TRUE(r.p.generatedMesh);
  const Mesh& out = *r.p.generatedMesh;
  ASSERT_EQ(r.p.bezier.NumMeshes, 3);
  EXPECT_EQ(r.p.MeshLength, 1.0f);
  EXPECT_EQ(r.p.MeshWidth, 1.0f);
  for (size_t j = 0; j < bar.vertices.size(); ++j) {
    const V s = bar.vertices[j], g = out.vertices[j];
    // Source x follows the tangent (+z); source z maps to minus the binormal (-x).
    EXPECT_NEAR(g.x, -s.z, 1e-5f);
    EXPECT_NEAR(g.y, s.y, 1e-5f);
    // A corner at x = 1 lands at z = 400 / 401 = 0.9975. Only z gets the wider tolerance, because
    // it depends on the rounded path parameter while x and y do not on this straight path.
    EXPECT_NEAR(g.z, s.x * 400.0f / 401.0f, 2e-4f);
  }
}

TEST(Extrusion, ChangingTheAxisAloneLeavesTheMeshUntilTheNextRead) {
  const Mesh bar = MakeBar(ExtrusionAxis::Z, 1.0f, 2, -0.5f, 0.5f, -0.5f, 0.5f);
  Rig r(StraightSegment(V(0, 0, 0), V(0, 0, 3)), bar);
  r.p.UpdateNewMesh();
  const MeshPtr first = r.p.generatedMesh;
  r.p.ChangeExtrusionAxis("x");  // lower case: nothing
  EXPECT_EQ(r.p.Axis(), ExtrusionAxis::Z);
  r.p.ChangeExtrusionAxis("X");
  EXPECT_EQ(r.p.Axis(), ExtrusionAxis::X);
  // The new axis takes effect at the next read, so the mesh must still be the same object here.
  EXPECT_EQ(r.p.generatedMesh, first);
  r.p.UpdateNewMesh();  // the bar is 1 wide along x: read along x it is a 1-long mesh too
  EXPECT_NE(r.p.generatedMesh, first);
  EXPECT_EQ(r.p.MeshLength, 1.0f);
  EXPECT_EQ(r.p.bezier.NumMeshes, 3);
}

TEST(Extrusion, PathEditsThatRaiseTheEventRebuildTheMesh) {
  const Mesh bar = MakeBar(ExtrusionAxis::Z, 1.0f, 2, -0.5f, 0.5f, -0.5f, 0.5f);
  Rig r(StraightSegment(V(0, 0, 0), V(0, 0, 3)), bar);
  r.p.UpdateNewMesh();
  const MeshPtr first = r.p.generatedMesh;
  r.p.bezier.AddSegment();  // raises nothing
  EXPECT_EQ(r.p.generatedMesh, first);
  r.p.bezier.StraightenSegment(1, "Z");
  ASSERT_NE(r.p.generatedMesh, first);
  EXPECT_EQ(r.p.bezier.NumSegments(), 2);
  // The first segment alone holds 3 copies, so 6 means the rebuild covered the added segment too.
  EXPECT_EQ(r.p.bezier.NumMeshes, 6);
}

TEST(Extrusion, ARebuildNeverChangesAMeshSomeoneStillHolds) {
  Rig r(StraightSegment(V(0, 0, 0), V(0, 0, 3)), MakeBar(ExtrusionAxis::Z, 1.0f, 2, -1, 1, -1, 1));
  r.p.UpdateNewMesh();
  const MeshPtr held = r.p.generatedMesh;  // e.g. an undo step or a saved asset
  // Takes a copy of the vertices, since held points at the mesh itself and would show any change
  // on both sides of the comparison.
  const std::vector<V> before = held->vertices;
  // Several rounds give a recycled mesh the chance to come up again; held must be passed over each
  // time.
  for (int i = 0; i < 4; ++i) {
    r.p.bezier.MovePoint(3, V(static_cast<float>(i), 0, 3));
    r.p.UpdateMesh();
    EXPECT_NE(r.p.generatedMesh, held);
  }
  EXPECT_EQ(held->vertices, before);
  // Without outside holders the meshes of earlier rebuilds are recycled, each a new version.
  const Mesh* a = r.p.generatedMesh.get();
  // The raw pointer a does not count as a holder; a MeshPtr would keep the mesh from being reused.
  // Two rebuilds bring the same object back, so its address cannot show that the content was
  // renewed and the version has to.
  const uint64_t version = a->Version();
  r.p.UpdateMesh();
  r.p.UpdateMesh();
  EXPECT_EQ(r.p.generatedMesh.get(), a);
  EXPECT_GT(r.p.generatedMesh->Version(), version);
}

TEST(Extrusion, CreateNewPathStartsAtTheObjectAndReplacesTheRecords) {
  PathExtrusion p;
  p.position = V(3, 4, 5);
  p.CreateNewPath();
  EXPECT_EQ(p.bezier.points[0], V(3, 4, 5));
  EXPECT_EQ(p.editorData.foldOutSegmentDataInInspector, std::vector<int>{0});
  EXPECT_EQ(p.bezier.UpdateMeshEvent.Count(), 1);
  p.bezier.AddSegment();
  // Adds a record for the new segment, so the reset below has to cut the list from two entries
  // back to one.
  p.editorData.Item(1, true);
  p.CreateNewPath();
  EXPECT_EQ(p.bezier.NumPoints(), 4);
  EXPECT_EQ(p.editorData.foldOutSegmentDataInInspector.size(), 1u);
  // The count must still be one: a second subscription would run the rebuild twice for one edit.
  EXPECT_EQ(p.bezier.UpdateMeshEvent.Count(), 1);
}

TEST(Extrusion, EditorDataIndexerGrowsByOneAtTheEnd) {
  PathObjectEditorData d(2);
  EXPECT_EQ(d.extrusionAxisArray, (std::vector<std::string>{"Z", "X"}));
  EXPECT_TRUE(d.displaySegmentNumbers);
  EXPECT_FALSE(d.Item(2));  // reading at the count appends false
  EXPECT_EQ(d.foldOutSegmentDataInInspector.size(), 3u);
  d.Item(3, true);
  EXPECT_EQ(d.foldOutSegmentDataInInspector, (std::vector<int>{0, 0, 0, 1}));
  d.Item(0, true);
  EXPECT_TRUE(d.Item(0));
  LogCapture log;
  // Above the count or below zero nothing is stored: both calls log an error, the read yields
  // false and the size stays 4. The list can therefore only grow in order, without gaps.
  EXPECT_FALSE(d.Item(9));
  d.Item(-1, true);
  EXPECT_EQ(d.foldOutSegmentDataInInspector.size(), 4u);
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 2);
}

TEST(Extrusion, MissingSourceMeshLogsTheTwoTexts) {
  PathExtrusion p;
  p.CreateNewPath();
  LogCapture log;
  // Each call logs one line and stops. The texts differ only in the capital M, which tells the two
  // calls apart. If UpdateNewMesh went on to UpdateMesh after its error, a third line would
  // appear.
  p.UpdateNewMesh();
  p.UpdateMesh();
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
  EXPECT_EQ(log.Lines()[0].text, "No mesh chosen");
  EXPECT_EQ(log.Lines()[1].level, LogLevel::Error);
  EXPECT_EQ(log.Lines()[1].text, "No Mesh chosen");
  EXPECT_FALSE(p.generatedMesh);
}

TEST(Extrusion, BadInputKeepsThePreviousMeshAndCounts) {
  // A refused update must log one error and leave mesh, collider, samples and counts as they were,
  // so input has to be checked before stored results are overwritten. Damaged slices are tried
  // with UpdateMesh because a new read would replace them, and so is the exchanged mesh, because a
  // new read would take the three-ring bar as valid.
  struct Case {
    const char* what;
    std::function<void(PathExtrusion&)> spoil;
    bool readAgain;  // UpdateNewMesh (true) or UpdateMesh (false) after spoiling
  };
  // Dropping one point leaves 3, where a path needs 3n + 1. Index 999 lies outside the bar's 8
  // vertices. A z of 0.25 throughout leaves a single slice and no length to repeat. The last entry
  // stretches the path to 1e7 units, which asks a bar of length 1 for ten million copies.
  const std::vector<Case> cases{
      {"points not 3n+1", [](PathExtrusion& p) { p.bezier.points.pop_back(); }, false},
      {"two points", [](PathExtrusion& p) { p.bezier.points.resize(2); }, true},
      {"non-finite point", [](PathExtrusion& p) { p.bezier.points[2].y = NAN; }, false},
      {"missing normals", [](PathExtrusion& p) { p.mesh->normals.clear(); }, true},
      {"one normal short", [](PathExtrusion& p) { p.mesh->normals.pop_back(); }, false},
      {"uv count differs", [](PathExtrusion& p) { p.mesh->uv.pop_back(); }, true},
      {"non-finite vertex", [](PathExtrusion& p) { p.mesh->vertices[3].x = INFINITY; }, true},
      {"triangle index outside", [](PathExtrusion& p) { p.mesh->triangles[4] = 999; }, true},
      {"one slice position", [](PathExtrusion& p) { for (auto& v : p.mesh->vertices) v.z = 0.25f; }, true},
      {"mesh changed since read", [](PathExtrusion& p) { *p.mesh = MakeBar(ExtrusionAxis::Z, 1, 3, -1, 1, -1, 1); }, false},
      {"slices lost", [](PathExtrusion& p) { p.distinctVertexPositions = {0}; }, false},
      {"slices unsorted", [](PathExtrusion& p) { p.distinctVertexPositions = {0, 1, 0.5f}; }, false},
      {"too many copies", [](PathExtrusion& p) { p.bezier.points = StraightSegment(V(), V(0, 0, 1e7f)); }, false},
  };
  for (const Case& c : cases) {
    // A new rig for each case keeps the damage of one from reaching the next.
    Rig r(StraightSegment(V(0, 0, 0), V(0, 0, 3)), MakeBar(ExtrusionAxis::Z, 1.0f, 2, -1, 1, -1, 1));
    r.p.UpdateNewMesh();
    const MeshPtr mesh = r.p.generatedMesh, collider = r.p.collisionMesh;
    ASSERT_TRUE(mesh && collider);
    const std::vector<V> points = r.p.points;
    const int vertCount = r.p.VertCount, numMeshes = r.p.bezier.NumMeshes;
    c.spoil(r.p);
    LogCapture log;
    if (c.readAgain) r.p.UpdateNewMesh();
    else r.p.UpdateMesh();
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1) << c.what;
    EXPECT_EQ(r.p.generatedMesh, mesh) << c.what;
    EXPECT_EQ(r.p.collisionMesh, collider) << c.what;
    EXPECT_EQ(r.p.points, points) << c.what;
    EXPECT_EQ(r.p.VertCount, vertCount) << c.what;
    EXPECT_EQ(r.p.bezier.NumMeshes, numMeshes) << c.what;
  }
}

TEST(Extrusion, ASourceMeshWithoutTextureCoordinatesIsBuiltWithAWarning) {
  Mesh bar = MakeBar(ExtrusionAxis::Z, 1.0f, 2, -1, 1, -1, 1);
  // An empty list is accepted with a warning, while a list of the wrong size is refused, as the
  // bad-input cases show.
  bar.uv.clear();
  Rig r(StraightSegment(V(0, 0, 0), V(0, 0, 3)), bar);
  LogCapture log;
  r.p.UpdateNewMesh();
  ASSERT_TRUE(r.p.generatedMesh);
  EXPECT_TRUE(r.p.generatedMesh->uv.empty());
  EXPECT_EQ(r.p.generatedMesh->VertexCount(), 3 * bar.VertexCount());
  EXPECT_EQ(log.CountLevel(LogLevel::Warning), 1);
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 0);
}

TEST(Extrusion, GeneratedMeshIsValidOnCurvedMultiSegmentPaths) {
  const Mesh bar = MakeBar(ExtrusionAxis::Z, 1.5f, 4, -1, 1, 0, 1);
  Rig r(std::vector<V>{V(0, 0, 0), V(10, 0, 10), V(20, 5, -10), V(30, 0, 0), V(40, -5, 10), V(45, 0, 20), V(40, 0, 30)},
        bar, V(2, 0, 1));
  r.p.UpdateNewMesh();
  ASSERT_TRUE(r.p.generatedMesh);
  std::string why;
  EXPECT_TRUE(r.p.generatedMesh->IsValid(&why)) << why;
  EXPECT_EQ(r.p.VertCount, r.p.bezier.NumMeshes * bar.VertexCount());
  int sum = 0;
  for (int c : r.p.bezier.NumMeshesPerSegment) sum += c;
  EXPECT_EQ(sum, r.p.bezier.NumMeshes);
  // Neighbouring copies share their boundary ring: the last ring of copy i is the first of i+1.
  const size_t v = bar.vertices.size();
  // A copy has 16 vertices, so 12 to 15 must equal 16 to 19. The loop also crosses the join of the
  // two segments, where no gap may open either.
  for (size_t i = 0; i + 1 < static_cast<size_t>(r.p.bezier.NumMeshes); ++i)
    for (size_t c = 0; c < 4; ++c)
      EXPECT_EQ(r.p.generatedMesh->vertices[i * v + 12 + c], r.p.generatedMesh->vertices[(i + 1) * v + c]);
}

}  // namespace
}  // namespace sb
