// The story's quest controller.
//
// In this file, in order:
//   the faces it fills in for the world and the player (current quest, tutorial, HUD parts, skins,
//   score);
//   the scene's start: choosing and placing the character, setting up the saved quest;
//   the countdown and the progress check, the celebration and the completed quest, NextQuest;
//   failing, tagging the player, the sky;
//   the level events for analytics;
//   the panels: pause and resume, retry, home, the shop, the videos for a revive, a doubled reward
//   and attacks, revives, the power refills, rating;
//   holding the quest's level timers while it is won or failed.

#include "story/quest_manager.h"

#include <cmath>
#include <cstdio>

#include "platform/audio/audio.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/run_statics.h"
#include "platform/core/time.h"
#include "platform/anim/animator.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/kit/enemy_ai.h"
#include "platform/map/minimap.h"
#include "player/attack_trigger_c.h"
#include "player/fire_ability.h"
#include "services/ads_manager.h"
#include "world/status_c.h"
#include "world/timer.h"
#include "platform/render/model.h"
#include "platform/resources/resources.h"
#include "platform/save/save_store.h"
#include "services/analytics_manager.h"
#include "services/settings_panel.h"
#include "state/save_keys.h"
#include "story/game_play.h"
#include "platform/ui/graphics.h"

using namespace engine;

ENGINE_RUN_STATIC(QuestManager::ins);

namespace {
AnalyticsManager* AnalyticsService() { return FindObjectOfType<AnalyticsManager>(); }
}  // namespace

std::string QuestManager::FormatTime(float t) {
  float s = t + 1.f;
  if (!(s > 0.f)) s = 0.f;  // below the last second (and NaN) reads 00:00
  int minutes = int(std::floor(s / 60.f));
  int seconds = int(std::floor(std::fmod(s, 60.f)));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, seconds);
  return buf;
}

GameObject* QuestManager::ChosenCharacter() const {
  if (currentPlayer < 0 || currentPlayer >= int(Players.size())) return nullptr;
  return Players[size_t(currentPlayer)].Player.get();
}

bool QuestManager::TutorialShown() const { return tutorialPnl && tutorialPnl->activeSelf(); }
Text* QuestManager::AttacksLeftText() const { return AttacksLeft.get(); }
Button* QuestManager::PauseButton() const { return pauseBtn.get(); }

const std::vector<int>* QuestManager::ChosenSkins() const {
  if (currentPlayer < 0 || currentPlayer >= int(Players.size())) return nullptr;
  return &Players[size_t(currentPlayer)].PlayerTexture;
}

void QuestManager::AddScore(int amount, int balance) {
  currentScore += amount;
  TotalScore = balance;
}

void QuestManager::Awake() {
  ins = this;
  current = this;
  textureValue = Settings::GetInt(SaveKeys::kSetTexture, 0);
  for (auto& p : Players)
    if (p.Player) p.Player->SetActive(false);
  currentPlayer = istesting ? testplayer : Settings::GetInt(SaveKeys::kPlayer, 0);
  if (currentPlayer < 0 || currentPlayer >= int(Players.size())) {
    // A save from a build with more characters, or a hand-edited one: play the first character
    // rather than leave the scene without a player.
    Debug::LogWarning("QuestManager: saved character " + std::to_string(currentPlayer) + " is not among the " +
                      std::to_string(Players.size()) + " in Players; playing character 0");
    currentPlayer = 0;
  }
  if (Players.empty()) {
    Debug::LogError("QuestManager: Players is empty; list the three characters in the scene");
    return;
  }
  PlayerInfo& chosen = Players[size_t(currentPlayer)];
  if (MeshModel* skin = chosen.PlayerSkin.get()) {
    if (textureValue >= 0 && textureValue < int(chosen.PlayerTexture.size()))
      skin->skin = chosen.PlayerTexture[size_t(textureValue)];
    else
      Debug::LogWarning("QuestManager: skin " + std::to_string(textureValue) +
                        " is not in PlayerTexture of character " + std::to_string(currentPlayer) +
                        "; keeping its base look");
  }
  GameObject* go = chosen.Player.get();
  if (!go) return;
  go->SetActive(true);
  if (mapScript) mapScript->SetTarget(go->transform());
  GP = go->GetComponent<GamePlay>();
  if (GP) {
    GP->EatCount = 0;
    GP->DropCount = 0;
  }
  enemyDead = 0;
}

