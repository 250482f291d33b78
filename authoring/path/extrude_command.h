// `splashbreak-tool extrude`: the path tool from the command line. Reads a path (JSON points), a
// source mesh (OBJ or glTF) and an axis, runs UpdateNewMesh, writes the generated mesh and the
// collision mesh as OBJ files, prints NumMeshes, VertCount and the source dimensions, and can put
// the result into a scene's PathObject. docs/path-tool.md describes it.
#pragma once

namespace sb {

// argv[0] is "extrude". Returns the process exit code: 0 done, 2 bad arguments or files (one
// line on stderr).
int RunExtrudeCommand(int argc, char** argv);

}  // namespace sb
