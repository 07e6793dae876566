/*
 * Feeds a parsed script to the input layer, the UI and the ad network in order. Advance moves
 * next_ through the commands that have come due and Apply picks the action by the first word. A
 * tap nobody took care of presses the pointer directly, and release_ carries that press over to
 * the next Advance.
 */
#include "cli/script_player.h"

#include "platform/ads/ad_network.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

using namespace engine;

ScriptPlayer::ScriptPlayer(InputScript script, ClickFn click, ScriptTapFn tap, ScriptFailFn fail)
    : script_(std::move(script)), click_(std::move(click)), tap_(std::move(tap)), fail_(std::move(fail)) {
  if (!click_) click_ = [](const std::string& path, std::string* why) { return UI::Click(path, why); };
}

bool ScriptPlayer::Advance(double elapsed) {
  // Releasing before the new commands run means a tap stays down for one whole step, and a tap due
  // now is a fresh press.
  for (int b : release_) Input::SetMouseButton(b, false);
  release_.clear();
  // The tiny margin keeps rounding in `elapsed` from delaying a command by a step.
  while (next_ < script_.commands.size() && script_.commands[next_].at <= elapsed + 1e-9)
    if (!Apply(script_.commands[next_++])) return false;
  return true;
}

// The result of Apply is ignored, so `quit` does not end the run here.
void ScriptPlayer::Finish() {
  while (next_ < script_.commands.size()) Apply(script_.commands[next_++]);
}

bool ScriptPlayer::Apply(const ScriptCommand& c) {
  // Words are indexed and converted without a check, so commands must arrive already validated.
  const auto& w = c.words;
  const std::string& cmd = w[0];
  std::string why;
  if (cmd == "key") {
    Input::SetKey(*ParseKeyCode(w[2]), w[1] == "down");
  } else if (cmd == "vkey") {
    TouchInput::SetVirtualKey(*ParseKeyCode(w[2]), w[1] == "down");
  } else if (cmd == "axis") {
    TouchInput::SetAxis(w[1], std::stof(w[2]));
  } else if (cmd == "button") {
    TouchInput::SetButton(w[2], w[1] == "down");
  } else if (cmd == "pointer") {
    Input::SetPointer({std::stof(w[1]), std::stof(w[2])});
  } else if (cmd == "mouse") {
    Input::SetMouseButton(std::stoi(w[2]), w[1] == "down");
  } else if (cmd == "tap") {
    if (!tap_ || !tap_(std::stof(w[1]), std::stof(w[2]))) {
      Input::SetPointer({std::stof(w[1]), std::stof(w[2])});
      Input::SetMouseButton(0, true);
      release_.push_back(0);
    }
  } else if (cmd == "click") {
    if (!click_(w[1], &why) && fail_) fail_(c, "click " + w[1] + ": " + why);
  } else if (cmd == "ad") {
    // "finish" is a player who watches to the end and then presses the close control.
    bool done = w[1] == "close" ? AdNetwork::CloseFullScreenAd(&why)
                                : AdNetwork::FinishFullScreenAd(&why) && AdNetwork::CloseFullScreenAd(&why);
    if (!done && fail_) fail_(c, "ad " + w[1] + ": " + why);
  } else if (cmd == "quit") {
    return false;
  }
  return true;
}