void QuestManager::OnDestroy() {
  if (ins.get() == this) ins.Reset();
  if (current.get() == this) current.Reset();
}

void QuestManager::Start() {
  isCompleted = false;
  isFailed = false;
  Show(mapPnl, false);
  TotalScore = Currency::Balance(SaveKeys::kCoins);
  Show(QuestEndPanel, false);
  ActivePlayer = GameObject::FindWithTag("Player");
  status = ActivePlayer ? ActivePlayer->GetComponent<StatusC>() : nullptr;
  currentQuest = Settings::GetInt(SaveKeys::kCurrentQuest, 0);

  if (Settings::GetInt(SaveKeys::kTutorial, 0) != 1) {
    Show(btnWatchVideoFirePower, false);
    Show(btnWatchVideoWebPower, false);
    if (timeText && timeText->transform()->parent()) timeText->transform()->parent()->gameObject()->SetActive(false);
    Show(tutorialPnl, true);
    return;
  }
  if (currentQuest == 0) {
    Show(tutorialPnlInLevel, true);
    if (!Quests.empty()) Show(Quests[0].Quest, true);
    return;
  }
  if (istesting) {
    currentQuest = testquest;
    Settings::SetInt(SaveKeys::kCurrentQuest, currentQuest);
  }
  if (currentQuest >= QuestCount() || currentQuest < 0) {
    // A number past the story (or a broken save) starts over at quest 0.
    Settings::SetInt(SaveKeys::kCurrentQuest, 0);
    currentQuest = 0;
    PlaceAtQuest(0);
  } else if (currentQuest != 0 && !freeModeActive) {
    SetData();
  } else {
    PlaceAtQuest(currentQuest);
  }
  if (freeModeActive) {
    Show(freeMode, true);
    currentScore = 0;
    SetText(QuestName, "");
    SetText(QuestDiscription, "SURVIVE");
    Show(mapPnl, true);
    OnLevelStartFirebaseEvent("Jungle");
    return;
  }
  loadQuest(currentQuest);
  Show(freeMode, false);
  OnLevelStartFirebaseEvent("Jungle");
}

void QuestManager::PlaceAtQuest(int quest) {
  if (quest < 0 || quest >= QuestCount()) return;
  GameObject* content = Quests[size_t(quest)].Quest.get();
  GameObject* player = ActivePlayer.get();
  if (!content || !player) return;
  player->transform()->SetPositionAndRotation(content->transform()->position(), content->transform()->rotation());
}

void QuestManager::SetData() {
  PlaceAtQuest(currentQuest);
  if (GameObject* c = ChosenCharacter())
    if (auto* a = c->GetComponent<AttackTriggerC>()) a->AttackCount = Settings::GetInt(SaveKeys::kAttackCount, 2);
}

void QuestManager::loadQuest(int) {
  Time::timeScale = 1.f;
  currentScore = 0;
  if (GP) GP->picked = false;
  if (currentQuest >= QuestCount() || currentQuest < 0) currentQuest = 0;
  if (Quests.empty()) {
    Debug::LogError("QuestManager: Quests is empty; the story scene needs its quest records");
    return;
  }
  const QuestInfo& q = Quests[size_t(currentQuest)];
  Show(q.Quest, true);
  SetText(QuestName, std::to_string(currentQuest + 1) + "/" + std::to_string(QuestCount()));
  SetText(QuestDiscription, "");
  PlaceAtQuest(currentQuest);
  isCompleted = false;
  if (StatusC* s = status.get()) {
    if (s->health < s->maxHealth - 50) s->health += 50;
    else s->health = s->maxHealth;
  }
  if (pauseBtn) pauseBtn->interactable = true;
  enemyDead = 0;
  if (mapPnl && !mapPnl->activeSelf()) mapPnl->SetActive(true);
  Show(Joystick, true);
  Show(AllControls, true);
  TagPlayer(true);
  Show(Home, currentQuest >= 8);
  SetText(QuestDiscription, q.QuestObjective);
  if (GameObject* c = ChosenCharacter())
    if (auto* a = c->GetComponent<AttackTriggerC>()) {
      a->AttackCount = Settings::GetInt(SaveKeys::kAttackCount, 2);
      a->UpdateAttacks();
    }
}

