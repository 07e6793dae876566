#pragma once
// The debug log: lines go to stderr (unless muted), to the log file when one is open, and to an
// in-memory list that tests read. Never shown to the player.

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
  // (and leaves the previous file) when the file cannot be opened for appending.
  static bool SetLogFile(const std::string& path);
  static void SetEchoToStderr(bool echo);
};

}  // namespace engine
