/*
 * Recomputes the collision meshes of scene objects, one object at a time, and compares each with
 * its saved file or writes it back. Visit passes over objects with nothing to rebuild, settles
 * files shared between objects through seen_, then picks RebuildToolFile or CheckEditorFile by
 * where the collision mesh file lives. Both recompute through SimplifyCollider. The seen files and
 * the counters live in the instance, so conflicts between scenes show only when one instance
 * visits them all.
 */
#include "authoring/collider/collider_rebuild.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "authoring/collider/mesh_collider_optimizer.h"
#include "platform/core/std_compat.h"
#include "platform/geometry/obj_io.h"
#include "platform/physics/collider.h"
#include "platform/render/render_assets.h"
#include "platform/scene/assets.h"

namespace sb {

namespace {

namespace fs = std::filesystem;

// Returns false so that a caller can report a problem and fail in one return statement.
bool Problem(const std::string& where, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", where.c_str(), why.c_str());
  return false;
}

bool ReadBytes(const fs::path& p, std::string* out) {
  // Binary mode keeps line endings as stored, because the caller compares the bytes exactly.
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return static_cast<bool>(in) || in.eof();
}

// Written beside and renamed, so a failed write never leaves half a file.
bool WriteBytes(const fs::path& p, const std::string& text, std::string* why) {
  // The temporary file sits in the target's own folder, so the rename stays within one folder.
  const fs::path tmp = p.string() + ".rebuild";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a late failure such as a full disk shows in the stream state
    // tested next.
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(tmp, ec);
      *why = p.string() + ": cannot be written";
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  if (ec) {
    fs::remove(tmp, ec);
    *why = p.string() + ": cannot be replaced";
    return false;
  }
  return true;
}

// The factor is compared by its bits, so 0 and -0 count as different settings although neither
// contracts an edge.
bool SameSettings(const MeshProperties& a, const MeshProperties& b) {
  return a.connectingMode == b.connectingMode && a.meshStyle == b.meshStyle &&
         BitCast<uint32_t>(a.optimizationFactor) == BitCast<uint32_t>(b.optimizationFactor);
}

// An exact comparison in stored order: the same surface with its vertices or triangles listed
// differently counts as different. Names are not compared. The empty test keeps memcmp from being
// handed null pointers.
bool SameShape(const Mesh& a, const Mesh& b) {
  return a.triangles == b.triangles && a.vertices.size() == b.vertices.size() &&
         (a.vertices.empty() || std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(Vector3)) == 0);
}

// The extension is matched exactly, so a name ending in .OBJ does not count.
bool IsObj(const std::string& assetPath) { return fs::path(assetPath).extension() == ".obj"; }

}  // namespace

