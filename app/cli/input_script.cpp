/*
 * Turns the text of an input script into a list of checked commands sorted by time. Load reads a
 * whole file and hands its text to Parse, which cuts each line into words, takes off the leading
 * "at SECONDS" and passes the rest to Check. The first bad line ends the work, so a caller gets a
 * fully checked script or none. Only the form is checked: whether a named axis, button or object
 * exists is not looked at.
 */
#include "cli/input_script.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/input/input.h"

namespace {

// strtod must consume the whole string, so "1.5s" fails, and isfinite turns away "inf", "nan" and
// an overflow such as "1e999". out may be written even when the result is false.
bool ParseNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(out);
}

bool IsUpDown(const std::string& w) { return w == "down" || w == "up"; }

// Checks one command's words; returns an empty string when it is well formed.
std::string Check(const std::vector<std::string>& w) {
  // w must hold at least one word; Parse ensures it by refusing lines of fewer than three.
  const std::string& c = w[0];
  double n;
  auto argc = w.size() - 1;
  if (c == "key" || c == "vkey") {
    if (argc != 2 || !IsUpDown(w[1])) return "expected \"" + c + " down|up KEY\"";
    if (!engine::ParseKeyCode(w[2])) return "unknown key \"" + w[2] + "\"";
    return {};
  }
  if (c == "axis") {
    if (argc != 2) return "expected \"axis NAME VALUE\"";
    if (!ParseNumber(w[2], n) || n < -1 || n > 1) return "an axis value is a number from -1 to 1, got \"" + w[2] + "\"";
    return {};
  }
  if (c == "button") {
    if (argc != 2 || !IsUpDown(w[1])) return "expected \"button down|up NAME\"";
    return {};
  }
  if (c == "pointer" || c == "tap") {
    if (argc != 2 || !ParseNumber(w[1], n) || !ParseNumber(w[2], n)) return "expected \"" + c + " X Y\" in pixels";
    return {};
  }
  if (c == "mouse") {
    // The floor test refuses fractions: 1 passes, 1.5 lies in range but fails.
    if (argc != 2 || !IsUpDown(w[1]) || !ParseNumber(w[2], n) || n < 0 || n > 2 || n != std::floor(n))
      return "expected \"mouse down|up N\" with N 0, 1 or 2";
    return {};
  }
  if (c == "click") {
    if (argc < 1) return "expected \"click OBJECT-PATH\"";
    return {};
  }
  if (c == "ad") {
    if (argc != 1 || (w[1] != "close" && w[1] != "finish")) return "expected \"ad close\" or \"ad finish\"";
    return {};
  }
  if (c == "quit") return argc == 0 ? std::string{} : "\"quit\" takes nothing after it";
  return "unknown command \"" + c + "\" (key, vkey, axis, button, pointer, mouse, tap, click, ad, quit)";
}

}  // namespace

std::optional<InputScript> InputScript::Parse(const std::string& text, const std::string& fileName,
                                              std::string& error) {
  InputScript script;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // The cut comes before the split into words, so a '#' inside an object path ends the line
    // there too.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    auto fail = [&](const std::string& what) {
      error = fileName + ":" + std::to_string(number) + ": " + what;
      return std::nullopt;
    };
    double at;
    if (w[0] != "at" || w.size() < 3) return fail("expected \"at SECONDS COMMAND\"");
    if (!ParseNumber(w[1], at) || at < 0) return fail("the time is a number of seconds from 0, got \"" + w[1] + "\"");
    ScriptCommand cmd;
    cmd.at = at;
    cmd.line = number;
    cmd.words.assign(w.begin() + 2, w.end());
    if (cmd.words[0] == "click") {
      // An object path may hold spaces ("HUD/Eat Button").
      std::string path;
      for (size_t i = 1; i < cmd.words.size(); ++i) path += (i > 1 ? " " : "") + cmd.words[i];
      // The path becomes a single word at words[1], with runs of spaces reduced to one. A bare "at
      // 1 click" would now pass Check with an empty path, so the next line has to refuse it.
      cmd.words = {"click", path};
      if (path.empty()) return fail("expected \"click OBJECT-PATH\"");
    }
    if (std::string why = Check(cmd.words); !why.empty()) return fail(why);
    script.commands.push_back(std::move(cmd));
  }
  std::stable_sort(script.commands.begin(), script.commands.end(),
                   [](const ScriptCommand& a, const ScriptCommand& b) { return a.at < b.at; });
  return script;
}

std::optional<InputScript> InputScript::Load(const std::string& path, std::string& error) {
  // Binary mode keeps carriage returns, which the split at whitespace in Parse then drops.
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = path + ": cannot read the input script (does the file exist?)";
    return std::nullopt;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  return Parse(ss.str(), path, error);
}
