/*
 * Runs one boss fight from scene start to its end. Awake publishes the controller and resets time,
 * then Start picks the level and character from the save and leaves the level's copy inactive. A
 * rewarded video leads through FireAbility to the instruction panel, and StartGame activates the
 * copy. Enemy deaths then arrive through EnemyController, while a loss comes from the timer hook
 * or from Update's check of the character; over_ lets the first outcome stand. Restart and Next
 * rely on the scene reload to run Awake and Start again, so the level choice is carried by the
 * saved index.
 */
#include "boss/boss_game_manager.h"

#include "platform/audio/audio.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/run_statics.h"
#include "platform/core/time.h"
#include "platform/creature/creature_ai.h"
#include "platform/input/input.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "player/fire_ability.h"
#include "world/status_c.h"
#include "services/ads_manager.h"
#include "services/analytics_manager.h"
#include "state/global_values.h"
#include "state/save_keys.h"
#include "world/timer.h"

using namespace engine;

namespace Venmor {

ENGINE_RUN_STATIC(BossGameManager::Instance);

namespace {
// The analytics service of the run, if there is one; none is made on demand.
AnalyticsManager* AnalyticsService() { return FindObjectOfType<AnalyticsManager>(); }
// The level timer's way to the controller of the running scene.
bool FailRunningLevel() {
  // Looked up at each call, so the hook that Awake installs can outlive the controller that set
  // it. False means no controller was there to take the loss; true is returned even when Fail
  // finds the level already over.
  BossGameManager* b = BossGameManager::Instance.get();
  if (!b) return false;
  b->Fail();
  return true;
}
}  // namespace

// --- EnemyController -------------------------------------------------------------------------

void EnemyController::Start() {
  auto* creature = GetComponent<CreatureAI>();
  if (!creature) {
    Debug::LogWarning(gameObject()->name +
                      ": EnemyController needs a CreatureAI on the same object; its death is not counted");
    return;
  }
  // The listeners hold a Ref and test it when the death comes, because a captured raw pointer
  // would dangle if this controller were destroyed before the creature's event fired.
  Ref<EnemyController> self(this);
  creature->onDeath.AddListener([self] {
    if (EnemyController* e = self.get()) e->DestroyObject();
  });
  creature->onDeath.AddListener([self] {
    if (EnemyController* e = self.get()) e->CheckLevelComplete();
  });
}

void EnemyController::DestroyObject() { Object::Destroy(gameObject(), timeToDestroy); }

void EnemyController::CheckLevelComplete() {
  if (BossGameManager* b = BossGameManager::Instance.get()) b->CheckLevelComplete();
}

// --- BossGameManager -------------------------------------------------------------------------

void BossGameManager::Awake() {
  Instance = this;
  // The level before may have ended with time at zero, and Restart does not restore it, so without
  // this line the reloaded scene would start frozen.
  Time::timeScale = 1.f;
  Timer::bossLevelFail = &FailRunningLevel;
}

void BossGameManager::OnDestroy() {
  // Cleared only while it still names this object; if another controller's Awake has already
  // replaced it, that one stays reachable.
  if (Instance.get() == this) Instance.Reset();
}

void BossGameManager::Start() {
  InitValues();
  InitGame();
}

void BossGameManager::SetMusicVolume(float v) {
  if (AudioSource* m = gameMusic.get()) m->volume = v;
}

void BossGameManager::InitValues() {
  bossLevelIndex = GlobalValues::BossLevelIndex();
  if (bossLevelIndex < 0 || bossLevelIndex >= int(bossLevel.size())) {
    // A save from a build with more levels, or a hand-edited one: never read past the list.
    Debug::LogWarning("BossGameManager: saved boss level index " + std::to_string(bossLevelIndex) + " is outside the " +
                      std::to_string(bossLevel.size()) + " boss levels; playing level 0");
    bossLevelIndex = 0;
  }
  SetMusicVolume(Settings::GetInt(SaveKeys::kMusic, 1) == 1 ? 1.f : 0.f);
}

void BossGameManager::InitGame() {
  // An empty list still arrives here with index 0, so emptiness is tested before the subscript.
  // Returning early leaves playerStatus_ unset, which keeps Update's death check idle, and logs no
  // level start.
  if (bossLevel.empty() || !bossLevel[size_t(bossLevelIndex)].level) {
    Debug::LogError("BossGameManager: boss level " + std::to_string(bossLevelIndex) +
                    " has no level template; list the levels in bossLevel with their templates");
    return;
  }
  const BossLevelData& info = bossLevel[size_t(bossLevelIndex)];
  GameObject* copy = Instantiate(info.level.get());
  copy->SetActive(false);  // its enemies wait for the start button
  currentBossLevel = copy;
  Show(pnlFireAbility, true);
  if (Text* t = txtInstruction.get()) t->text = info.instruction;
  LevelData* data = copy->GetComponent<LevelData>();
  if (!data)
    Debug::LogError("BossGameManager: the template of boss level " + std::to_string(bossLevelIndex) +
                    " has no LevelData on its root; the level cannot be won");
  // All characters are hidden before one is chosen, so whichever the scene left active cannot
  // stand beside the saved one.
  for (const auto& p : players) Show(p, false);
  playerIndex = Settings::GetInt(SaveKeys::kPlayer, 0);
  if (playerIndex < 0 || playerIndex >= int(players.size())) {
    Debug::LogWarning("BossGameManager: saved character " + std::to_string(playerIndex) + " is not among the " +
                      std::to_string(players.size()) + " in players; playing character 0");
    playerIndex = 0;
  }
  if (players.empty() || !players[size_t(playerIndex)]) {
    Debug::LogError("BossGameManager: players is empty; list the three characters in the scene");
  } else {
    GameObject* player = players[size_t(playerIndex)].get();
    // Placed before it is activated; without LevelData or a start point the character keeps its
    // place in the scene.
    if (data && data->playerPos)
      player->transform()->SetPositionAndRotation(data->playerPos->position(), data->playerPos->rotation());
    player->SetActive(true);
    playerStatus_ = player->GetComponent<StatusC>();
  }
  OnLevelStartFirebaseEvent("BossMode");
}

LevelData* BossGameManager::CurrentLevelData() const {
  GameObject* level = currentBossLevel.get();
  return level ? level->GetComponent<LevelData>() : nullptr;
}

void BossGameManager::IncreaseFireAbility() {
  AdsManager* ads = FindObjectOfType<AdsManager>();
  if (!ads) return;
  // The video's callback can come after this controller has gone, so it holds a Ref and in that
  // case grants nothing.
  Ref<BossGameManager> self(this);
  ads->ShowRewardAd([self] {
    if (BossGameManager* b = self.get()) b->FireAbility();
  });
}

void BossGameManager::FireAbility() {
  // The new total is saved before the character is looked up, so the charges are kept even when it
  // has no PlayerFireAbility. With 1 charge left the total becomes 3, and that number goes to the
  // save, the ability and its label alike.
  int count = GlobalValues::CurrentFireAttackCount() + 2;
  GlobalValues::SetCurrentFireAttackCount(count);
  GameObject* player =
      playerIndex >= 0 && playerIndex < int(players.size()) ? players[size_t(playerIndex)].get() : nullptr;
  if (auto* ability = player ? player->GetComponent<PlayerFireAbility>() : nullptr) {
    ability->totalAttack = count;
    if (Button* b = ability->btnAbility.get()) b->interactable = true;
    if (Text* t = ability->txtCount.get()) t->text = std::to_string(count);
    ability->isShoot = true;
  }
  Debug::Log("Total Abilities = " + std::to_string(count));
  Show(pnlFireAbility, false);
  Show(pnlInstruction, true);
}

void BossGameManager::StartGame() {
  Show(pnlInstruction, false);
  Show(currentBossLevel, true);
}

void BossGameManager::SetTime(float time) { Time::timeScale = time; }

void BossGameManager::CheckLevelComplete() {
  // Each call counts as one death, even after the level is over, but only exact equality wins:
  // counting from 0 with three enemies listed, the first two calls return and the third passes.
  // over_ is set before the coroutine starts, so a character's death during the celebration cannot
  // also lose the level.
  bossDeadCount += 1;
  LevelData* data = CurrentLevelData();
  if (!data || bossDeadCount != int(data->enemies.size()) || over_) return;
  over_ = true;
  SetMusicVolume(0.f);
  StartCoroutine(LevelComplete());
}

Routine BossGameManager::LevelComplete() {
  Show(canvasControls, false);
  Show(camUi, true);
  co_await WaitForSeconds(1.f);
  Show(canvasConfitte, true);
  co_await WaitForSeconds(5.f);
  Time::timeScale = 0.f;
  // The reward is read and paid only after both waits, 1 + 5 seconds. The label is filled before
  // levelComplete fires, so its listeners find the amount in place.
  int reward = bossLevel[size_t(bossLevelIndex)].reward;
  if (Text* t = txtReward.get()) t->text = std::to_string(reward);
  Currency::Add(SaveKeys::kCoins, reward, "boss level " + std::to_string(bossLevelIndex));
  levelComplete.Invoke();
  OnLevelCompleteFireBaseEventEvent("BossMode");
}

void BossGameManager::Fail() {
  if (over_) {
    Debug::Log("BossGameManager: the level has already ended; Fail does nothing");
    return;
  }
  // Set at once rather than after the two-second wait: Update would otherwise call Fail again on
  // each frame the character stays dead, and the last enemy's death in that time could still win.
  over_ = true;
  StartCoroutine(LevelFail());
  OnLevelFailFirebaseEvent("BossMode");
}

Routine BossGameManager::LevelFail() {
  co_await WaitForSeconds(2.f);
  Time::timeScale = 0.f;
  levelFail.Invoke();
}

void BossGameManager::Update() {
  // Escape (a gamepad's start button too) pauses and resumes as the pause button and the pause
  // panel do, while a level is being fought: not over its instructions, its offer, or its end.
  if (Input::GetKeyDown(KeyCode::Escape)) {
    // Tested first, because the conditions for pausing require running time, which a paused game
    // may not have.
    if (paused_) {
      Resume();
    } else if (!over_ && Time::timeScale > 0.f && currentBossLevel && currentBossLevel->activeInHierarchy() &&
               !(pnlInstruction && pnlInstruction->activeInHierarchy()) &&
               !(pnlFireAbility && pnlFireAbility->activeInHierarchy())) {
      Pause();
    }
  }
  // The story's death rules end a quest through its controller; here the character's death ends
  // the level as a timer run-out does.
  if (over_ || !playerStatus_) return;
  if (playerStatus_->dead) {
    Debug::Log("BossGameManager: the player has died; the boss level is lost");
    Fail();
  }
}

void BossGameManager::Pause() {
  // This flag is what lets the next Escape resume. The time scale is not touched here, so a freeze
  // has to come from levelPause's listeners.
  paused_ = true;
  levelPause.Invoke();
  OnSimpleFirebaseEvent("BossModePause");
}

void BossGameManager::Resume() {
  paused_ = false;
  OnSimpleFirebaseEvent("BossModeResume");
  levelResume.Invoke();
}

void BossGameManager::Home() {
  // Leaving a finished level would otherwise carry its zero time scale into the start scene.
  Time::timeScale = 1.f;
  SceneManager::LoadScene(0);
  OnSimpleFirebaseEvent("BossModeHome");
}

void BossGameManager::Next() {
  // Logged before the increment, so the event carries the level just played: from index 2 of five
  // levels it is BossModeNext2, then 3 is saved for the reloaded scene's InitValues to read. From
  // index 4 the result is 5, past the end, and nothing is saved.
  OnSimpleFirebaseEvent("BossModeNext");
  bossLevelIndex += 1;
  if (bossLevelIndex >= int(bossLevel.size())) {
    // The saved index still names the last level, so Boss mode replays it next time.
    Time::timeScale = 1.f;
    SceneManager::LoadScene(0);
    return;
  }
  GlobalValues::SetBossLevelIndex(bossLevelIndex);
  SceneManager::LoadScene(SceneManager::GetActiveScene().buildIndex());
}

void BossGameManager::Restart() {
  SceneManager::LoadScene(SceneManager::GetActiveScene().buildIndex());
  OnSimpleFirebaseEvent("BossModeRestart");
}

void BossGameManager::OnLevelStartFirebaseEvent(const std::string& modeName) {
  // The index is appended directly, giving BossMode0 for the first level; without an analytics
  // service the event is dropped.
  if (auto* a = AnalyticsService()) a->LogLevelStart(modeName + std::to_string(bossLevelIndex));
}
void BossGameManager::OnLevelCompleteFireBaseEventEvent(const std::string& modeName) {
  if (auto* a = AnalyticsService()) a->LogLevelComplete(modeName + std::to_string(bossLevelIndex));
}
void BossGameManager::OnLevelFailFirebaseEvent(const std::string& modeName) {
  if (auto* a = AnalyticsService()) a->LogLevelFail(modeName + std::to_string(bossLevelIndex));
}
void BossGameManager::OnSimpleFirebaseEvent(const std::string& modeName) {
  if (auto* a = AnalyticsService()) a->LogEvent(modeName + std::to_string(bossLevelIndex));
}

ENGINE_DESCRIBE_STRUCT(BossLevelData) {
  d.Field("level", &BossLevelData::level);
  d.Field("instruction", &BossLevelData::instruction);
  d.Field("reward", &BossLevelData::reward);
  d.Field("levelType", &BossLevelData::levelType);
}

ENGINE_DESCRIBE(LevelData, engine::Behaviour) {
  d.Field("playerPos", &LevelData::playerPos);
  d.Field("enemies", &LevelData::enemies);
}

ENGINE_DESCRIBE(EnemyController, engine::Behaviour) { d.Field("timeToDestroy", &EnemyController::timeToDestroy); }

// The strings are separate from the C++ names, so renaming a member leaves its described name as
// it was. over_, paused_ and playerStatus_ are not described and are set only in code.
ENGINE_DESCRIBE(BossGameManager, engine::Behaviour) {
  using C = BossGameManager;
  d.Field("bossLevel", &C::bossLevel);
  d.Field("players", &C::players);
  d.Field("canvasConfitte", &C::canvasConfitte);
  d.Field("camUi", &C::camUi);
  d.Field("txtReward", &C::txtReward);
  d.Field("txtInstruction", &C::txtInstruction);
  d.Field("canvasControls", &C::canvasControls);
  d.Field("pnlInstruction", &C::pnlInstruction);
  d.Field("pnlFireAbility", &C::pnlFireAbility);
  d.Field("gameMusic", &C::gameMusic);
  d.Field("levelPause", &C::levelPause);
  d.Field("levelComplete", &C::levelComplete);
  d.Field("levelFail", &C::levelFail);
  d.Field("levelResume", &C::levelResume);
  d.Field("bossDeadCount", &C::bossDeadCount);
  d.Field("bossLevelIndex", &C::bossLevelIndex);
  d.Field("currentBossLevel", &C::currentBossLevel);
  d.Field("playerIndex", &C::playerIndex);
  d.Op("StartGame", &C::StartGame);
  d.Op("SetTime", &C::SetTime);
  d.Op("CheckLevelComplete", &C::CheckLevelComplete);
  d.Op("Pause", &C::Pause);
  d.Op("Resume", &C::Resume);
  d.Op("Home", &C::Home);
  d.Op("Next", &C::Next);
  d.Op("Restart", &C::Restart);
  d.Op("Fail", &C::Fail);
  d.Op("IncreaseFireAbility", &C::IncreaseFireAbility);
}

}  // namespace Venmor
