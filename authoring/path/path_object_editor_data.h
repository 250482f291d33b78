// PathObjectEditorData: the path tool's own state (folded sections, options, overlay flags),
// saved with the level next to the path.
#pragma once

#include <string>
#include <vector>

namespace sb {

struct PathObjectEditorData {
  PathObjectEditorData() = default;
  // A record for a path of numSegments segments: one folded section per segment.
  explicit PathObjectEditorData(int numSegments);

  // One entry per segment, 0 (folded) or 1; ints because scene fields need addressable elements.
  std::vector<int> foldOutSegmentDataInInspector;
  std::vector<std::string> extrusionAxisArray{"Z", "X"};
  int extrudeAlongAxisComboBoxSelectionIndex = 0;
  int ExtrudeAlongAxisCB = 0;
  bool displaySegmentNumbers = true;
  bool updateMeshContinuously = false;
  bool drawNormals = false;
  bool drawTangents = false;
  bool drawBinormals = false;
  int straightenSegmentIndex = 0;

  // The indexer over foldOutSegmentDataInInspector: index == count grows the list by one (reading
  // appends false). Other indices outside the list log an error; reading them gives false.
  bool Item(int index);
  void Item(int index, bool value);
};

}  // namespace sb
