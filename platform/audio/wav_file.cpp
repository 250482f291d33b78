/*
 * Streams 16-bit mono samples to disk behind a 44-byte header and parses such files back into
 * memory. The constructor writes a header with a data size of zero to reserve the space, Write
 * appends samples and counts them, and Close goes back to store the real sizes. A failed write
 * sets a flag that stays set until Close returns it. Bytes are put together by shifts in
 * little-endian order, whatever the host's own order.
 */
#include "platform/audio/wav_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace sb {
namespace {
void Put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void Put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
// The top byte is widened to unsigned first, since shifting a value of 128 or more by 24 would
// overflow int.
uint32_t Get32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void Header(unsigned char h[44], int rate, uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
  Put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, 1);  // mono
  Put32(h + 24, static_cast<uint32_t>(rate));
  Put32(h + 28, static_cast<uint32_t>(rate) * 2);
  Put16(h + 32, 2);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
}
}  // namespace

WavWriter::WavWriter(const std::filesystem::path& file, int sampleRate) : rate_(sampleRate) {
  file_ = std::fopen(file.c_str(), "wb");
  if (!file_) return;
  unsigned char h[44];
  Header(h, rate_, 0);
  failed_ = std::fwrite(h, 1, sizeof h, file_) != sizeof h;
}

WavWriter::~WavWriter() { Close(); }

void WavWriter::Write(const int16_t* samples, int n) {
  if (!file_ || n <= 0) return;
  unsigned char buf[4096];
  int done = 0;
  while (done < n) {
    // The buffer holds 2048 samples, so 5000 go out as 2048, 2048 and 904.
    const int chunk = std::min(n - done, static_cast<int>(sizeof buf / 2));
    for (int i = 0; i < chunk; ++i) Put16(buf + 2 * i, static_cast<uint16_t>(samples[done + i]));
    if (std::fwrite(buf, 2, chunk, file_) != static_cast<size_t>(chunk)) failed_ = true;
    done += chunk;
  }
  samples_ += n;
}

bool WavWriter::Close() {
  if (!file_) return !failed_;
  const uint64_t bytes = static_cast<uint64_t>(samples_) * 2;
  unsigned char h[44];
  // Header sizes are 32-bit. The cap is the largest data size for which 36 + size still fits,
  // giving 0xFFFFFFFF.
  Header(h, rate_, bytes > 0xFFFFFFDBull ? 0xFFFFFFDBu : static_cast<uint32_t>(bytes));
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

bool ReadWav(const std::filesystem::path& file, WavData* out, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = "cannot open " + file.string();
    return false;
  }
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    *error = file.string() + " is not a WAV file";
    return false;
  }
  size_t p = 12;
  bool haveFormat = false;
  while (p + 8 <= b.size()) {
    const uint32_t size = Get32(b.data() + p + 4);
    const unsigned char* body = b.data() + p + 8;
    const size_t avail = b.size() - (p + 8);
    if (std::memcmp(b.data() + p, "fmt ", 4) == 0 && size >= 16 && avail >= 16) {
      if (Get16(body) != 1 || Get16(body + 14) != 16) {
        *error = file.string() + " is not 16-bit PCM";
        return false;
      }
      out->channels = Get16(body + 2);
      out->sampleRate = static_cast<int>(Get32(body + 4));
      haveFormat = true;
    } else if (std::memcmp(b.data() + p, "data", 4) == 0 && haveFormat) {
      // The declared size may exceed what the file holds, so take the smaller and drop an odd last
      // byte: size 10 with 7 present gives 6 bytes, 3 samples.
      const size_t bytes = std::min<size_t>(size, avail) & ~size_t{1};
      out->samples.resize(bytes / 2);
      for (size_t i = 0; i < out->samples.size(); ++i) out->samples[i] = static_cast<int16_t>(Get16(body + 2 * i));
      return true;
    }
    // Chunks are padded to even length: a size of 5 advances by 8 + 5 + 1 = 14.
    p += 8 + size + (size & 1);
  }
  *error = file.string() + " has no sample data";
  return false;
}

}  // namespace sb
