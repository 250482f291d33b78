/*
 * Sends each log line along one route: Write stamps the text with the current frame and writer,
 * echoes it to stderr if asked, then hands it to the sinks in turn. All of that state sits in one
 * process-wide object. A scope swaps the current writer and puts the old one back, and a capture
 * is a sink that stores what it receives.
 */
#include "platform/core/log.h"

#include <cstdio>
#include <string>
#include <utility>

namespace sb {
namespace {
struct LogState {
  std::vector<std::pair<int, Log::Sink>> sinks;
  int nextId = 1;
  bool echo = true;
  LogLevel echoLowest = LogLevel::Plain;
  int errors = 0;
  int64_t frame = -1;
  std::string_view writer;
};
// Built on first use, so a static initialiser in another source file can already log before main.
LogState& State() {
  static LogState s;
  return s;
}
}  // namespace

void Log::Line(std::string_view text) { Write(LogLevel::Plain, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  if (level == LogLevel::Error) ++s.errors;
  LogLine line{level, std::string(text), s.frame, std::string(s.writer)};
  if (s.echo && static_cast<int>(level) >= static_cast<int>(s.echoLowest)) {
    const char* prefix = level == LogLevel::Error ? "error: " : (level == LogLevel::Warning ? "warning: " : "");
    std::fprintf(stderr, "%s%s\n", prefix, line.text.c_str());
  }
  // Copy: a sink may add or remove sinks.
  auto sinks = s.sinks;
  // A sink removed by an earlier one still gets this line; one added meanwhile starts with the
  // next Write.
  for (auto& [id, sink] : sinks) sink(line);
}

int Log::AddSink(Sink sink) {
  LogState& s = State();
  int id = s.nextId++;
  s.sinks.emplace_back(id, std::move(sink));
  return id;
}

void Log::RemoveSink(int id) {
  auto& v = State().sinks;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it->first == id) {
      v.erase(it);
      return;
    }
}

void Log::SetEchoToStderr(bool echo) { State().echo = echo; }
void Log::SetEchoLevel(LogLevel lowest) { State().echoLowest = lowest; }
int Log::ErrorCount() { return State().errors; }
void Log::SetFrame(int64_t frame) { State().frame = frame; }

// Each scope restores the writer it found, so scopes must end in the reverse of their opening
// order.
LogScope::LogScope(std::string_view writer) : outer_(State().writer) { State().writer = writer; }
LogScope::~LogScope() { State().writer = outer_; }

std::string FormatLogFileLine(const LogLine& l) {
  std::string out;
  // Frame -1 with writer "Door" gives "[Door] text"; with neither frame nor writer there are no
  // brackets.
  if (l.frame >= 0 || !l.writer.empty()) {
    out += '[';
    if (l.frame >= 0) out += "f " + std::to_string(l.frame);
    if (l.frame >= 0 && !l.writer.empty()) out += ' ';
    out += l.writer;
    out += "] ";
  }
  if (l.level == LogLevel::Error) out += "error: ";
  else if (l.level == LogLevel::Warning) out += "warning: ";
  out += l.text;
  return out;
}

LogCapture::LogCapture() {
  // The sink holds this object's address, so the capture must stay in place until its destructor
  // removes the sink.
  id_ = Log::AddSink([this](const LogLine& l) { lines_.push_back(l); });
}
LogCapture::~LogCapture() { Log::RemoveSink(id_); }

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

int LogCapture::Count(std::string_view text) const {
  int n = 0;
  for (auto& l : lines_)
    if (l.text == text) ++n;
  return n;
}

int LogCapture::CountLevel(LogLevel level) const {
  int n = 0;
  for (auto& l : lines_)
    if (l.level == level) ++n;
  return n;
}

}  // namespace sb
