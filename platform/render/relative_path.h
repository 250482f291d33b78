// The check a file reader makes on a path named inside the file it reads (a material's texture, a
// glTF buffer): the path must stay below the folder it is taken from.
#pragma once

#include <filesystem>
#include <string>

namespace sb {

// A non-empty relative path with no ".." part. It checks the words only; links are not followed.
inline bool IsRelativeWithoutParent(const std::string& p) {
  std::filesystem::path path(p);
  if (p.empty() || path.is_absolute()) return false;
  for (const auto& part : path)
    if (part == "..") return false;
  return true;
}

}  // namespace sb
