// Writes mono 16-bit PCM WAV as it goes. The header's sizes are patched when the file is closed;
// a run cut off before that leaves a header with zero sizes and the samples after it. Also reads
// such files back (tests, tools).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace sb {

class WavWriter {
 public:
  // Opens (truncates) the file; check ok().
  WavWriter(const std::filesystem::path& file, int sampleRate);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool ok() const { return file_ && !failed_; }
  void Write(const int16_t* samples, int n);
  // Patches the header and closes. False when any write failed.
  bool Close();
  int64_t samplesWritten() const { return samples_; }

 private:
  std::FILE* file_ = nullptr;
  int rate_;
  int64_t samples_ = 0;
  bool failed_ = false;
};

struct WavData {
  int sampleRate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved
};
// Reads a 16-bit PCM WAV; false with *error for anything else.
bool ReadWav(const std::filesystem::path& file, WavData* out, std::string* error);

}  // namespace sb
