// `splashbreak-tool simplify`: the collider optimizer's simplification on an OBJ file.
#pragma once

namespace sb {

// argv[0] is "simplify". Returns the process exit code: 0 done, 2 bad arguments or files (one
// line on stderr). Prints the triangle counts and the result's largest distance from the input.
int RunSimplifyCommand(int argc, char** argv);

}  // namespace sb
