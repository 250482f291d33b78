// The check a file reader makes on a path named inside the file it reads (a material's texture, a
// glTF buffer): the path must stay below the folder it is taken from.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace sb {

// A non-empty relative path with no ".." part. It checks the words only; links are not followed.
inline bool IsRelativeWithoutParent(const std::string& p) {
  std::filesystem::path path(p);
  if (p.empty() || path.is_absolute()) return false;
  for (const auto& part : path)
    if (part == "..") return false;
  return true;
}

// The file rel names below dir, with every link resolved; false (and *why, naming rel and
// dirName, never the real target) when the words or any link lead out of dir. Nothing of the file
// is opened.
inline bool ResolveBelow(const std::filesystem::path& dir, const std::string& rel, const std::string& dirName,
                         std::filesystem::path* file, std::string* why) {
  if (!IsRelativeWithoutParent(rel) || rel.find('\0') != std::string::npos) {
    *why = "\"" + rel + "\" must stay inside " + dirName + " (a relative path without \"..\")";
    return false;
  }
  std::error_code ec;
  std::filesystem::path root = std::filesystem::weakly_canonical(dir.empty() ? "." : dir, ec);
  if (!root.has_filename()) root = root.parent_path();
  std::filesystem::path real = ec ? std::filesystem::path() : std::filesystem::weakly_canonical(root / rel, ec);
  if (ec) {
    *why = "\"" + rel + "\" cannot be resolved: " + ec.message();
    return false;
  }
  auto r = real.begin();
  for (auto it = root.begin(); it != root.end(); ++it, ++r)
    if (r == real.end() || *r != *it) {
      *why = "\"" + rel + "\" leads outside " + dirName;
      return false;
    }
  *file = real;
  return true;
}

}  // namespace sb
