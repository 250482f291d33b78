// glTF documents and GLB containers: refused with one reason, or a mesh whose every index names a
// vertex. An external buffer "b.bin" lies beside the file for inputs that name one.
#include <cstdint>
#include <cstring>

#include "tests/fuzz/fuzz_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    std::string bin(64, '\0');
    for (size_t i = 0; i < bin.size(); ++i) bin[i] = static_cast<char>(i * 7);
    sb::fuzz::WriteInput("b.bin", bin);
    return true;
  }();
  (void)once;
  const bool glb = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
  const std::string path = sb::fuzz::WriteInput(glb ? "m.glb" : "m.gltf", {reinterpret_cast<const char*>(data), size});
  std::string error;
  sb::fuzz::CheckMeshResult(sb::LoadGltf(path, &error), error);
  return 0;
}
