// The whole simplification of a platform mesh, in this order:
//   1 indexed mesh from the platform mesh      5 quadric simplification (at most N contractions,
//   2 normaliser over its vertices               cheapest first, no error limit, every triangle
//   3 vertices normalised into the unit cube      weighted the same)
//   4 half-edge mesh with the pairing mode     6 back to an indexed mesh with the sharing style
//                                              7 vertices un-normalised
//                                              8 platform mesh, normals and bounds recalculated
// The source mesh is never modified.
#pragma once

#include <string>

#include "platform/geometry/half_edge_mesh.h"
#include "platform/render/mesh.h"

namespace sb::geometry {

struct SimplifySettings {
  int maxContractions = 0;
  PairingMode pairing = PairingMode::Precise;
  VertexSharing sharing = VertexSharing::Hard;
  std::string indexedName = {};  // name of the intermediate indexed mesh (step 6)
  std::string meshName = {};     // name of the resulting platform mesh (step 8)
};

struct SimplifyOutcome {
  MeshPtr mesh;          // null when the input could not be simplified; see error
  int contractions = 0;  // contractions actually made
  std::string error;
};

SimplifyOutcome SimplifyMesh(const Mesh& source, const SimplifySettings& settings);

}  // namespace sb::geometry
