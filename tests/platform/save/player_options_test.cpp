/*
 * Checks that player options last from run to run and stay within their ranges. Options go in as a
 * whole through Apply, which stores them as settings in the open save, and come back through
 * Current. Values written straight to Settings need a Reload before Current shows them. The
 * fixture resets the engine and opens a save in a temporary folder before each test, so a test
 * starts from the defaults.
 */
#include "platform/save/player_options.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/engine.h"
#include "platform/save/save_store.h"
#include "support/temp_dir.h"

using namespace engine;

namespace {

struct PlayerOptionsTest : ::testing::Test {
  testing_support::ScopedTempDir dir{"silkfang-options"};
  void SetUp() override {
    Engine::Reset();
    ASSERT_TRUE(Save::Open(dir.str()).ok);
  }
  void TearDown() override { Save::Close(); }
};

TEST_F(PlayerOptionsTest, ChangesOutliveTheRunAndTheSave) {
  EXPECT_FLOAT_EQ(PlayerOptions::Current().musicVolume, PlayerOptions{}.musicVolume);
  PlayerOptions o = PlayerOptions::Current();
  o.musicVolume = 0.25f;
  o.invertCamera = true;
  o.shadows = Quality::Low;
  PlayerOptions::Apply(o);
  Save::Close();
  ASSERT_TRUE(Save::Open(dir.str()).ok);
  // There is no Reload here: opening the save must be enough for Current to show what it holds.
  const PlayerOptions& back = PlayerOptions::Current();
  EXPECT_FLOAT_EQ(back.musicVolume, 0.25f);
  EXPECT_TRUE(back.invertCamera);
  EXPECT_EQ(back.shadows, Quality::Low);
  // An option left alone in Apply still reads as its default after the restart.
  EXPECT_EQ(back.vegetation, PlayerOptions{}.vegetation);
}

// Values out of range, whether set by the game or found in a save edited by hand, are brought
// into range; what cannot be a number falls back to the default.
TEST_F(PlayerOptionsTest, OutOfRangeValuesAreClamped) {
  PlayerOptions o;
  o.effectsVolume = 4.f;
  o.cameraSensitivity = std::nanf("");
  o.drawDistance = Quality(9);
  PlayerOptions::Apply(o);
  EXPECT_FLOAT_EQ(PlayerOptions::Current().effectsVolume, 1.f);
  EXPECT_FLOAT_EQ(PlayerOptions::Current().cameraSensitivity, 1.f);
  EXPECT_EQ(PlayerOptions::Current().drawDistance, Quality::High);

  // These writes go around Apply, so the limits must also hold on reading: -3 becomes Low, 0.01
  // rises to 0.25, and text where a number belongs gives the default.
  Settings::SetInt(PlayerOptions::kShadows, -3);
  Settings::SetString(PlayerOptions::kMusicVolume, "loud");
  Settings::SetFloat(PlayerOptions::kCameraSensitivity, 0.01f);
  PlayerOptions::Reload();
  EXPECT_EQ(PlayerOptions::Current().shadows, Quality::Low);
  EXPECT_FLOAT_EQ(PlayerOptions::Current().musicVolume, PlayerOptions{}.musicVolume);
  EXPECT_FLOAT_EQ(PlayerOptions::Current().cameraSensitivity, 0.25f);
}

}  // namespace
