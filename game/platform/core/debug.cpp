/*
 * Funnels each log call through Write, which appends to the in-memory list, then echoes to stderr
 * if the level passes, then writes to the open file. The queries read that same list, so lines
 * filtered from the echo are still found. The state is a function-local static, built on first
 * use, so logging also works while other globals are being initialised.
 */
#include "platform/core/debug.h"

namespace engine {
namespace {
struct LogState {
  std::vector<LogLine> lines;
  FILE* file = nullptr;
  std::string filePath;
  bool echo = true;
  LogLevel echoMinimum = LogLevel::Info;
};
LogState& State() {
  static LogState s;
  return s;
}
constexpr size_t kMaxLines = 100000;
const char* Prefix(LogLevel l) {
  switch (l) {
    case LogLevel::Warning: return "warning: ";
    case LogLevel::Error: return "error: ";
    default: return "";
  }
}
}  // namespace

void Debug::Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  // Dropping a tenth at once keeps the costly shift of the vector rare: at 100,000 lines the
  // oldest 10,000 go, and the next shift comes 10,000 writes later.
  if (s.lines.size() >= kMaxLines) s.lines.erase(s.lines.begin(), s.lines.begin() + kMaxLines / 10);
  s.lines.push_back({level, std::string(text)});
  if (s.echo && level >= s.echoMinimum) std::fprintf(stderr, "%s%.*s\n", Prefix(level), int(text.size()), text.data());
  if (s.file) {
    std::fprintf(s.file, "%s%.*s\n", Prefix(level), int(text.size()), text.data());
    std::fflush(s.file);
  }
}
void Debug::Log(std::string_view text) { Write(LogLevel::Info, text); }
void Debug::LogWarning(std::string_view text) { Write(LogLevel::Warning, text); }
void Debug::LogError(std::string_view text) { Write(LogLevel::Error, text); }
const std::vector<LogLine>& Debug::Lines() { return State().lines; }
bool Debug::Contains(std::string_view fragment) { return Count(fragment) > 0; }
// Counts lines, not occurrences: a line holding the fragment twice adds one, and an empty fragment
// matches each line.
size_t Debug::Count(std::string_view fragment) {
  size_t n = 0;
  for (const LogLine& l : State().lines)
    if (l.text.find(fragment) != std::string::npos) ++n;
  return n;
}
void Debug::ClearLines() { State().lines.clear(); }
bool Debug::SetLogFile(const std::string& path, bool fresh) {
  LogState& s = State();
  if (path.empty()) {
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.filePath.clear();
    return true;
  }
  FILE* f = std::fopen(path.c_str(), fresh ? "w" : "a");
  // The new file is opened before the old one is closed, so a failure here leaves logging as it
  // was.
  if (!f) return false;
  if (fresh) {
    for (const LogLine& l : s.lines) std::fprintf(f, "%s%s\n", Prefix(l.level), l.text.c_str());
    std::fflush(f);
  }
  if (s.file) std::fclose(s.file);
  s.file = f;
  s.filePath = path;
  return true;
}
const std::string& Debug::LogFilePath() { return State().filePath; }
void Debug::SetEchoToStderr(bool echo) { State().echo = echo; }
void Debug::SetEchoLevel(LogLevel minimum) {
  // Choosing a level also turns the echo back on, so a call to SetEchoToStderr(false) has to come
  // after this one.
  State().echo = true;
  State().echoMinimum = minimum;
}

}  // namespace engine
