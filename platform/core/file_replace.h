// Replacing a file's content all at once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sb {

enum class FileReplaceFailure {
  None,
  Write,   // the temporary file could not be written (or created)
  Rename,  // it was written but could not be renamed over the file
};

// Writes bytes to file + tmpSuffix beside file and renames that over file, so a failed or cut-off
// write never leaves half a file: file keeps its old content or has all of the new. On failure
// the temporary file is removed; for Rename, *renameReason (when given) says why.
FileReplaceFailure ReplaceFileContent(const std::filesystem::path& file, std::string_view bytes,
                                      std::string_view tmpSuffix, std::string* renameReason = nullptr);

}  // namespace sb
