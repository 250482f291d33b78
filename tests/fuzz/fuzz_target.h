// What every reader harness shares: a private scratch folder for inputs that a reader takes from
// a file, and a way to report a broken property so that libFuzzer (and the replay run) stops on it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/core/log.h"
#include "tests/fixtures/temp_dir.h"

namespace sb::fuzz {

// The folder lives for the whole process (a fuzzing run calls the harness millions of times) and
// is removed at exit.
inline const std::filesystem::path& Scratch() {
  static const test::TempDir dir("sb-fuzz");
  return dir.path();
}

// Readers log what they refuse; a fuzzing run would drown in it.
inline const bool kQuiet = (Log::SetEchoToStderr(false), true);

inline std::string WriteInput(const std::string& name, std::string_view bytes) {
  const std::filesystem::path p = Scratch() / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p.string();
}

// A property of the reader does not hold: say which and stop, so the input is kept.
[[noreturn]] inline void Broken(const std::string& what) {
  std::fprintf(stderr, "fuzz: %s\n", what.c_str());
  std::abort();
}

}  // namespace sb::fuzz
