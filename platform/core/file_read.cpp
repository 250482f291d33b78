/*
 * Opens a path without blocking, asks the opened descriptor what it is and how large, then reads
 * up to that many bytes into a local string. Each refusal goes through one helper that fills in
 * the reason and returns false, so the caller's string is replaced only on success.
 */
#include "platform/core/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sb {

namespace {
std::string SizeText(size_t bytes) {
  // Only whole mebibytes are shortened: 268435456 gives "256 MiB", while 1500000 stays "1500000
  // bytes".
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}
}  // namespace

bool ReadRegularFile(const std::filesystem::path& path, std::string* out, std::string* why, size_t maxBytes) {
  auto fail = [&](std::string w) {
    if (why) *why = std::move(w);
    return false;
  };
  // O_NONBLOCK: opening a pipe for reading otherwise waits for a writer. It has no effect on the
  // regular files that are then read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) return fail("does not exist");
    if (e == EISDIR) return fail("is a folder, not a file");
    return fail(std::string("cannot be opened: ") + std::strerror(e));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  // Asks the descriptor, not the path, so the type and size belong to the very file being read
  // even if the path is re-pointed meanwhile.
  if (::fstat(fd, &st) != 0) return fail(std::string("cannot be read: ") + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return fail("is a folder, not a file");
  if (!S_ISREG(st.st_mode)) return fail("is not a regular file");
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes)
    return fail("is larger than " + SizeText(maxBytes));
  const size_t size = static_cast<size_t>(st.st_size);
  std::string data(size, '\0');
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, data.data() + got, size - got);
    // got is unchanged here, so the same range is asked for again.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return fail(std::string("cannot be read: ") + std::strerror(errno));
    if (n == 0) break;  // shrank meanwhile: what is there
    got += static_cast<size_t>(n);
  }
  data.resize(got);
  *out = std::move(data);
  return true;
}

}  // namespace sb
