// Reading a whole file that came from outside the program (assets, scripts, tool inputs).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace sb {

// The most any reader takes in one file unless it asks for less.
constexpr size_t kMaxFileBytes = size_t{256} << 20;

// Reads the regular file at path into *out. Folders, pipes, sockets and devices are refused
// without blocking (a pipe with no writer would hang a plain open), also when a link leads to
// them; a file larger than maxBytes is refused before anything is read, and no more than the size
// the file claims when opened is ever read, so a file that grows meanwhile cannot run away.
// False with *why one phrase to follow the file's name: "does not exist", "is a folder, not a
// file", "is not a regular file", "is larger than 256 MiB", "cannot be opened: ...".
bool ReadRegularFile(const std::filesystem::path& path, std::string* out, std::string* why,
                     size_t maxBytes = kMaxFileBytes);

}  // namespace sb
