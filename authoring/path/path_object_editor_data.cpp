/*
 * Keeps a folded flag for each path segment, read and written through an index that may also lie
 * one past the end to append.
 */
#include "authoring/path/path_object_editor_data.h"

#include <algorithm>

#include "platform/core/log.h"

namespace sb {

// A negative count becomes 0; cast straight to size_t it would ask for an enormous list.
PathObjectEditorData::PathObjectEditorData(int numSegments)
    : foldOutSegmentDataInInspector(static_cast<size_t>(std::max(numSegments, 0)), 0) {}

namespace {
void OutOfRange(int index, size_t count) {
  Log::Error("PathObjectEditorData: segment " + std::to_string(index) +
             " is outside the folded-section list (" + std::to_string(count) + " entries)");
}
}  // namespace

// With 3 entries, reading 3 appends a 0, while 4 and -1 only log. What passes both tests is a
// valid index.
bool PathObjectEditorData::Item(int index) {
  auto& list = foldOutSegmentDataInInspector;
  if (index >= 0 && static_cast<size_t>(index) == list.size()) {
    list.push_back(0);
    return false;
  }
  if (index < 0 || static_cast<size_t>(index) > list.size()) {
    OutOfRange(index, list.size());
    return false;
  }
  return list[static_cast<size_t>(index)] != 0;
}

void PathObjectEditorData::Item(int index, bool value) {
  auto& list = foldOutSegmentDataInInspector;
  if (index >= 0 && static_cast<size_t>(index) == list.size()) {
    list.push_back(value ? 1 : 0);
    return;
  }
  if (index < 0 || static_cast<size_t>(index) > list.size()) {
    OutOfRange(index, list.size());
    return;
  }
  list[static_cast<size_t>(index)] = value ? 1 : 0;
}

}  // namespace sb