void QuestManager::Update() {
  // Escape, which is also the device's back key, pauses and resumes as the pause panel does. It
  // pauses only a game in play: not one frozen by a level timer, ended, or under an offer.
  if (Input::GetKeyDown(KeyCode::Escape) && !SettingsPanel::HoldsBackKey()) {
    if (pausePanel && pausePanel->activeSelf()) {
      Resume();
    } else if (pauseBtn && pauseBtn->IsInteractable() && Time::timeScale > 0.f && !isFailed && !isCompleted &&
               (!AllControls || AllControls->activeInHierarchy())) {
      Pause();
    }
  }
  if (!timerIsRunning) return;
  if (time > 0.f) {
    time -= Time::deltaTime;
    DisplayTime(time);
  } else {
    Debug::Log("Time has run out!");
    timerIsRunning = false;
    time = 0.f;
    QuestFail();
  }
}

void QuestManager::DisplayTime(float timeToDisplay) { SetText(timeText, FormatTime(timeToDisplay)); }

void QuestManager::CheckQuestProgress() {
  SetText(CurrentScore, std::to_string(currentScore));
  if (tutorialPnl && tutorialPnl->activeSelf()) return;
  if (freeModeActive || isCompleted || isFailed) return;
  if (currentQuest >= QuestCount() || currentQuest < 0) return;
  const QuestInfo& g = Quests[size_t(currentQuest)];
  GamePlay* gp = GP.get();
  int eat = gp ? gp->EatCount : 0, drop = gp ? gp->DropCount : 0, find = gp ? gp->FindCount : 0,
      check = gp ? gp->CheckPoint : 0;
  if (enemyDead >= g.EnemyKillInLevel && eat >= g.EatsInLevel && drop >= g.DropCountInLevel && find >= g.FindsInLevel &&
      check >= g.CheckPointsInLevel)
    StartCoroutine(wait(5.f));
  if (currentQuest >= 5) Settings::SetInt(SaveKeys::kActiveP2, 1);
  if (currentQuest >= 10) Settings::SetInt(SaveKeys::kActiveP3, 1);
}

Routine QuestManager::wait(float x) {
  isCompleted = true;
  // From here on nothing may hurt the spider: its enemies lose it as a target, shots still in
  // flight find it invulnerable, and a level timer can no longer fail the quest.
  TagPlayer(false);
  if (GameObject* c = ChosenCharacter())
    if (auto* s = c->GetComponent<StatusC>()) s->immortal = true;
  HoldLevelTimers(true);
  if (GamePlay* gp = GP.get()) {
    if (gp->eatBar && gp->eatBar->fillAmount >= 0.9f) gp->eatBar->fillAmount = 0.f;
    gp->CheckPoint = 0;
    gp->DropCount = 0;
    gp->EatCount = 0;
    gp->FindCount = 0;
    gp->shutPanals();
    gp->eating = false;
  }
  enemyDead = 0;
  Show(tutorialPnl, false);
  Show(MainCanvas, false);
  Show(tutorialPnlInLevel, false);
  Show(uiCam, true);
  Show(confitte, true);
  co_await WaitForSeconds(x);
  QuestCompleted();
}

