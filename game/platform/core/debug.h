#pragma once
// The debug log: lines go to stderr (all of them, or from a level up, or none), to the log file
// when one is open, and to an in-memory list that tests read. Never shown to the player. The
// program echoes warnings and errors only, and keeps the whole log in a file in the save folder.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level = LogLevel::Info;
  std::string text;
};

class Debug {
 public:
  static void Log(std::string_view text);
  static void LogWarning(std::string_view text);
  static void LogError(std::string_view text);
  static void Write(LogLevel level, std::string_view text);

  // The lines kept so far (at most the last 100,000).
  static const std::vector<LogLine>& Lines();
  static bool Contains(std::string_view fragment);
  static size_t Count(std::string_view fragment);
  static void ClearLines();

  // Where the lines go besides the in-memory list. An empty path closes the file. Returns false
  // (and leaves the previous file) when the file cannot be opened. `fresh` empties the file and
  // starts it with the lines kept so far, so it holds the whole run.
  static bool SetLogFile(const std::string& path, bool fresh = false);
  static const std::string& LogFilePath();  // empty when no file is open
  // Echo to stderr: off, or on for lines at `minimum` and above (Info: every line, the default).
  static void SetEchoToStderr(bool echo);
  static void SetEchoLevel(LogLevel minimum);
};

}  // namespace engine
