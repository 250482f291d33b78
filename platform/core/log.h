// The platform's log. Game code writes plain lines; the authoring tools also write warnings and
// errors. Lines go to every attached sink; tests attach a capture to read them back.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

enum class LogLevel { Plain, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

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
