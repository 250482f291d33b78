/*
 * Writes new content to temporary files beside their targets and moves them into place by rename,
 * in one go for a single file and in two passes for a group. The group version remembers the
 * temporaries it has finished, which lets a failure in either pass remove them.
 */
#include "platform/core/file_replace.h"

#include <fstream>
#include <vector>
#include <system_error>

namespace sb {

FileReplaceFailure ReplaceFileContent(const std::filesystem::path& file, std::string_view bytes,
                                      std::string_view tmpSuffix, std::string* renameReason) {
  std::filesystem::path tmp = file;
  tmp += std::string(tmpSuffix);
  std::error_code ec;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Brings buffered write errors out before the check; the end of this block then closes the
    // stream ahead of the rename.
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(tmp, ec);
      return FileReplaceFailure::Write;
    }
  }
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    // Taken before the cleanup, because remove overwrites ec.
    if (renameReason) *renameReason = ec.message();
    std::filesystem::remove(tmp, ec);
    return FileReplaceFailure::Rename;
  }
  return FileReplaceFailure::None;
}

bool ReplaceFilesTogether(std::span<const FileContent> files, std::string_view tmpSuffix, std::string* why) {
  std::vector<std::filesystem::path> written;
  std::error_code ec;
  auto dropWritten = [&] {
    for (const auto& t : written) std::filesystem::remove(t, ec);
  };
  for (const FileContent& f : files) {
    std::filesystem::path tmp = f.file;
    tmp += std::string(tmpSuffix);
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(tmp, ec);
      dropWritten();
      // A bare file name has no parent path, so the current folder stands in for it.
      const std::filesystem::path folder = f.file.has_parent_path() ? f.file.parent_path() : ".";
      if (why)
        *why = "cannot write " + f.file.string() +
               (std::filesystem::is_directory(folder, ec) ? "" : ": the folder " + folder.string() + " does not exist");
      return false;
    }
    written.push_back(tmp);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    std::filesystem::rename(written[i], files[i].file, ec);
    if (ec) {
      if (why) *why = "cannot replace " + files[i].file.string() + ": " + ec.message();
      // Temporaries before i are already renamed away. With three files and a failure at i = 1,
      // file 0 keeps its new content and temporaries 1 and 2 are removed.
      for (size_t j = i; j < written.size(); ++j) std::filesystem::remove(written[j], ec);
      return false;
    }
  }
  return true;
}

}  // namespace sb
