// The simplify tool's input: an OBJ read into a collision mesh and simplified. Refused with one
// reason, or simplified into a mesh whose every index names a vertex. Inputs are kept small (the
// simplifier's cost grows with the mesh), which is where its faults show anyway.
#include <cstdint>

#include "authoring/collider/collider_simplification.h"
#include "platform/geometry/obj_io.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string error;
  sb::MeshPtr source = sb::geometry::ParseObj(std::string(reinterpret_cast<const char*>(data), size), "in.obj", &error);
  if (!source) {
    if (error.empty()) sb::fuzz::Broken("refused without a reason");
    return 0;
  }
  std::string why;
  if (!source->IsValid(&why)) sb::fuzz::Broken("an accepted input mesh is not valid: " + why);
  // The factor and the modes from the input's length, so that the fuzzer reaches them all.
  sb::MeshProperties mp;
  mp.optimizationFactor = static_cast<float>(size % 7) * 0.25f;
  mp.connectingMode = static_cast<int32_t>(size % 2);
  sb::ColliderSimplification r = sb::SimplifyCollider(*source, mp);
  if (r.mesh && !r.mesh->IsValid(&why)) sb::fuzz::Broken("a simplified mesh is not valid: " + why);
  return 0;
}
