// Material files: the reader never throws or crashes; a refusal gives the stand-in and one reason.
#include <cstdint>

#include "platform/render/material.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string assets = [] {
    // A picture for inputs that name one, beside where the material is read.
    sb::fuzz::WriteInput("assets/textures/t.png", std::string_view("\x89PNG\r\n\x1a\n", 8));
    return (sb::fuzz::Scratch() / "assets").string();
  }();
  const std::string path = sb::fuzz::WriteInput("assets/materials/m.json", {reinterpret_cast<const char*>(data), size});
  std::string error;
  sb::MaterialPtr m = sb::LoadMaterialFile(path, assets, &error);
  if (!m) sb::fuzz::Broken("no material at all");
  if (m->isPlaceholder == error.empty()) sb::fuzz::Broken("the stand-in and the reason disagree: " + error);
  if (error.find('\n') != std::string::npos) sb::fuzz::Broken("a reason over several lines: " + error);
  return 0;
}
