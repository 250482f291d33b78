#include "platform/core/file_replace.h"

#include <fstream>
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
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(tmp, ec);
      return FileReplaceFailure::Write;
    }
  }
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    if (renameReason) *renameReason = ec.message();
    std::filesystem::remove(tmp, ec);
    return FileReplaceFailure::Rename;
  }
  return FileReplaceFailure::None;
}

}  // namespace sb
