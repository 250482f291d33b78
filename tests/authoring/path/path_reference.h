// The path extrusion computed the plain way, step by step as its definition reads: fresh lists,
// a linear scan of a whole table for every boundary, every slice position for every vertex.
// Used to check that the fast implementation is bit-identical, and as the benchmark baseline.
#pragma once

#include <vector>

#include "authoring/path/extrusion.h"
#include "platform/core/math.h"
#include "platform/render/mesh.h"

namespace sb::ref {

Vector3 GetPoint(const Vector3* p, float t);
Vector3 GetTangent(const Vector3* p, float t);
std::vector<std::vector<float>> ReferenceLengths(const std::vector<Vector3>& points);
float CalculatetValue(const std::vector<float>& array, float length);

struct MeshLengths {
  std::vector<std::vector<float>> perSegment;
  std::vector<int> numMeshesPerSegment;
  int numMeshes = 0;
};
MeshLengths MeshLengthsOnCurve(const std::vector<float>& d, const std::vector<float>& l);

struct Slices {
  std::vector<float> distinctVertexPositions;
  std::vector<Vector3> verticesOffset;
  float meshWidth = 0, meshLength = 0, meshHeight = 0;
};
Slices GetNewMeshData(const Mesh& source, ExtrusionAxis axis);

struct Result {
  Slices slices;
  MeshLengths lengths;
  std::vector<Vector3> points, tangents, binorms, normals;
  Mesh mesh;
  Mesh collider;
};
// UpdateNewMesh followed by UpdateMesh and UpdateCollider, for a well-formed path and a source
// mesh that meets the limits. framePerVertex works the frame out again for every output vertex
// (the most direct reading; same results, slower).
Result Extrude(const std::vector<Vector3>& pathPoints, const Mesh& source, ExtrusionAxis axis,
               Vector3 objectPosition, const Mesh& cube, bool framePerVertex = false);

}  // namespace sb::ref
