/*
 * Checks the table of save keys against the stores that hold the values. Each test opens a save in
 * its own temporary directory, so it begins as a fresh install, and Restart closes and reopens
 * that directory to show what was really written. The table's defaults are read through the typed
 * getters, the global values through their changeable key names, and coins and total score through
 * two separate stores. The save is process-wide state, so it must be closed before the directory
 * goes away.
 */
#include "support/temp_dir.h"
#include "state/save_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "platform/core/debug.h"
#include "platform/save/save_store.h"
#include "state/global_values.h"

namespace fs = std::filesystem;
using engine::Currency;
using engine::Save;
using engine::Settings;

namespace {

struct TempDir : testing_support::ScopedTempDir {
  TempDir() : ScopedTempDir("silkfang-keys") {}
};

// The directory is a member, so it outlives TearDown, where the save inside it is closed. The echo
// to stderr is a global switch and is turned on again for the tests that follow.
class SavedStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Debug::SetEchoToStderr(false);
    ASSERT_TRUE(Save::Open(dir.path.string()).ok);
  }
  void TearDown() override {
    Save::Close();
    engine::Debug::SetEchoToStderr(true);
  }
  // Reopens the same directory, so only what reached the disk is seen afterwards.
  void Restart() {
    Save::Close();
    ASSERT_TRUE(Save::Open(dir.path.string()).ok);
  }
  TempDir dir;
};

// What a reader gets for a key of the table on a fresh install, through the getter of its type.
std::string ReadAsTheGameDoes(const SaveKeys::KeyInfo& info) {
  // Defaults are kept as text, so each is parsed for its getter and the result is printed back:
  // "2" becomes the number 2 and then "2" again. A number default that does not parse makes
  // std::stoi or std::stof throw.
  std::ostringstream read;
  switch (info.type) {
    case Settings::Type::Int: read << Settings::GetInt(info.key, std::stoi(info.defaultValue)); break;
    case Settings::Type::Float: read << Settings::GetFloat(info.key, std::stof(info.defaultValue)); break;
    default: read << Settings::GetString(info.key, info.defaultValue); break;
  }
  return read.str();
}

TEST_F(SavedStateTest, FreshInstallReadsTheDefaults) {
  EXPECT_TRUE(Settings::All().empty());
  std::set<std::string> keys;
  for (const SaveKeys::KeyInfo& info : SaveKeys::kTable) {
    // insert reports false for a key already in the set, which catches a key listed twice.
    EXPECT_TRUE(keys.insert(info.key).second) << "listed twice: " << info.key;
    EXPECT_FALSE(Settings::HasKey(info.key));
    // Compares addresses: Find must return the entry of the table itself. With a duplicate key it
    // could not do so for both entries.
    EXPECT_EQ(SaveKeys::Find(info.key), &info);
  }
  // A second list written out by hand, so that a default changed in the table alone is noticed.
  const std::pair<const char*, const char*> documented[] = {
      {"Player", "0"}, {"setTexture", "0"},  {"currentQuest", "0"}, {"Tutorial", "0"},
      {"Music", "1"},  {"AttackCount", "2"}, {"WebLevel", "0"},     {"Boss Level Index", "0"},
      {"Mode", ""},    {"PlayerX", "0"},     {"TotalScore", "0"},
  };
  for (const auto& [key, value] : documented) {
    const SaveKeys::KeyInfo* info = SaveKeys::Find(key);
    ASSERT_NE(info, nullptr) << key;
    EXPECT_EQ(info->defaultValue, std::string(value)) << key;
    EXPECT_EQ(ReadAsTheGameDoes(*info), value) << key;
  }
  EXPECT_EQ(SaveKeys::Find("a skin's name"), nullptr);
  EXPECT_EQ(GlobalValues::BossLevelIndex(), 0);
  EXPECT_EQ(GlobalValues::CurrentFireAttackCount(), 0);
}

TEST_F(SavedStateTest, AbsentModeMatchesNoMode) {
  // Read without a default of its own, so an absent key gives the empty string, which must equal
  // none of the known modes.
  const std::string mode = Settings::GetString(SaveKeys::kMode);
  EXPECT_EQ(mode, "");
  for (const char* known : {"Story", "Free", "Boss", "Web"}) EXPECT_NE(mode, known);
}

TEST_F(SavedStateTest, GlobalValuesSurviveARestart) {
  GlobalValues::SetBossLevelIndex(4);
  GlobalValues::SetCurrentFireAttackCount(3);
  Restart();
  EXPECT_EQ(GlobalValues::BossLevelIndex(), 4);
  EXPECT_EQ(GlobalValues::CurrentFireAttackCount(), 3);
  EXPECT_EQ(Settings::GetInt("Boss Level Index"), 4);
  EXPECT_EQ(Settings::GetInt("Current Fire Ability"), 3);

  // The key is read from the field at each use.
  const std::string saved = GlobalValues::bossLevel;
  // With the field pointing to a key never saved, the getter falls back to 0. The 9 goes under the
  // new key and leaves the 4 under the old one, as the last check shows. The field is static, so
  // it must be put back for later tests.
  GlobalValues::bossLevel = "Other Boss Index";
  EXPECT_EQ(GlobalValues::BossLevelIndex(), 0);
  GlobalValues::SetBossLevelIndex(9);
  EXPECT_EQ(Settings::GetInt("Other Boss Index"), 9);
  GlobalValues::bossLevel = saved;
  EXPECT_EQ(GlobalValues::BossLevelIndex(), 4);
}

TEST_F(SavedStateTest, CoinsAndTotalScoreAreIndependent) {
  // Earned coins do not raise the total score, and buying from one does not lower the other: the
  // coins go 300 - 100 = 200 and the score 1000 - 400 = 600.
  Currency::Add(SaveKeys::kCoins, 300, "enemy killed");
  Settings::SetInt(SaveKeys::kTotalScore, 1000);
  Settings::SetInt(SaveKeys::kTotalScore, Settings::GetInt(SaveKeys::kTotalScore) - 400);  // a character bought
  EXPECT_EQ(Currency::Balance(SaveKeys::kCoins), 300);
  Currency::Add(SaveKeys::kCoins, -100, "skin bought");
  Restart();
  EXPECT_EQ(Settings::GetInt(SaveKeys::kTotalScore), 600);
  EXPECT_EQ(Currency::Balance(SaveKeys::kCoins), 200);
  // The balance is kept by Currency, so its key must not turn up among the settings.
  EXPECT_FALSE(Settings::HasKey(SaveKeys::kCoins));
}

}  // namespace
