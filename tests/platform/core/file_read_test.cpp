/*
 * Runs the reader on real files, links, a pipe, folders and missing paths in a temporary folder,
 * and checks its result, the bytes it hands back and the reason it gives. A refusal has to leave
 * the caller's string as it was.
 */
#include "platform/core/file_read.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace sb {
namespace {

namespace fs = std::filesystem;

struct FileReadTest : ::testing::Test {
  fs::path Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  }
  // Keep this above dir: members are built in declaration order, and dir is initialised from
  // tmp.path().
  test::TempDir tmp{"sb_file_read"};
  fs::path dir = tmp.path();
};

TEST_F(FileReadTest, ReadsARegularFileWholeAndThroughALink) {
  // The length is given because a plain literal would end at the zero byte and leave only "a".
  const std::string bytes("a\0b\nc", 5);
  fs::path f = Write("f.bin", bytes);
  fs::create_symlink(f, dir / "link");
  for (const fs::path& p : {f, dir / "link"}) {
    std::string out, why;
    ASSERT_TRUE(ReadRegularFile(p, &out, &why)) << why;
    EXPECT_EQ(out, bytes);
  }
}

// Each of these once hung, grew without bound or read something that is not a file.
TEST_F(FileReadTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
  // Nothing opens the pipe for writing, so an ordinary blocking open for reading would wait for
  // ever.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_symlink(dir / "pipe", dir / "pipe-link");
  fs::create_directory(dir / "folder");
  struct Case {
    fs::path path;
    const char* why;
  } cases[] = {
      {dir / "pipe", "is not a regular file"},
      {dir / "pipe-link", "is not a regular file"},
      {dir / "zero", "is not a regular file"},
      {dir / "folder", "is a folder, not a file"},
      {dir / "missing", "does not exist"},
      {dir / "missing" / "below", "does not exist"},
  };
  for (const Case& c : cases) {
    std::string out = "kept", why;
    EXPECT_FALSE(ReadRegularFile(c.path, &out, &why)) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
    EXPECT_EQ(out, "kept") << c.path;
  }
}

TEST_F(FileReadTest, RefusesAFileLargerThanTheCapBeforeReadingIt) {
  fs::path f = Write("big", std::string(1025, 'x'));
  std::string out, why;
  EXPECT_FALSE(ReadRegularFile(f, &out, &why, 1024));
  EXPECT_EQ(why, "is larger than 1024 bytes");
  EXPECT_TRUE(out.empty());
  // The cap is inclusive: the same 1025-byte file is refused at 1024 and read whole at 1025.
  EXPECT_TRUE(ReadRegularFile(f, &out, &why, 1025));
  EXPECT_EQ(out.size(), 1025u);
}

}  // namespace
}  // namespace sb
