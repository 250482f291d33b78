// The editor program: a window (or SDL's offscreen surface when there is no display) with the
// scene drawn through the view camera and the editor's panels on top. Only rendering runs: the
// engine's frame loop is not, so no component's game logic executes while a level is edited.
#pragma once

#include "authoring/editor/editor_options.h"

namespace sb {

// Runs until the window is closed (or for options.frames frames). Exit status: 0 when done, 1 when
// the screenshot could not be written or no picture can be made, 2 for a scene that cannot be
// opened (one line per problem on stderr).
int RunEditor(const EditorOptions& options);

}  // namespace sb
