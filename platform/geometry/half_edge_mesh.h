// Triangle half-edge mesh over flat arrays. Half-edge h belongs to face h / 3 and starts at the
// face's corner h % 3; the next half-edge is the following corner of the same face, so only the
// origin vertex and the opposite half-edge are stored.
//
// Pairing modes (how opposite half-edges are found when the structure is built):
//   Precise  vertices at bit-identical positions are merged first, then a->b is paired with b->a.
//            Seams where the source mesh splits a vertex (texture or normal seams) are joined, so
//            the surface is one piece.
//   Fast     a->b is paired with b->a by the source's vertex indices as given; no position lookup.
//            Split seams stay open borders (kept in place by the simplifier's border constraints).
//   None     no half-edge has an opposite. Triangles still share vertices by index, so contraction
//            works, but borders are unknown: no border constraints and no border checks.
// In Precise and Fast, an edge is paired only when exactly one a->b and one b->a exist. Edges
// used by three or more triangles, or twice in the same direction (non-manifold or inconsistently
// wound), stay unpaired and count as borders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/geometry/indexed_mesh.h"

namespace sb::geometry {

enum class PairingMode : int32_t { Precise = 0, Fast = 1, None = 2 };

// How triangle corners share vertices when converting back to an indexed mesh.
//   Hard      every corner gets its own vertex (three per triangle); normals are face normals.
//   Soft      corners whose positions agree within the tolerance on every axis share a vertex;
//             normals are the area-weighted average of the faces around it.
//   HardSoft  corners share a vertex when position and face normal both agree within the
//             tolerance per component: flat regions share, creases are split.
enum class VertexSharing : int32_t { Hard = 0, Soft = 1, HardSoft = 2 };

inline constexpr float kSharingTolerance = 0.00001f;

struct HalfEdgeMesh {
  PairingMode pairing = PairingMode::Precise;
  std::vector<Vector3> positions;
  std::vector<uint8_t> vertexAlive;
  std::vector<int> corner;     // per half-edge: its origin vertex; three per face
  std::vector<int> opposite;   // per half-edge: the paired half-edge, or -1
  std::vector<uint8_t> faceAlive;
  int droppedTriangles = 0;    // source triangles with a repeated vertex, left out at build

  static int Next(int h) { return h % 3 == 2 ? h - 2 : h + 1; }
  static int Prev(int h) { return h % 3 == 0 ? h + 2 : h - 1; }
  int Origin(int h) const { return corner[h]; }
  int Target(int h) const { return corner[Next(h)]; }
  int FaceSlots() const { return static_cast<int>(faceAlive.size()); }
  int LiveFaceCount() const;

  // Fails (nullopt, reason in *error) on an empty mesh, a triangle list whose length is not a
  // multiple of three, an index out of range, a non-finite position, or when no triangle is left
  // after dropping those with a repeated vertex.
  static std::optional<HalfEdgeMesh> Build(const IndexedMesh& mesh, PairingMode mode, std::string* error);

  // Live faces only, in face order; vertices numbered by first use. Without withNormals the
  // result has no normals (for callers that recalculate them anyway).
  IndexedMesh ToIndexedMesh(const std::string& name, VertexSharing sharing, bool withNormals = true) const;
};

}  // namespace sb::geometry
