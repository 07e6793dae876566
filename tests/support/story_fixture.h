#pragma once
// The smallest story scene the quest rules need, built in code: a quest controller with N quest
// records, one character with its status, eating and attack components and a trigger volume, the
// texts, panels and buttons the controller writes, on flat ground.

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "player/attack_trigger_c.h"
#include "world/status_c.h"
#include "platform/save/save_store.h"
#include "state/save_keys.h"
#include "story/game_play.h"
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
};

class StoryTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::Save::OpenInMemory();
  }
  void TearDown() override {
    WorldTest::TearDown();
    engine::Save::OpenInMemory();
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
    QuestManager::freeModeActive = o.freeMode;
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
      gp = player->AddComponent<GamePlay>();
      attack = player->AddComponent<AttackTriggerC>();
      mouth = Obj("Mouth", true, player->transform());
      carry = Obj("Carry", true, player->transform());
      gp->FoodInMouth = mouth;
      gp->Picked = carry;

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
    }
    Step(1);
  }

  // A character of another kind, touching the spider's trigger volume.
  static engine::GameObject* Visitor(const std::string& name, const std::string& tag, engine::Vector3 at = {0, 1, 0.8f}) {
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

  engine::GameObject* player = nullptr;
  engine::GameObject* mouth = nullptr;
  engine::GameObject* carry = nullptr;
  engine::GameObject* qmObject = nullptr;
  StatusC* status = nullptr;
  GamePlay* gp = nullptr;
  AttackTriggerC* attack = nullptr;
  QuestManager* qm = nullptr;
};
