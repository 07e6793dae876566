// The statics the game keeps for a whole run, and the engine's that the game changes: a scene load
// keeps them, a new run sets every one back.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/device/device.h"
#include "platform/kit/character_motor.h"
#include "platform/physics/physics.h"
#include "platform/resources/resources.h"
#include "platform/ui/gui.h"
#include "player/player_animation.h"
#include "player/spawn_player.h"
#include "state/global_values.h"
#include "state/save_keys.h"
#include "story/game_play.h"
#include "story/quest_manager.h"
#include "support/world.h"
#include "world/ai_friend.h"
#include "world/global_condition.h"

using namespace engine;

namespace {

// Keeps a table of static variables, each paired with a closure that changes it and one that tells
// whether it holds its starting value. One test walks the table through a run: it checks the
// starting values, changes everything, switches scenes and expects the changes to survive, then
// changes everything again and expects Engine::Reset to undo it. Entries the engine restores each
// frame are left out of the scene check but not of the reset check. The closures act on the real
// variables, so the order of these steps matters.
struct Kept {
  std::string name;
  std::function<void()> change;
  std::function<bool()> atStart;  // holds the value a run starts with
  bool perFrame = false;          // the engine sets it back each frame as well
};

// The variable is captured by reference and both values by copy, so the closures stay usable after
// this returns as long as the variable has static lifetime. The changed value must differ from the
// start value, or the entry would look reset right after its change.
template <class T>
Kept Static(std::string name, T& var, T changed, T start, bool perFrame = false) {
  return {std::move(name), [&var, changed] { var = changed; }, [&var, start] { return var == start; }, perFrame};
}

std::vector<Kept> Statics() {
  // One non-zero slot is enough, since the arrays are compared whole against twenty zeros.
  std::array<int, 20> events{};
  events[3] = 2;
  // Static deduces one type from the variable and both values, so all three must match exactly;
  // that is why literals are wrapped in std::string, enum values are cast to int and the null
  // skybox is cast to Material*. The floats can be compared with == because each is assigned and
  // never computed.
  return {
      Static("QuestManager::freeModeActive", QuestManager::freeModeActive, true, false),
      Static("GamePlay::mateIsDead", GamePlay::mateIsDead, true, false),
      Static("SpawnPlayerC::onLoadGame", SpawnPlayerC::onLoadGame, true, false),
      Static("PlayerAnimationC::isRunning", PlayerAnimationC::isRunning, true, false),
      Static("PlayerMecanimAnimationC::isRunning", PlayerMecanimAnimationC::isRunning, true, false),
      Static("GlobalConditionC::eventVar", GlobalConditionC::eventVar, events, std::array<int, 20>{}),
      Static("GlobalConditionC::freezeAll", GlobalConditionC::freezeAll, true, false),
      Static("GlobalConditionC::freezePlayer", GlobalConditionC::freezePlayer, true, false),
      Static("GlobalConditionC::interacting", GlobalConditionC::interacting, true, false),
      Static("GlobalConditionC::playerId", GlobalConditionC::playerId, 2, 0),
      Static("AIfriendC::distanceFromMate", AIfriendC::distanceFromMate, 7.5f, 0.f),
      Static("AIfriendC::mateIsEating", AIfriendC::mateIsEating, true, false),
      Static("AIfriendC::mateFound", AIfriendC::mateFound, true, false),
      Static("GlobalValues::bossLevel", GlobalValues::bossLevel, std::string("Other Boss Index"),
             std::string(SaveKeys::kBossLevelIndex)),
      Static("GlobalValues::currentFireAbilityCount", GlobalValues::currentFireAbilityCount, std::string("Other Fire"),
             std::string(SaveKeys::kCurrentFireAbility)),
      Static("PlayerInputControllerC::isRunning", PlayerInputControllerC::isRunning, true, false),
      Static("PlayerInputControllerC::frozen", PlayerInputControllerC::frozen, true, false),
      Static("AudioListener::volume", AudioListener::volume, 0.25f, 1.f),
      Static("AudioListener::pause", AudioListener::pause, true, false),
      Static("GUI::color", GUI::color, Color{1, 0, 0, 1}, Color::white(), true),
      Static("GUI::depth", GUI::depth, 4, 0, true),
      Static("Physics::gravity", Physics::gravity, Vector3{0, -1.62f, 0}, Vector3{0, -9.81f, 0}),
      Static("RenderSettings::skybox", RenderSettings::skybox, Resources::Load<Material>("skybox/day"),
             static_cast<Material*>(nullptr)),
      Static("RenderSettings::fog", RenderSettings::fog, true, false),
      Static("RenderSettings::fogColor", RenderSettings::fogColor, Color{1, 1, 1, 1}, Color{0.5f, 0.5f, 0.5f, 1.f}),
      Static("RenderSettings::fogDensity", RenderSettings::fogDensity, 0.2f, 0.01f),
      Static("RenderSettings::ambientLight", RenderSettings::ambientLight, Color{1, 1, 1, 1},
             Color{0.2f, 0.2f, 0.2f, 1.f}),
      Static("Screen::sleepTimeout", Screen::sleepTimeout, int(SleepTimeout::NeverSleep),
             int(SleepTimeout::SystemSetting)),
      Static("Cursor::lockState", Cursor::lockState, CursorLockMode::Locked, CursorLockMode::None),
      Static("Cursor::visible", Cursor::visible, false, true),
  };
}

class GameRunStaticsTest : public testing_support::WorldTest {};

TEST_F(GameRunStaticsTest, ASceneLoadKeepsThemAndANewRunSetsEveryOneBack) {
  const std::vector<Kept> statics = Statics();
  // This has to come before the first change, and it stops the test at once: a variable already
  // off its start value would make the later checks say nothing about loads or resets.
  for (const Kept& s : statics) ASSERT_TRUE(s.atStart()) << s.name << " does not start a run at its initial value";

  SceneManager::SetSceneList({"RunStaticsMenu", "RunStaticsStory"});
  // Empty builders will do, because only the switch between scenes matters and not what they
  // contain.
  for (const char* name : {"RunStaticsMenu", "RunStaticsStory"}) SceneManager::RegisterBuilder(name, [] {});
  // The first scene is in place before anything changes, so the load under test goes from one
  // running scene to another.
  ASSERT_TRUE(SceneManager::LoadNow("RunStaticsMenu"));
  for (const Kept& s : statics) s.change();
  SceneManager::LoadScene("RunStaticsStory");
  // The requested load is given a frame to happen, and the name check below proves that it did;
  // without it, the values could survive simply because no scene was loaded.
  Step();
  ASSERT_EQ(SceneManager::GetActiveScene().name(), "RunStaticsStory");
  for (const Kept& s : statics) {
    // The frame just stepped has already put these back, so their value says nothing about the
    // scene load.
    if (s.perFrame) continue;
    EXPECT_FALSE(s.atStart()) << s.name << " was set back by a scene load";
  }

  // The second round of changes is needed for the per-frame entries, which are back at their start
  // values by now and would pass the reset check without Engine::Reset doing anything.
  for (const Kept& s : statics) s.change();
  Engine::Reset();
  // Nothing is skipped here, and EXPECT lets the loop go on, so one run names each variable that
  // kept its changed value.
  for (const Kept& s : statics) EXPECT_TRUE(s.atStart()) << s.name << " outlived a new run";
}

}  // namespace
