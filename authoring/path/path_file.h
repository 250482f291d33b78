// The extrude tool's path file: {"points": [[x, y, z], ...], "position": [x, y, z]}, with 3n+1
// points (an anchor, then control, control, anchor per segment) and an optional position.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace sb {

// Reads the path from text; false with *why one line that starts with name and says where and
// what is wrong. Numbers must be finite as floats; keys other than "points" and "position", and
// a key given twice, are refused. *position is left as it is when the file gives none.
bool ParsePathText(std::string_view text, const std::string& name, std::vector<Vector3>* points, Vector3* position,
                   std::string* why);

// The same for a file (a regular file only).
bool ReadPathFile(const std::string& file, std::vector<Vector3>* points, Vector3* position, std::string* why);

}  // namespace sb
