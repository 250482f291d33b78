// Input scripts: every input is refused with one line, or its steps write out and read back the same.
#include <cstdint>

#include "platform/input/script.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  sb::ScriptLoad s = sb::ParseScript(text, "fuzz.json");
  if (!s.ok) {
    if (s.error.empty() || s.error.find('\n') != std::string::npos) sb::fuzz::Broken("not one error line: " + s.error);
    return 0;
  }
  const std::string written = sb::WriteScript(s.steps);
  sb::ScriptLoad back = sb::ParseScript(written, "written.json");
  if (!back.ok) sb::fuzz::Broken("written steps do not read back: " + back.error + "\n" + written);
  if (sb::WriteScript(back.steps) != written) sb::fuzz::Broken("written steps read back differently:\n" + written);
  return 0;
}
