// The property of the mesh readers' harnesses: a stand-in exactly when there is a reason, and an
// accepted mesh whose every index names a vertex.
#pragma once

#include <string>

#include "platform/render/mesh_io.h"
#include "tests/fuzz/fuzz_target.h"

namespace sb::fuzz {

inline void CheckMeshResult(const MeshPtr& m, const std::string& error) {
  if (!m) Broken("no mesh at all");
  if (IsPlaceholder(*m) == error.empty()) Broken("the stand-in and the reason disagree: " + error);
  std::string why;
  if (!IsPlaceholder(*m) && !m->IsValid(&why)) Broken("an accepted mesh is not valid: " + why);
}

}  // namespace sb::fuzz
