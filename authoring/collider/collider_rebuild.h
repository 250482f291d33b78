// Rebuilding the collision meshes the collider optimizer made, from the settings saved with each
// MeshColliderOptimizer (mp.*) and its initial mesh, for splashbreak-tool rebuild-meshes.
//
// Two kinds of collision mesh file exist:
//   made by `splashbreak-tool simplify` (an OBJ file outside meshes/generated/): rebuilt the way
//     the command makes it, from the initial mesh's OBJ file in the file's own coordinates, and
//     written (or, when checking, compared) byte for byte;
//   saved by the editor (meshes/generated/NAME-HASH.obj, named after its content): rebuilt from
//     the initial mesh as the game loads it and compared with the file as loaded (positions and
//     triangles). Such a file is never rewritten here, as its name is its content: one that
//     differs is simplified again in the editor and the level saved.
// Objects sharing one collision mesh file must agree on its initial mesh and settings.
#pragma once

#include <map>
#include <string>

#include "authoring/collider/collider_simplification.h"
#include "platform/core/game_object.h"

namespace sb {

class OptimizedColliderRebuild {
 public:
  // check: compare only. Files are found in (and written to) the assets folder (assets.h).
  explicit OptimizedColliderRebuild(bool check) : check_(check) {}

  // Rebuilds (or checks) the collision mesh of o's MeshColliderOptimizer, if o has one whose
  // collider holds a mesh with a file of its own. label names the scene file in messages.
  // Differences go to stdout ("LABEL: OBJECT: FILE differs from its rebuild"), problems to
  // stderr; false on a problem (unreadable or unwritable file, bad settings, conflicting
  // settings for one file, a collider without a file of its own that its settings would change).
  bool Visit(const std::string& label, GameObject& o);

  int files() const { return files_; }      // distinct collision mesh files rebuilt or checked
  int differ() const { return differ_; }    // of which differ from their rebuild (check only)

 private:
  struct Seen {
    std::string initPath;
    MeshProperties mp;
    std::string where;  // "LABEL: OBJECT" of the first object with this file
  };
  bool RebuildToolFile(const std::string& where, const std::string& initPath, const std::string& colliderPath,
                       const MeshProperties& mp);
  bool CheckEditorFile(const std::string& where, const std::string& colliderPath, const Mesh& init, const Mesh& saved,
                       const MeshProperties& mp);

  bool check_;
  std::map<std::string, Seen> seen_;  // by collision mesh file
  int files_ = 0, differ_ = 0;
};

}  // namespace sb
