// The platform's log. Game code writes plain lines; the authoring tools also write warnings and
// errors. Lines go to every attached sink; tests attach a capture to read them back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

enum class LogLevel { Plain, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
  int64_t frame = -1;   // the engine's frame when it was written; -1 outside a running engine
  std::string writer;   // the component (type name) or part whose code wrote it; empty: none named
};

// The line as a log file keeps it: frame and writer first, then the level and the text, for
// example "[f 1234 GameManager] aktif" or "[f 80] error: preferences: ...". The text itself is
// left as it was written.
std::string FormatLogFileLine(const LogLine& line);

class Log {
 public:
  static void Line(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);
  static void Write(LogLevel level, std::string_view text);

  using Sink = std::function<void(const LogLine&)>;
  // Returns an id for RemoveSink. Sinks run in the order they were added.
  static int AddSink(Sink sink);
  static void RemoveSink(int id);
  // When false (the default is true) nothing goes to stderr; sinks still run.
  static void SetEchoToStderr(bool echo);
  // Lines below this level are not echoed to stderr (default: all are); sinks still get them.
  static void SetEchoLevel(LogLevel lowest);
  static int ErrorCount();
  // The frame stamped on the lines written from now on (the engine sets it each frame; -1: none).
  static void SetFrame(int64_t frame);
};

// Names the writer of the lines written while it lives: the engine opens one around each call
// into a component (callbacks, sequences, calls by name) with its type name. Scopes nest; the
// innermost names the writer. writer must stay valid while the scope lives (type names do).
class LogScope {
 public:
  explicit LogScope(std::string_view writer);
  ~LogScope();
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;

 private:
  std::string_view outer_;
};

// Collects every line written while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return lines_; }
  bool Contains(std::string_view text) const;  // any line equal to text
  int Count(std::string_view text) const;
  int CountLevel(LogLevel level) const;
  void Clear() { lines_.clear(); }

 private:
  std::vector<LogLine> lines_;
  int id_;
};

}  // namespace sb
