// Path files of the extrude tool: refused with one reason naming the file, or 3n+1 finite points.
#include <cstdint>

#include "authoring/path/path_file.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<sb::Vector3> points;
  sb::Vector3 position;
  std::string why;
  if (!sb::ParsePathText({reinterpret_cast<const char*>(data), size}, "p.json", &points, &position, &why)) {
    // Searching backwards from position 0 can match only at the very start, so the reason must
    // open with the name passed to the parser above.
    if (why.rfind("p.json: ", 0) != 0 || why.find('\n') != std::string::npos) sb::fuzz::Broken("a reason that does not name the file: " + why);
    return 0;
  }
  // Seven points pass (6 % 3 is 0), six do not. The size test also catches one point and none,
  // where size() - 1 wraps around.
  if (points.size() < 4 || (points.size() - 1) % 3 != 0) sb::fuzz::Broken("accepted a path of " + std::to_string(points.size()) + " points");
  for (const sb::Vector3& p : points)
    if (!p.IsFinite()) sb::fuzz::Broken("accepted a point that is not finite");
  if (!position.IsFinite()) sb::fuzz::Broken("accepted a position that is not finite");
  return 0;
}
