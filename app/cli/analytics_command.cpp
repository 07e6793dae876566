/*
 * Turns the analytics.jsonl of a save folder into readable text, one row per event under session
 * headings. The arguments are settled first, then the file is read once from top to bottom, each
 * line parsed and printed before the next is read, so rows keep the file's order and nothing is
 * sorted. A line that does not parse is reported on err and passed over, and the tally of such
 * lines picks the exit code at the end.
 */
#include "cli/analytics_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/analytics/analytics.h"
#include "platform/save/save_store.h"

namespace {

constexpr const char* kUsage =
    "usage: silkfang analytics [--save-dir DIR]\n"
    "  prints the analytics events recorded in DIR/analytics.jsonl, oldest first, by session.\n"
    "DIR defaults to $XDG_DATA_HOME/silkfang, else ~/.local/share/silkfang.\n";

}  // namespace

int RunAnalyticsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string dir;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      out << kUsage;
      return 0;
    }
    if (args[i] == "--save-dir") {
      // A value that starts with -- is taken for another option, so a folder really named that way
      // has to be given as ./--name.
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
        err << "silkfang analytics: --save-dir needs a folder\n" << kUsage;
        return 2;
      }
      dir = args[++i];
      continue;
    }
    err << "silkfang analytics: unexpected \"" << args[i] << "\"\n" << kUsage;
    return 2;
  }
  if (dir.empty()) dir = engine::Save::DefaultDir();
  const std::string path = (std::filesystem::path(dir) / "analytics.jsonl").string();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    out << "No analytics events recorded in " << dir << " (there is no analytics.jsonl).\n";
    return 0;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err << "silkfang analytics: cannot read " << path << "; check its permissions\n";
    return 2;
  }
  int bad = 0, count = 0, lineNo = 0;
  std::string session = "\x01";  // matches no real session, so the first event prints its heading
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    // The stream is binary, so a line ending in CRLF still has its carriage return here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    engine::AnalyticsEvent e;
    std::string why;
    if (!engine::AnalyticsEvent::FromJsonLine(line, e, why)) {
      err << path << ":" << lineNo << ": skipped: " << why << "\n";
      ++bad;
      continue;
    }
    // Only a change from the previous event prints a heading: sessions A, B, A give three
    // headings, not two.
    if (e.session != session) {
      session = e.session;
      out << "session " << (session.empty() ? "(none)" : session) << "\n";
    }
    char time[32];
    std::snprintf(time, sizeof time, "%10.3f", e.time);
    out << time << "  " << e.name;
    for (const auto& p : e.parameters) out << "  " << p.name << "=" << p.value;
    out << "\n";
    ++count;
  }
  out << count << (count == 1 ? " event" : " events") << " in " << path << "\n";
  return bad ? 1 : 0;
}
