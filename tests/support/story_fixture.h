#pragma once
// The smallest story scene the quest rules need, built in code: a quest controller with N quest
// records, one character with its status, eating and attack components, an animation controller
// and a trigger volume, the texts, panels and buttons the controller writes, on flat ground.
// With `services`, the ad service (a fast, fully filling house network) and the analytics service
// are there and ready; with `abilities`, the character carries the web ("A1") and fire ("A2")
// powers.

#include <functional>
#include <string>
#include <vector>

#include "platform/ads/ad_network.h"
#include "platform/analytics/analytics.h"
#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "player/attack_trigger_c.h"
#include "player/fire_ability.h"
#include "services/ads_manager.h"
#include "services/analytics_manager.h"
#include "world/status_c.h"
#include "platform/save/save_store.h"
#include "state/save_keys.h"
#include "story/game_play.h"
#include "story/in_game_shop.h"
#include "story/quest_manager.h"
#include "support/world.h"
#include "platform/ui/graphics.h"

struct StoryOptions {
  int quests = 30;
  int savedQuest = 3;
  int tutorial = 1;
  bool freeMode = false;
  int health = 200;
  int maxHealth = 200;
  QuestInfo goals{};  // goals of every quest record (its Quest object is made here)
  bool services = false;
  bool abilities = false;
  int savedAttacks = -1;                 // "AttackCount" to save first; -1 leaves it absent
  std::vector<std::string> adOverrides;  // as for --ads
  bool secondCharacter = false;          // a second character, "Tarantula", as Players[1]
  // More of the scene, made with the rest (fields in place before anything wakes).
  std::function<void()> more;
};

class StoryTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::Save::OpenInMemory();
  }
  void TearDown() override {
    engine::Input::Reset();
    WorldTest::TearDown();
    engine::Save::OpenInMemory();
    engine::Device::ResetOverrides();
  }

  // An original for Instantiate, as content templates are: never found, copies come out active.
  static engine::GameObject* Template(const std::string& name) { return engine::Engine::CreateTemplateRoot(name); }
  static engine::GameObject* Obj(const std::string& name, bool active = true, engine::Transform* parent = nullptr) {
    engine::GameObject* g = engine::GameObject::Create(name, parent);
    g->SetActive(active);
    return g;
  }
  template <class T>
  static T* With(const std::string& name, bool active = true, engine::Transform* parent = nullptr) {
    return Obj(name, active, parent)->AddComponent<T>();
  }

  // Builds the scene and runs its first frame (Awake, Start).
  void Build(const StoryOptions& o) {
    using namespace engine;
    Settings::SetInt(SaveKeys::kCurrentQuest, o.savedQuest);
    Settings::SetInt(SaveKeys::kTutorial, o.tutorial);
    if (o.savedAttacks >= 0) Settings::SetInt(SaveKeys::kAttackCount, o.savedAttacks);
    QuestManager::freeModeActive = o.freeMode;
    if (o.services) StartServices(o.adOverrides);
    BuildObjects(o);
    Step(1);
  }

  // The ad and analytics services, kept across loads as the start scene makes them, once the ad
  // network has loaded its first interstitial and rewarded ads. Its ads load in 0.2 s, may be
  // closed after 0.5 s and play for 2 s (3 s a rewarded one).
  static void StartServices(const std::vector<std::string>& adOverrides = {}) {
    using namespace engine;
    Device::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    Device::SetSystemMemoryOverride(4096);
    AdNetworkConfig c;
    c.initLatency = 0.1f;
    for (auto* f : {&c.banner, &c.interstitial, &c.rewarded}) {
      f->loadLatency = 0.2f;
      f->closeAfter = 0.5f;
      f->duration = 2.f;
    }
    c.rewarded.duration = 3.f;
    std::string error;
    for (const auto& word : adOverrides) EXPECT_TRUE(c.ApplyOverride(word, error)) << error;
    AdNetwork::Configure(c);
    {
      ConstructionScope scope;
      auto* ads = GameObject::Create("AdsManager")->AddComponent<AdsManager>();
      ads->adUnits.intId = "int-unit";
      ads->adUnits.rewardId = "reward-unit";
      ads->adUnits.intReloadTime = 1;
      ads->adUnits.rewardReloadTime = 1;
      ads->isPersisitent = true;
      GameObject::Create("AnalyticsManager")->AddComponent<AnalyticsManager>()->isPersisitent = true;
    }
    for (int i = 0; i < 120 && !(AdsManager::Ins()->IsIntAdLoaded() && AdsManager::Ins()->IsRewardAdLoaded()); ++i)
      Step(1);
    EXPECT_TRUE(AdsManager::Ins()->IsIntAdLoaded() && AdsManager::Ins()->IsRewardAdLoaded());
    EXPECT_TRUE(AnalyticsManager::Ins()->isInitialized);
  }

  // The scene's objects, fields in place before they wake, as a scene file gives them.
  void BuildObjects(const StoryOptions& o) {
    using namespace engine;
    {
      ConstructionScope scope;
      GameObject* ground = Obj("Ground");
      ground->AddComponent<BoxCollider>()->size = {200, 1, 200};
      ground->transform()->SetPosition({0, -0.5f, 0});

      player = Obj("Spider");
      player->SetTag("Player");
      player->transform()->SetPosition({0, 1, 0});
      auto* cc = player->AddComponent<CharacterController>();
      cc->height = 1.f;
      cc->radius = 0.4f;
      auto* volume = player->AddComponent<SphereCollider>();
      volume->isTrigger = true;
      volume->radius = 1.2f;
      status = player->AddComponent<StatusC>();
      status->maxHealth = o.maxHealth;
      status->health = o.health;
      status->maxMana = 100;
      status->mana = 10;
      animator = player->AddComponent<Animator>();
      for (const char* b : {"isRunning", "hurt", "isEating", "jump"})
        animator->parameters.push_back({b, AnimatorControllerParameterType::Bool});
      gp = player->AddComponent<GamePlay>();
      attack = player->AddComponent<AttackTriggerC>();
      mouth = Obj("Mouth", true, player->transform());
      carry = Obj("Carry", true, player->transform());
      gp->FoodInMouth = mouth;
      gp->Picked = carry;
      if (o.abilities) {
        for (const char* key : {"A1", "A2"}) {
          auto* power = player->AddComponent<Venmor::PlayerFireAbility>();
          power->abilityKey = key;
          power->btnAbility = With<Button>(std::string("Power") + key);
          power->txtCount = With<Text>(std::string("Count") + key);
        }
      }

      qmObject = Obj("GameManager");
      qm = qmObject->AddComponent<QuestManager>();
      for (int i = 0; i < o.quests; ++i) {
        QuestInfo q = o.goals;
        q.Quest = Obj("Quest" + std::to_string(i), false);
        q.Quest->transform()->SetPosition({0, 1, 0});  // every quest starts where the spider stands
        q.QuestObjective = "objective " + std::to_string(i);
        qm->Quests.push_back(q);
      }
      qm->Players.push_back(PlayerInfo{player, nullptr, {}});
      if (o.secondCharacter) {
        second = Obj("Tarantula");
        second->SetTag("Player");
        second->transform()->SetPosition({5, 1, 5});
        second->AddComponent<StatusC>();
        qm->Players.push_back(PlayerInfo{second, nullptr, {}});
      }
      auto text = [](const std::string& n) { return With<Text>(n); };
      qm->QuestName = text("QuestName");
      qm->QuestDiscription = text("QuestDiscription");
      qm->CurrentScore = text("CurrentScore");
      qm->score = text("Score");
      qm->GameEndScore = text("GameEndScore");
      qm->AttacksLeft = text("AttacksLeft");
      GameObject* timer = Obj("TimerPanel");
      qm->timeText = With<Text>("TimeText", true, timer->transform());
      qm->SuccessPanel = Obj("SuccessPanel", false);
      qm->FailurePanel = Obj("FailurePanel", false);
      // As the scene nests them: the revive offer over the failure panel, Free mode's death
      // panel in it.
      qm->RevivePnl = Obj("RevivePanel", true, qm->FailurePanel->transform());
      qm->YouDiedPanel = Obj("YouDiedPanel", false, qm->FailurePanel->transform());
      qm->scoreOnFail = With<Text>("ScoreOnFail", true, qm->FailurePanel->transform());
      qm->pausePanel = Obj("PausePanel", false);
      qm->DblRwrd = Obj("DoubleReward", false, qm->SuccessPanel->transform());
      qm->MainCanvas = Obj("HUD");
      GameObject* shopPanel = Obj("Shop", false);
      shop = shopPanel->AddComponent<InGameShop>();
      shop->scoretxt = With<Text>("Balance", true, shopPanel->transform());
      qm->IAPCanvas = shopPanel;
      qm->btnWatchVideoFirePower = Obj("FirePowerButton");
      qm->btnWatchVideoWebPower = Obj("WebPowerButton");
      qm->gameStoreUrl = "https://store.example/silkfang";
      qm->IconCanvas = Obj("IconCanvas");
      qm->QuestEndPanel = Obj("QuestEndPanel", false);
      qm->tutorialPnl = Obj("TutorialPanel", false);
      qm->tutorialPnlInLevel = Obj("TutorialInLevel", false);
      qm->mapPnl = Obj("MapPanel", false);
      qm->Home = Obj("HomeMarker", false);
      qm->watchVideoPnl = Obj("WatchVideo", false);
      qm->AllControls = Obj("Controls");
      qm->pauseBtn = With<Button>("PauseButton");
      qm->ReviveWithCash = With<Button>("ReviveWithCash");
      qm->freeMode = Obj("FreeContent", false);
      if (o.more) o.more();
    }
  }

  // A character of another kind, touching the spider's trigger volume.
  static engine::GameObject* Visitor(const std::string& name, const std::string& tag,
                                     engine::Vector3 at = {0, 1, 0.8f}) {
    using namespace engine;
    GameObject* g = Obj(name);
    g->SetTag(tag);
    g->transform()->SetPosition(at);
    auto* cc = g->AddComponent<CharacterController>();
    cc->radius = 0.2f;
    cc->height = 0.4f;
    return g;
  }
  // A still place (home, a checkpoint) the spider stands in.
  static engine::GameObject* Place(const std::string& name, const std::string& tag, engine::Vector3 at = {0, 1, 0}) {
    using namespace engine;
    GameObject* g = Obj(name);
    g->SetTag(tag);
    g->transform()->SetPosition(at);
    auto* box = g->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {2, 2, 2};
    return g;
  }
  static void Hold(engine::KeyCode k, bool down = true) { engine::Input::SetKey(k, down); }
  static int Coins() { return engine::Currency::Balance(SaveKeys::kCoins); }
  static int Count(const std::string& event) {
    int n = 0;
    for (const auto& e : engine::Analytics::Events()) n += e.name == event;
    return n;
  }
  // The spider killed as a creature's bite kills it.
  void Kill() { status->OnDamage(status->health + 100, 0); }

  engine::GameObject* player = nullptr;
  engine::GameObject* second = nullptr;
  engine::GameObject* mouth = nullptr;
  engine::GameObject* carry = nullptr;
  engine::GameObject* qmObject = nullptr;
  StatusC* status = nullptr;
  GamePlay* gp = nullptr;
  AttackTriggerC* attack = nullptr;
  QuestManager* qm = nullptr;
  engine::Animator* animator = nullptr;
  InGameShop* shop = nullptr;
};