void QuestManager::QuestCompleted() {
  if (currentQuest >= 5 && Settings::GetInt(SaveKeys::kActiveP2, 0) != 1) Settings::SetInt(SaveKeys::kActiveP2, 1);
  if (currentQuest >= 10 && Settings::GetInt(SaveKeys::kActiveP3, 0) != 1) Settings::SetInt(SaveKeys::kActiveP3, 1);
  if (currentQuest < QuestCount() - 1) {
    Show(SuccessPanel, true);
    if (pauseBtn) pauseBtn->interactable = false;
    Show(DblRwrd, true);
    int balance = Currency::Add(SaveKeys::kCoins, 200, "quest " + std::to_string(currentQuest));
    currentScore += 200;
    TotalScore = balance;
  } else {
    Show(QuestEndPanel, true);
    SetText(GameEndScore, std::to_string(Currency::Balance(SaveKeys::kCoins) + 1000));
    TotalScore = Currency::Add(SaveKeys::kCoins, 1000, "story end");
    currentQuest = 0;
    Settings::SetInt(SaveKeys::kGameEnd, 1);
  }
  TagPlayer(false);
  SetText(QuestDiscription, "LEVEL UP");
  SetText(score, std::to_string(currentScore));
  Settings::SetInt(SaveKeys::kCurrentQuest, currentQuest);
  if (GameObject* fx = WinParticles.get())
    if (GameObject* c = ChosenCharacter()) Instantiate(fx, c->transform()->position(), fx->transform()->rotation());
  OnLevelCompleteFireBaseEventEvent("StoryMode");
}

void QuestManager::NextQuest() {
  currentQuest += 1;
  Settings::SetInt(SaveKeys::kCurrentQuest, currentQuest);
  Show(SuccessPanel, false);
  if (GamePlay* gp = GP.get()) {
    gp->DropCount = 0;
    gp->EatCount = 0;
    gp->FindCount = 0;
    gp->CheckPoint = 0;
  }
  Time::timeScale = 1.f;
  SceneManager::LoadScene("Loading");
  FirebaseEvent("NextQuest");
}

void QuestManager::saveData() {
  if (!freeModeActive) Settings::SetInt(SaveKeys::kCurrentQuest, currentQuest);
}

void QuestManager::QuestFail() {
  if (isFailed) return;
  isFailed = true;
  Show(FailurePanel, true);
  // The revive offer is for a dead spider; a countdown or a lost escort goes straight to the
  // failure panel.
  GameObject* c = ChosenCharacter();
  StatusC* s = c ? c->GetComponent<StatusC>() : nullptr;
  Show(RevivePnl, s && s->dead);
  HoldLevelTimers(true);
  if (freeModeActive && ReviveWithCash) ReviveWithCash->interactable = TotalScore >= 500;
  TagPlayer(false);
  Show(mapPnl, false);
  // The controls go with the map while a failure panel is up; a revive brings both back.
  Show(AllControls, false);
  OnLevelFailFirebaseEvent("StoryMode");
}

void QuestManager::TagPlayer(bool val) {
  GameObject* c = ChosenCharacter();
  if (val) {
    if (c) c->SetTag("Player");
    return;
  }
  if (c) c->SetTag("Untagged");
  for (GameObject* e : GameObject::FindGameObjectsWithTag("Enemy"))
    if (auto* ai = e->GetComponent<EnemyAIC>()) ai->ClearTarget();
}

void QuestManager::SkyBoxChanger() {
  sec += Time::deltaTime;
  int k = int(std::floor(sec));
  if (k % 80 != 0) {
    if (sky == 1) {
      if (auto* m = Resources::Load<Material>("skybox/day")) RenderSettings::skybox = m;
      skybox = true;
    } else if (sky == 2) {
      if (auto* m = Resources::Load<Material>("skybox/sunDown")) RenderSettings::skybox = m;
      skybox = true;
    }
  } else if (skybox) {
    skybox = false;
    sky = sky >= 5 ? 1 : sky + 1;
  }
}

void QuestManager::OnLevelStartFirebaseEvent(const std::string& modeName) {
  if (auto* a = AnalyticsService()) a->LogLevelStart(modeName + std::to_string(currentQuest));
}
void QuestManager::OnLevelCompleteFireBaseEventEvent(const std::string& modeName) {
  if (auto* a = AnalyticsService()) a->LogLevelComplete(modeName + std::to_string(currentQuest));
}
void QuestManager::OnLevelFailFirebaseEvent(const std::string& modeName) {
  if (auto* a = AnalyticsService()) a->LogLevelFail(modeName + std::to_string(currentQuest));
}
void QuestManager::FirebaseEvent(std::string logEvent) {
  if (auto* a = AnalyticsService()) a->LogEvent(logEvent);
}

