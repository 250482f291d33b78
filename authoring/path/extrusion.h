// Extrusion of a repeated source mesh along a Bezier path, and the chain of collider boxes that
// follows it. Plain data in, plain data out: the PathObject component and the extrude command
// both drive these.
//
// Every result is bit-identical to the step-by-step definition (single precision, same operation
// order); the speed comes from work done once instead of per vertex (one frame per sample point,
// one slice lookup per source vertex, shared Bezier weights, binary searches over the sorted
// arc-length tables) and from buffers that are reused between rebuilds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/path/bezier.h"
#include "platform/core/math.h"
#include "platform/render/mesh.h"

namespace sb {

// Which axis of the source mesh runs along the path; y always stays up.
enum class ExtrusionAxis : int32_t { Z = 0, X = 1 };

// Length coordinate of a vector (z for Z, x for X) and the width coordinate (the other
// horizontal one).
inline int LengthComponent(ExtrusionAxis a) { return a == ExtrusionAxis::X ? 0 : 2; }
inline int WidthComponent(ExtrusionAxis a) { return a == ExtrusionAxis::X ? 2 : 0; }

// Frames at a sample point. up is (0, 1, 0).
Vector3 GetBinormal(Vector3 tangent);                 // normalised(up x tangent)
Vector3 GetNormal(Vector3 tng, Vector3 binorm);       // normalised(tng x binorm)
// Z: look rotation (forward tng, up normal); X: (forward -binorm, up normal).
Quaternion GetOrientation(Vector3 tng, Vector3 binorm, ExtrusionAxis axis);
// Collider box frame: look rotation with forward tng and up normalised(tng x (tng x up)).
Quaternion GetOrientation(Vector3 tng);

// The source mesh cut into slices (GetNewMeshData).
struct SourceSlices {
  std::vector<float> distinctVertexPositions;  // ascending, first 0, last = MeshLength
  std::vector<Vector3> verticesOffset;         // source vertices, length coordinate = slice position
  float MeshWidth = 0, MeshLength = 0, MeshHeight = 0;
};

// The limits a source mesh must meet: finite coordinates, one normal per vertex, texture
// coordinates either absent or one per vertex, triangle indices in range, two or more slices.
// Missing texture coordinates are allowed (the copies then have none) and reported in *warning.
bool CheckSourceMesh(const Mesh& source, std::string* why, std::string* warning = nullptr);

// Reads a checked source mesh into slices and dimensions. False (with *why, out untouched) when
// the mesh does not meet the limits.
bool GetNewMeshData(const Mesh& source, ExtrusionAxis axis, SourceSlices& out, std::string* why);

// Sample points and frames of one rebuild (GetPointsAndTangents): one entry per slice boundary.
struct PathSamples {
  std::vector<Vector3> points;     // world positions
  std::vector<Vector3> tangents;   // averaged unit tangents
  std::vector<Vector3> binorms;
  std::vector<Vector3> normals;
};

// The collider box template of one build: cube vertices stretched to W x H x MeshLength.
struct ColliderSize {
  float width = 0, height = 0, length = 0;
};

// Hard limit on generated vertices (copies x source vertices); larger results are refused.
inline constexpr int64_t kMaxGeneratedVertices = int64_t{1} << 24;

// Rebuilds with reusable working buffers. One instance per path; not thread-safe.
class PathExtruder {
 public:
  // GetPointsAndTangents. On success sets path.NumMeshes and path.NumMeshesPerSegment and fills
  // out; on failure (malformed path, bad slices, a result over the limits) returns false with
  // *why and changes neither. sourceVertexCount bounds the generated mesh size check.
  bool GetPointsAndTangents(Bezier& path, const std::vector<float>& distinctVertexPositions,
                            int sourceVertexCount, PathSamples& out, std::string* why);

  // PlaceMeshesAlongPath into out (its contents replaced, its storage reused). samples and the copy counts
  // must come from GetPointsAndTangents with the same slices; source must be the mesh the slices
  // were read from (checked: false with *why and out untouched otherwise).
  bool PlaceMeshesAlongPath(const PathSamples& samples, const std::vector<int>& numMeshesPerSegment,
                            const std::vector<float>& distinctVertexPositions,
                            const std::vector<Vector3>& verticesOffset, const Mesh& source,
                            ExtrusionAxis axis, Vector3 objectPosition, Mesh& out, std::string* why);

  // The collision mesh: one box per complete copy (GetMeshColliderData,
  // ExtendMeshColliderAlongMesh, MakeMeshCollider). cube is the box template mesh.
  // points and tangentsAveraged are the samples of the latest rebuild; sliceCount is N.
  bool BuildCollider(const std::vector<Vector3>& points,
                     const std::vector<Vector3>& tangentsAveraged,
                     const std::vector<int>& numMeshesPerSegment, int sliceCount, ColliderSize size,
                     const Mesh& cube, Vector3 objectPosition, Mesh& out, std::string* why);

 private:
  std::vector<float> tables_;
  SliceBoundaries boundaries_;
  std::vector<float> lengths_;
  std::vector<float> params_;
  std::vector<int> paramSegment_;
  std::vector<Vector3> rawTangents_;
  std::vector<Quaternion> orientations_;
  std::vector<int> slice_;
  std::vector<Vector3> flat_;
  std::vector<float> soa_;
  std::vector<Vector3> cubeVertsAdjusted_;
};

}  // namespace sb
