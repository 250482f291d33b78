// Voronoi fracture of a mesh's convex hull into convex fragments, and the cache that makes a
// second demolition of the same mesh cost nothing.
//
// Sites are drawn inside the hull from a seeded generator of our own (the same seed gives the
// same fragments on every machine); each fragment is the hull clipped by the bisector planes
// between its site and every other. The cells tile the hull exactly: their volumes add up to
// the hull's. A non-convex mesh fractures on its hull; a mesh whose points span no volume (flat,
// a line, a point, non-finite) gives no fragments and a reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/mesh.h"

namespace sb {

struct FractureSettings {
  int pieces = 12;          // Voronoi sites; fragments are as many (fewer only for thin hulls)
  uint32_t seed = 1;
  int hullPointLimit = 12;  // most points of a fragment's collision hull
  bool operator==(const FractureSettings&) const = default;
};

// One fragment, in the source mesh's space shifted so that its centroid is the origin.
struct FragmentShape {
  std::shared_ptr<Mesh> mesh;          // flat-shaded, box-projected texture coordinates
  std::shared_ptr<Mesh> colliderMesh;  // hull of hullPoints: at most hullPointLimit vertices
  std::vector<Vector3> hullPoints;     // a subset of the cell's corners, so inside the cell
  Vector3 center;                      // the centroid in the source mesh's space
  float volume = 0;
  // Smallest distance from the centroid to a face: shrinking the fragment about its centroid by
  // (1 - g / inradius) opens a gap of at least g to every neighbour.
  float inradius = 0;
  Vector3 innerBox;  // size of an axis-aligned box about the centroid that fits inside the cell
  Bounds bounds;     // of the cell
};

struct FractureResult {
  std::vector<FragmentShape> fragments;
  float hullVolume = 0;
  std::string error;  // why there are no fragments; empty on success
  bool ok() const { return error.empty() && !fragments.empty(); }
};

// Computes the fracture; no caching.
std::shared_ptr<const FractureResult> FractureMesh(const Mesh& mesh, const FractureSettings& settings);

// Fractures keyed by mesh identity, mesh version and settings. A mesh edited afterwards
// (MarkChanged) or freed and replaced by another at the same address is computed afresh.
// Main thread only.
class FractureCache {
 public:
  static FractureCache& Get();
  // Null mesh gives a result with an error.
  std::shared_ptr<const FractureResult> Fracture(const std::shared_ptr<Mesh>& mesh,
                                                 const FractureSettings& settings);
  void Clear();
  int Size() const { return static_cast<int>(entries_.size()); }
  int computeCount() const { return computed_; }  // fractures computed (cache misses)

 private:
  struct Entry {
    std::weak_ptr<Mesh> mesh;
    const Mesh* address;
    uint64_t version;
    FractureSettings settings;
    std::shared_ptr<const FractureResult> result;
  };
  std::vector<Entry> entries_;
  int computed_ = 0;
};

}  // namespace sb