// --- the panels' buttons ----------------------------------------------------------------------

void QuestManager::Pause() {
  Show(pausePanel, true);
  Show(AllControls, false);
  if (pauseBtn) pauseBtn->interactable = false;
  Show(mapPnl, false);
  Time::timeScale = 0.f;
  AudioSource::PlayClipAtPoint("panel_open", Vector3{}, 0.6f);
  FirebaseEvent("StoryModePause");
}

void QuestManager::Resume() {
  Time::timeScale = 1.f;
  Show(AllControls, true);
  Show(mapPnl, true);
  if (pauseBtn) pauseBtn->interactable = true;
  Show(pausePanel, false);
  AudioSource::PlayClipAtPoint("panel_close", Vector3{}, 0.6f);
  FirebaseEvent("StoryModeResume");
}

void QuestManager::RetryQuest() {
  Show(FailurePanel, false);
  saveData();
  Time::timeScale = 1.f;
  SceneManager::LoadScene("GamePlay");
  FirebaseEvent("Restart");
}

void QuestManager::GotoHome() {
  Time::timeScale = 1.f;
  saveData();
  Show(FailurePanel, false);
  Show(SuccessPanel, false);
  SceneManager::LoadScene("MainMenu");
  FirebaseEvent("GamePlayToHome");
}

void QuestManager::GoToShop() {
  Show(MainCanvas, false);
  Show(IAPCanvas, true);
  Show(mapPnl, false);
  if (GameObject* c = ChosenCharacter(); c && c->activeSelf()) TagPlayer(false);
}

void QuestManager::WatchVideoForReviveAndReward(int val) {
  // The callback may come after this scene is gone (a retry while the ad plays): it holds a handle.
  Ref<QuestManager> self(this);
  AdsManager::Ins()->ShowInterstitialAd([self] {
    if (QuestManager* q = self.get()) q->ifVideoWatched();
  });
  value = val;
  FirebaseEvent("StoryModeDoubleRewardVideo");
}

void QuestManager::ifVideoWatched() {
  switch (value) {
    case 1: RevivePlayer(false); break;
    case 2: DoubleReward(); break;
    case 3: GetAttacks(); break;
    default: break;
  }
}

void QuestManager::RevivePlayer(bool useCash) {
  int hp = 120, mp = 40;
  if (useCash) {
    if (TotalScore < 500) {
      GoToShop();
      return;
    }
    TotalScore = Currency::Add(SaveKeys::kCoins, -500, "revive");
    hp = 210;
    mp = 70;
  }
  Show(RevivePnl, false);
  // The failure panel holds the revive offer; a revived spider plays on without it.
  Show(FailurePanel, false);
  Show(YouDiedPanel, false);
  Show(AllControls, true);
  Show(mapPnl, true);
  isFailed = false;
  GameObject* c = ChosenCharacter();
  if (c) {
    if (auto* s = c->GetComponent<StatusC>()) {
      s->Heal(hp, mp);
      s->Revive();
    }
    c->SetActive(true);
  }
  TagPlayer(true);
  if (c)
    if (auto* a = c->GetComponentInChildren<Animator>(true))
      for (const char* b : {"isRunning", "hurt", "isEating", "jump"}) a->SetBool(b, false);
  if (Button* b = pauseBtn.get()) {
    b->gameObject()->SetActive(true);
    b->interactable = true;
  }
  GamePlay::mateIsDead = false;  // the companions follow the spider again
  HoldLevelTimers(false);
  // What was counted while the spider lay dead counts now: goals met meanwhile complete the quest.
  CheckQuestProgress();
}

void QuestManager::DoubleReward() {
  Currency::Add(SaveKeys::kCoins, currentScore, "double reward");
  currentScore *= 2;
  TotalScore = Currency::Balance(SaveKeys::kCoins);
  SetText(score, std::to_string(currentScore));
  Show(DblRwrd, false);
}

