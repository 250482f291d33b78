// OBJ files (ordinary ones and the engine's own mesh assets): refused with one reason, or a mesh
// whose every index names a vertex.
#include <cstdint>

#include "platform/render/mesh_io.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = sb::fuzz::WriteInput("m.obj", {reinterpret_cast<const char*>(data), size});
  std::string error;
  sb::MeshPtr m = sb::LoadObj(path, &error);
  if (!m) sb::fuzz::Broken("no mesh at all");
  if (sb::IsPlaceholder(*m) == error.empty()) sb::fuzz::Broken("the stand-in and the reason disagree: " + error);
  std::string why;
  if (!sb::IsPlaceholder(*m) && !m->IsValid(&why)) sb::fuzz::Broken("an accepted mesh is not valid: " + why);
  return 0;
}
