/*
 * Turns JSON text into path points and an optional position, taking the text from the caller or
 * from a file read first. The checks run from the outside in (syntax, top-level shape, keys, each
 * point, the count, the position), and the first one to fail sets the message and ends the parse.
 * Points collect in a local list and the position is read last, so a refused text leaves both of
 * the caller's outputs alone.
 */
#include "authoring/path/path_file.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/core/file_read.h"
#include "platform/core/json_text.h"

namespace sb {

namespace {

bool ReadVector(const nlohmann::json& j, Vector3* out) {
  if (!j.is_array() || j.size() != 3) return false;
  float f[3];
  for (size_t i = 0; i < 3; ++i) {
    if (!j[i].is_number()) return false;
    f[i] = static_cast<float>(j[i].get<double>());
    // Tested after narrowing: 1e39 is finite as a double but becomes infinite as a float, so it is
    // refused.
    if (!std::isfinite(f[i])) return false;
  }
  *out = {f[0], f[1], f[2]};
  return true;
}

}  // namespace

bool ParsePathText(std::string_view text, const std::string& file, std::vector<Vector3>* points, Vector3* position,
                   std::string* why) {
  nlohmann::json doc;
  JsonFault fault;
  if (!ParseJsonText(text, &doc, &fault)) {
    *why = file + ": " + fault.After("malformed JSON");
    return false;
  }
  if (!doc.is_object() || !doc.contains("points") || !doc["points"].is_array()) {
    *why = file + ": expected an object with a \"points\" list";
    return false;
  }
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it.key() != "points" && it.key() != "position") {
      *why = file + ": unknown key \"" + it.key().substr(0, 60) + "\"";
      return false;
    }
  const auto& list = doc["points"];
  std::vector<Vector3> read;
  for (size_t i = 0; i < list.size(); ++i) {
    Vector3 p;
    if (!ReadVector(list[i], &p)) {
      *why = file + ": points[" + std::to_string(i) + "]: expected [x, y, z] with finite numbers";
      return false;
    }
    read.push_back(p);
  }
  // The size test has to come first: 0 wraps round in size_t and 1 gives 0 % 3, so both would pass
  // the remainder test. 7 points give 6 % 3 == 0, two segments; 6 give 5 % 3 == 2 and are refused.
  if (read.size() < 4 || (read.size() - 1) % 3 != 0) {
    *why = file + ": " + std::to_string(read.size()) +
           " points; a path needs 3n+1 (4, 7, 10, ...): an anchor, then control, control, anchor per segment";
    return false;
  }
  if (doc.contains("position") && !ReadVector(doc["position"], position)) {
    *why = file + ": position: expected [x, y, z] with finite numbers";
    return false;
  }
  *points = std::move(read);
  return true;
}

bool ReadPathFile(const std::string& file, std::vector<Vector3>* points, Vector3* position, std::string* why) {
  std::string text;
  if (!ReadRegularFile(file, &text, why)) {
    *why = file + ": " + *why;
    return false;
  }
  return ParsePathText(text, file, points, position, why);
}

}  // namespace sb
