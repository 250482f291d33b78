// splashbreak-tool: the command-line tools. One line per subcommand in kCommands; each takes
// (argc, argv) with argv[0] its own name and returns the exit code (0 done, 2 bad input).
#include <cstdio>
#include <cstring>

#include "authoring/collider/simplify_command.h"
#include "authoring/path/extrude_command.h"
#include "authoring/path/rebuild_command.h"
#include "game/game_entry.h"
#include "platform/scene/validate_command.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* summary;
};

const Command kCommands[] = {
    {"extrude", sb::RunExtrudeCommand, "extrude a mesh along a Bezier path (JSON + OBJ/glTF in, OBJ out)"},
    {"rebuild-meshes", sb::RunRebuildMeshesCommand,
     "rebuild every generated mesh of every course (path meshes, optimized colliders) from what it saved (--check: compare only)"},
    {"simplify", sb::RunSimplifyCommand, "simplify a collision mesh (OBJ in, OBJ out)"},
    {"validate", sb::RunValidateCommand, "check scene and prefab files; exit 2 when any is wrong"},
};

int Usage(FILE* to) {
  std::fprintf(to, "usage: splashbreak-tool COMMAND [ARGS...]\ncommands:\n");
  for (const Command& c : kCommands) std::fprintf(to, "  %-10s %s\n", c.name, c.summary);
  return to == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(stderr);
  // The commands read the game's scenes: they know its components and asset kinds.
  sb::RegisterGameComponents();
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) return Usage(stdout);
  for (const Command& c : kCommands)
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 1, argv + 1);
  std::fprintf(stderr, "splashbreak-tool: unknown command '%s'\n", argv[1]);
  return Usage(stderr);
}
