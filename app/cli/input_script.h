#pragma once
// The headless input script: one command per line, `at SECONDS COMMAND`, where COMMAND is
//   key down|up KEY        a keyboard key (E, Space, Escape, LeftShift, UpArrow, F3, 1 ...)
//   axis NAME VALUE        a touch axis ("Horizontal", "Vertical"), -1..1
//   button down|up NAME    a touch button ("Jump")
//   vkey down|up KEY       a touch control's virtual key, read like a keyboard key
//   pointer X Y            the pointer, in screen pixels from the top left
//   mouse down|up N        pointer button N (0 is the primary)
//   tap X Y                the pointer moves there and button 0 goes down and, a frame later, up
//   click OBJECT-PATH      presses the button at that path, as a tap on it would
//   ad close|finish        closes the shown ad, or lets it play to its end
//   quit                   ends the run
// A `#` starts a comment. Commands at the same time apply in file order.

#include <optional>
#include <string>
#include <vector>

struct ScriptCommand {
  double at = 0;
  int line = 0;
  std::vector<std::string> words;  // the command, e.g. {"key", "down", "E"}
};

struct InputScript {
  std::vector<ScriptCommand> commands;  // sorted by time, stable
  // Parses a script; on a bad line returns nullopt and sets `error` to "FILE:LINE: what is wrong".
  static std::optional<InputScript> Parse(const std::string& text, const std::string& fileName, std::string& error);
  static std::optional<InputScript> Load(const std::string& path, std::string& error);
};