bool OptimizedColliderRebuild::Visit(const std::string& label, GameObject& o) {
  auto* optimizer = o.GetComponent<MeshColliderOptimizer>();
  auto* collider = o.GetComponent<MeshCollider>();
  if (!optimizer || !collider || !collider->sharedMesh) return true;
  AssetRegistry& assets = AssetRegistry::Get();
  const std::string where = label + ": " + o.name;
  const std::string colliderPath = assets.PathOf("mesh", collider->sharedMesh);
  if (colliderPath.empty()) return true;  // built in memory and never saved: nothing to compare
  const MeshProperties& mp = optimizer->mp;
  // Must come before ContractionsForFactor below, whose result means something only for a finite
  // factor not below 0.
  if (std::string problem = MeshPropertiesProblem(mp); !problem.empty()) return Problem(where, problem);
  const std::string initPath = optimizer->initMesh ? assets.PathOf("mesh", optimizer->initMesh) : "";
  if (initPath.empty()) return Problem(where, "the collider optimizer has no initial mesh file to rebuild from");

  // Only the first object with a file inserts an entry; later ones get the existing entry, are
  // checked against it and return, so a shared file is rebuilt and counted once. The entry is made
  // before the rebuild, so a failing file is reported for its first object only.
  auto [it, first] = seen_.try_emplace(colliderPath, Seen{initPath, mp, where});
  if (!first) {
    if (it->second.initPath != initPath || !SameSettings(it->second.mp, mp))
      return Problem(where, colliderPath + " is also the collision mesh of " + it->second.where +
                                ", made from another initial mesh or with other settings");
    return true;
  }
  if (colliderPath == initPath) {
    // The collider holds the initial mesh: right when the settings contract nothing.
    const int edges = ContractionsForFactor(mp.optimizationFactor);
    // A factor of 0.03 gives 0.75, truncated to 0, so the initial mesh is the right collider; a
    // factor of 2 gives 50 and goes on to be reported.
    if (edges <= 0) return true;
    ++files_;
    if (!check_)
      return Problem(where, "the collider holds its initial mesh " + initPath + ", but its settings contract up to " +
                                std::to_string(edges) + " edges: simplify it and save the level in the editor");
    ++differ_;
    std::printf("%s: %s (the initial mesh) differs from its rebuild: the settings contract up to %d edges\n",
                where.c_str(), colliderPath.c_str(), edges);
    return true;
  }
  // Tested before the OBJ case because generated files end in .obj too and would otherwise be
  // overwritten.
  if (colliderPath.starts_with(kGeneratedMeshFolder))
    return CheckEditorFile(where, colliderPath, *optimizer->initMesh, *collider->sharedMesh, mp);
  if (IsObj(colliderPath) && IsObj(initPath)) return RebuildToolFile(where, initPath, colliderPath, mp);
  return Problem(where, colliderPath + ": only collision meshes saved by the editor (" +
                            std::string(kGeneratedMeshFolder) +
                            ") or OBJ files made by splashbreak-tool simplify from an OBJ file can be rebuilt");
}

// Starts from the OBJ file on disk and not from the loaded initMesh, so that the text matches what
// the command would have written.
bool OptimizedColliderRebuild::RebuildToolFile(const std::string& where, const std::string& initPath,
                                               const std::string& colliderPath, const MeshProperties& mp) {
  fs::path initFile, colliderFile;
  std::string why;
  if (!ResolveAssetPath(initPath, &initFile, &why)) return Problem(where, initPath + ": " + why);
  if (!ResolveAssetPath(colliderPath, &colliderFile, &why)) return Problem(where, colliderPath + ": " + why);
  MeshPtr source = geometry::ReadObj(initFile.string(), &why);
  if (!source) return Problem(where, why);
  ColliderSimplification result = SimplifyCollider(*source, mp);
  if (!result.warning.empty()) return Problem(where, initPath + ": " + result.warning);
  // No contraction: the command writes the initial mesh, and so does the rebuild.
  const std::string text = geometry::FormatObj(result.mesh ? *result.mesh : *source);
  ++files_;
  // Problem runs only after WriteBytes has failed, when why is already set, and its false becomes
  // the result.
  if (!check_) return WriteBytes(colliderFile, text, &why) || Problem(where, why);
  std::string committed;
  // A collision mesh file that cannot be read counts as a difference here, not as a problem.
  if (!ReadBytes(colliderFile, &committed) || committed != text) {
    ++differ_;
    std::printf("%s: %s differs from its rebuild\n", where.c_str(), colliderPath.c_str());
  }
  return true;
}

// Works on the loaded meshes and writes nothing. A difference is counted and returns true when
// checking, but is a problem and returns false when rebuilding.
bool OptimizedColliderRebuild::CheckEditorFile(const std::string& where, const std::string& colliderPath,
                                               const Mesh& init, const Mesh& saved, const MeshProperties& mp) {
  ColliderSimplification result = SimplifyCollider(init, mp);
  if (!result.warning.empty()) return Problem(where, result.warning);
  ++files_;
  if (SameShape(result.mesh ? *result.mesh : init, saved)) return true;
  if (!check_)
    return Problem(where, colliderPath + " was saved by the editor and differs from what the settings build: simplify "
                                         "it again in the editor and save the level");
  ++differ_;
  std::printf("%s: %s differs from its rebuild\n", where.c_str(), colliderPath.c_str());
  return true;
}

}  // namespace sb
