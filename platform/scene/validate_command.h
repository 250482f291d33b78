// splashbreak-tool validate FILE...: checks scene and prefab files, prints every error (one a
// line, on stderr) and exits 2 when any file is wrong, 0 when all are sound.
#pragma once

namespace sb {
int RunValidateCommand(int argc, char** argv);
}
