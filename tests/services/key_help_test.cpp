// The key and button help must not forget a control: every key the game or the window reads, and
// every key an on-screen button stands for, has a line.

#include "services/key_help.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/input/gamepad.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

using engine::KeyCode;

namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Key names given to touch buttons and attacks in the content ("key": "E", "attackKey": "K").
void CollectContentKeys(const nlohmann::json& j, std::set<std::string>& out) {
  if (j.is_object()) {
    for (const char* field : {"key", "attackKey"})
      if (j.contains(field) && j[field].is_string() && !j[field].get<std::string>().empty()) out.insert(j[field]);
    for (const auto& [k, v] : j.items()) CollectContentKeys(v, out);
  } else if (j.is_array()) {
    for (const auto& v : j) CollectContentKeys(v, out);
  }
}

}  // namespace

TEST(KeyHelpTest, EveryKeyTheGameReadsIsListed) {
  const std::filesystem::path root = SILKFANG_SOURCE_DIR;
  std::set<std::string> keys;
  // Game code reads keys through Input; the window handles a few of its own by scancode.
  const std::regex read(R"(GetKey(?:Down|Up)?\(KeyCode::(\w+)\))");
  const std::regex scancode(R"(scancode == SDL_SCANCODE_(\w+))");
  for (const char* folder : {"game", "app"})
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / folder)) {
      if (e.path().extension() != ".cpp") continue;
      const std::string text = ReadFile(e.path());
      for (const std::regex* r : {&read, &scancode})
        for (std::sregex_iterator m(text.begin(), text.end(), *r), end; m != end; ++m) keys.insert((*m)[1]);
    }
  for (const auto& e : std::filesystem::recursive_directory_iterator(root / "content"))
    if (e.path().extension() == ".json")
      CollectContentKeys(nlohmann::json::parse(ReadFile(e.path()), nullptr, false, true), keys);

  ASSERT_GT(keys.size(), 8u) << "the scan found too little to mean anything";
  for (const std::string& name : keys) {
    auto k = engine::ParseKeyCode(name);
    ASSERT_TRUE(k) << "\"" << name << "\" is no key name";
    EXPECT_TRUE(KeyHelp::Lists(*k)) << "the help has no line for " << name;
  }
}

TEST(KeyHelpTest, EveryDeviceHasItsLines) {
  std::set<HelpDevice> devices;
  std::set<std::string> gamepad;
  for (const KeyBinding& b : KeyHelp::Bindings()) {
    devices.insert(b.device);
    EXPECT_FALSE(std::string(b.input).empty());
    EXPECT_FALSE(std::string(b.action).empty());
    if (b.device == HelpDevice::Gamepad) gamepad.insert(b.input);
  }
  EXPECT_EQ(devices.size(), 4u) << "keyboard, mouse, touch and gamepad";
  EXPECT_TRUE(gamepad.count("Right stick") && gamepad.count("A"));
  // Every button the controller layer turns into a key says what that key does.
  size_t mapped = 0;
  for (size_t b = 0; b < size_t(engine::PadButton::Count); ++b)
    mapped += bool(engine::Gamepad::KeyFor(engine::PadButton(b)));
  EXPECT_EQ(gamepad.size(), 3 + mapped);
  const auto line = [](HelpDevice d, const std::string& input) {
    for (const KeyBinding& b : KeyHelp::Bindings())
      if (b.device == d && b.input == input) return std::string(b.action);
    return std::string();
  };
  EXPECT_EQ(line(HelpDevice::Gamepad, "Start"), line(HelpDevice::Keyboard, "Escape"));
  EXPECT_EQ(line(HelpDevice::Gamepad, "X"), line(HelpDevice::Keyboard, "E (hold)"));
}