void QuestManager::GetAttacks() {
  GameObject* c = ChosenCharacter();
  AttackTriggerC* a = c ? c->GetComponent<AttackTriggerC>() : nullptr;
  int count = (a ? a->AttackCount : 0) + 2;
  if (a) a->AttackCount = count;
  if (freeModeActive) {
    SetText(AttacksLeft, std::to_string(count));
  } else {
    Settings::SetInt(SaveKeys::kAttackCount, count);
    SetText(AttacksLeft, std::to_string(Settings::GetInt(SaveKeys::kAttackCount, 2)));
  }
  Show(watchVideoPnl, false);
  Show(AllControls, true);
  TagPlayer(true);
  Show(mapPnl, true);
}

void QuestManager::NowatchVideo() {
  Show(watchVideoPnl, false);
  Show(AllControls, true);
  TagPlayer(true);
  Show(mapPnl, true);
}

void QuestManager::DoNotRevive() {
  Show(RevivePnl, false);
  Show(freeModeActive ? YouDiedPanel : FailurePanel, true);
  isFailed = true;
  SetText(scoreOnFail, std::to_string(currentScore));
}

void QuestManager::OnWatchVideoFire() {
  AdsManager* ads = FindObjectOfType<AdsManager>();
  if (!ads) return;
  Ref<QuestManager> self(this);
  ads->ShowRewardAd([self] {
    if (QuestManager* q = self.get()) q->AddFirePower();
  });
}

void QuestManager::OnWatchVideoWeb() {
  AdsManager* ads = FindObjectOfType<AdsManager>();
  if (!ads) return;
  Ref<QuestManager> self(this);
  ads->ShowRewardAd([self] {
    if (QuestManager* q = self.get()) q->AddWebPower();
  });
}

void QuestManager::AddFirePower() { RegainPower("A2"); }
void QuestManager::AddWebPower() { RegainPower("A1"); }

void QuestManager::RegainPower(const char* abilityKey) {
  GameObject* c = ChosenCharacter();
  if (!c) return;
  for (auto* f : c->GetComponents<Venmor::PlayerFireAbility>())
    if (f->abilityKey == abilityKey) {
      f->RegainPowers();
      return;
    }
}

void QuestManager::RateUsNow() { Application::OpenURL(gameStoreUrl); }

void QuestManager::HoldLevelTimers(bool hold) {
  if (currentQuest < 0 || currentQuest >= QuestCount()) return;
  if (GameObject* content = Quests[size_t(currentQuest)].Quest.get())
    for (Timer* t : content->GetComponentsInChildren<Timer>(true)) t->SetEnabled(!hold);
}

ENGINE_DESCRIBE_STRUCT(QuestInfo) {
  d.Field("Quest", &QuestInfo::Quest);
  d.Field("QuestObjective", &QuestInfo::QuestObjective);
  d.Field("EnemyKillInLevel", &QuestInfo::EnemyKillInLevel);
  d.Field("EatsInLevel", &QuestInfo::EatsInLevel);
  d.Field("DropCountInLevel", &QuestInfo::DropCountInLevel);
  d.Field("FindsInLevel", &QuestInfo::FindsInLevel);
  d.Field("CheckPointsInLevel", &QuestInfo::CheckPointsInLevel);
}

ENGINE_DESCRIBE_STRUCT(PlayerInfo) {
  d.Field("Player", &PlayerInfo::Player);
  d.Field("PlayerSkin", &PlayerInfo::PlayerSkin);
  d.Field("PlayerTexture", &PlayerInfo::PlayerTexture);
}

