#pragma once
// Plays an input script into the game for a test: `seconds` of fixed frames, each command applied
// when its time comes (times count from the call), and whatever is left applied at the end. A
// click or an ad the script asks for that cannot be done fails the test, naming its line.

#include <gtest/gtest.h>

#include <string>

#include "cli/script_player.h"
#include "platform/core/engine.h"

namespace testing_support {

inline void PlayScript(const std::string& text, float seconds, float frame) {
  std::string error;
  auto script = InputScript::Parse(text, "script.txt", error);
  ASSERT_TRUE(script) << error;
  ScriptPlayer player(std::move(*script), nullptr, nullptr, [](const ScriptCommand& c, const std::string& why) {
    ADD_FAILURE() << "line " << c.line << ": " << why;
  });
  const int frames = int(seconds / frame + 0.5f);
  for (int f = 0; f < frames; ++f) {
    player.Advance(f * double(frame));
    engine::Engine::Frame(frame);
  }
  player.Finish();
}

}  // namespace testing_support
