/*
 * Replaces files in a temporary folder and checks the content, the kind of failure reported and
 * that no temporary file remains. The temporary name is the target's name plus the given suffix,
 * so a.txt goes through a.txt.part.
 */
#include "platform/core/file_replace.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace sb {
namespace {

namespace fs = std::filesystem;

class FileReplaceTest : public ::testing::Test {
 protected:
  static std::string Read(const fs::path& p) { return test::ReadText(p); }
  test::TempDir tmp{"sb-file-replace"};
  fs::path dir = tmp.path();
};

TEST_F(FileReplaceTest, WritesOrReplacesTheWholeContentAndLeavesNoTemporaryFile) {
  const fs::path file = dir / "a.txt";
  // Eight bytes with a zero in the middle; the explicit length keeps the part after it.
  const std::string bytes("one\0two\n", 8);
  ASSERT_EQ(ReplaceFileContent(file, bytes, ".part"), FileReplaceFailure::None);
  EXPECT_EQ(Read(file), bytes);
  // The new content is shorter than the old, so any bytes left over from the first write would
  // show up.
  ASSERT_EQ(ReplaceFileContent(file, "x", ".part"), FileReplaceFailure::None);
  EXPECT_EQ(Read(file), "x");
  EXPECT_FALSE(fs::exists(dir / "a.txt.part"));
}

TEST_F(FileReplaceTest, AFolderThatIsNotThereIsAWriteFailure) {
  EXPECT_EQ(ReplaceFileContent(dir / "missing" / "a.txt", "x", ".part"), FileReplaceFailure::Write);
  // The missing parent must not be created as a side effect.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(FileReplaceTest, ARenameFailureKeepsWhatWasThereRemovesTheTemporaryFileAndSaysWhy) {
  const fs::path target = dir / "taken";
  fs::create_directories(target / "inside");  // a non-empty folder cannot be renamed over
  std::string why;
  EXPECT_EQ(ReplaceFileContent(target, "x", ".part", &why), FileReplaceFailure::Rename);
  EXPECT_FALSE(why.empty());
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_FALSE(fs::exists(dir / "taken.part"));
}

}  // namespace
}  // namespace sb
