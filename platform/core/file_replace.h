// Replacing a file's content all at once.
#pragma once

#include <filesystem>
#include <span>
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

struct FileContent {
  std::filesystem::path file;
  std::string_view bytes;
};

// Replaces several files as one: each is first written beside its file (file + tmpSuffix), and
// only when every one of them is written are they renamed over their files, so one that cannot be
// written (a missing folder, a full disk) leaves all of them as they were and no temporary file
// behind. False with *why naming the file and what failed; a rename failing after others went
// through (the folder removed meanwhile) is reported the same way.
bool ReplaceFilesTogether(std::span<const FileContent> files, std::string_view tmpSuffix, std::string* why);

}  // namespace sb
