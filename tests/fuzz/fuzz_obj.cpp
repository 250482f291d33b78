// OBJ files (ordinary ones and the engine's own mesh assets): refused with one reason, or a mesh
// whose every index names a vertex.
#include <cstdint>

#include "tests/fuzz/fuzz_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = sb::fuzz::WriteInput("m.obj", {reinterpret_cast<const char*>(data), size});
  std::string error;
  sb::fuzz::CheckMeshResult(sb::LoadObj(path, &error), error);
  return 0;
}