ENGINE_DESCRIBE(QuestManager, QuestFace) {
  using C = QuestManager;
  d.Field("istesting", &C::istesting);
  d.Field("testquest", &C::testquest);
  d.Field("testplayer", &C::testplayer);
  d.Field("Quests", &C::Quests);
  d.Field("Players", &C::Players);
  d.Field("Home", &C::Home);
  d.Field("MainCanvas", &C::MainCanvas);
  d.Field("IAPCanvas", &C::IAPCanvas);
  d.Field("AllControls", &C::AllControls);
  d.Field("DblRwrd", &C::DblRwrd);
  d.Field("watchVideoPnl", &C::watchVideoPnl);
  d.Field("WinParticles", &C::WinParticles);
  d.Field("ActivePlayer", &C::ActivePlayer);
  d.Field("freeMode", &C::freeMode);
  d.Field("SuccessPanel", &C::SuccessPanel);
  d.Field("QuestEndPanel", &C::QuestEndPanel);
  d.Field("YouDiedPanel", &C::YouDiedPanel);
  d.Field("RevivePnl", &C::RevivePnl);
  d.Field("pausePanel", &C::pausePanel);
  d.Field("FailurePanel", &C::FailurePanel);
  d.Field("Joystick", &C::Joystick);
  d.Field("mapPnl", &C::mapPnl);
  d.Field("tutorialPnl", &C::tutorialPnl);
  d.Field("GP", &C::GP);
  d.Field("status", &C::status);
  d.Field("QuestDiscription", &C::QuestDiscription);
  d.Field("QuestName", &C::QuestName);
  d.Field("score", &C::score);
  d.Field("scoreOnFail", &C::scoreOnFail);
  d.Field("GameEndScore", &C::GameEndScore);
  d.Field("CurrentScore", &C::CurrentScore);
  d.Field("AttacksLeft", &C::AttacksLeft);
  d.Field("pauseBtn", &C::pauseBtn);
  d.Field("ReviveWithCash", &C::ReviveWithCash);
  d.Field("currentQuest", &C::currentQuest);
  d.Field("enemyDead", &C::enemyDead);
  d.Field("isCompleted", &C::isCompleted);
  d.Field("isFailed", &C::isFailed);
  d.Field("currentPlayer", &C::currentPlayer);
  d.Field("currentScore", &C::currentScore);
  d.Field("TotalScore", &C::TotalScore);
  d.Field("sec", &C::sec);
  d.Field("sky", &C::sky);
  d.Field("skybox", &C::skybox);
  d.Field("textureValue", &C::textureValue);
  d.Field("IconCanvas", &C::IconCanvas);
  d.Field("mapScript", &C::mapScript);
  d.Field("tutorialPnlInLevel", &C::tutorialPnlInLevel);
  d.Field("time", &C::time);
  d.Field("timerIsRunning", &C::timerIsRunning);
  d.Field("timeText", &C::timeText);
  d.Field("uiCam", &C::uiCam);
  d.Field("confitte", &C::confitte);
  d.Field("btnWatchVideoFirePower", &C::btnWatchVideoFirePower);
  d.Field("btnWatchVideoWebPower", &C::btnWatchVideoWebPower);
  d.Field("value", &C::value);
  d.Field("gameStoreUrl", &C::gameStoreUrl);
  d.Op("CheckQuestProgress", &C::CheckQuestProgress);
  d.Op("QuestCompleted", &C::QuestCompleted);
  d.Op("NextQuest", &C::NextQuest);
  d.Op("QuestFail", &C::QuestFail);
  d.Op("saveData", &C::saveData);
  d.Op("SetData", &C::SetData);
  d.Op("TagPlayer", &C::TagPlayer);
  d.Op("SkyBoxChanger", &C::SkyBoxChanger);
  d.Op("FirebaseEvent", &C::FirebaseEvent);
  d.Op("Pause", &C::Pause);
  d.Op("Resume", &C::Resume);
  d.Op("RetryQuest", &C::RetryQuest);
  d.Op("GotoHome", &C::GotoHome);
  d.Op("GoToShop", &C::GoToShop);
  d.Op("WatchVideoForReviveAndReward", &C::WatchVideoForReviveAndReward);
  d.Op("ifVideoWatched", &C::ifVideoWatched);
  d.Op("RevivePlayer", &C::RevivePlayer);
  d.Op("DoubleReward", &C::DoubleReward);
  d.Op("GetAttacks", &C::GetAttacks);
  d.Op("NowatchVideo", &C::NowatchVideo);
  d.Op("DoNotRevive", &C::DoNotRevive);
  d.Op("OnWatchVideoFire", &C::OnWatchVideoFire);
  d.Op("OnWatchVideoWeb", &C::OnWatchVideoWeb);
  d.Op("RateUsNow", &C::RateUsNow);
}
