#pragma once
// The smallest boss scene the boss rules need, built in code: a start scene and "Boss Mode" in the
// scene list; level templates holding their start point, N enemies (a creature AI and an enemy
// controller each) and, when asked, a level timer; three characters, each with its fire ability,
// status and player damage; the panels, texts and the music the controller drives. The ad and
// analytics services are made before the scene and kept across its loads, as the start scene
// keeps them, so the level-start event already reaches the analytics layer.

#include <string>
#include <vector>

#include "boss/boss_game_manager.h"
#include "platform/analytics/analytics.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/creature/creature_ai.h"
#include "platform/physics/physics.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui.h"
#include "player/fire_ability.h"
#include "world/status_c.h"
#include "services/ads_manager.h"
#include "services/analytics_manager.h"
#include "state/global_values.h"
#include "state/save_keys.h"
#include "support/services_fixture.h"
#include "world/timer.h"

struct BossOptions {
  int levels = 3;
  int enemies = 3;    // in every level
  float timer = 0.f;  // each level's timer; 0 for none
  bool adService = true;
  std::vector<Venmor::LevelType> types;  // the levels' labels; None when left out
};

class BossTest : public testing_support::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    engine::Save::OpenInMemory();
    engine::SceneManager::SetSceneList({"Start", "Boss Mode"});
    engine::SceneManager::RegisterBuilder("Start", [] { engine::GameObject::Create("StartScreen"); });
    // Persistent, as the start scene's: ready before the boss scene starts.
    analytics = engine::GameObject::Create("Analytics")->AddComponent<AnalyticsManager>();
    engine::Object::DontDestroyOnLoad(analytics);
    RunFor(0.2f);
  }
  void TearDown() override {
    ServicesTest::TearDown();
    engine::Save::OpenInMemory();
  }

  static engine::GameObject* Obj(const std::string& name, engine::Transform* parent = nullptr, bool active = true) {
    engine::GameObject* g = engine::GameObject::Create(name, parent);
    g->SetActive(active);
    return g;
  }

  // Level i: its start point 5 units back, turned a quarter, and its enemies in a row ahead.
  engine::GameObject* LevelTemplate(int i, const BossOptions& o) {
    using namespace engine;
    GameObject* root = Engine::CreateTemplateRoot("Level" + std::to_string(i));
    auto* data = root->AddComponent<Venmor::LevelData>();
    GameObject* start = Obj("PlayerStart", root->transform());
    start->transform()->SetLocalPosition({0, 1, -5});
    start->transform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    data->playerPos = start->transform();
    for (int e = 0; e < o.enemies; ++e) {
      GameObject* enemy = Obj("Enemy" + std::to_string(e), root->transform());
      enemy->SetTag("Enemy");
      enemy->transform()->SetLocalPosition({float(e) * 3.f - 3.f, 1, 30});  // out of sight of the player
      enemy->AddComponent<CharacterController>()->height = 1.f;
      auto* ai = enemy->AddComponent<CreatureAI>();
      ai->maxHealth = ai->health = 30;
      ai->noticeRange = 5;
      enemy->AddComponent<Venmor::EnemyController>()->timeToDestroy = 4;
      data->enemies.push_back(enemy);
    }
    if (o.timer > 0) {
      GameObject* timer = Obj("LevelTimer", root->transform());
      auto* t = timer->AddComponent<Timer>();
      t->timeValue = o.timer;
      t->countdownTimer = Obj("TimeText", timer->transform())->AddComponent<Text>();
      t->pnlLevelFail = Obj("TimeUp", timer->transform(), false);
    }
    return root;
  }

  // Builds the scene's templates once and registers the scene, then loads it and runs its first frame.
  void Build(const BossOptions& o = {}) {
    using namespace engine;
    std::vector<BossLevelDataCopy> levels;
    for (int i = 0; i < o.levels; ++i) {
      Venmor::BossLevelData d;
      d.level = LevelTemplate(i, o);
      d.instruction = "instruction " + std::to_string(i);
      d.reward = 100 * (i + 1);
      if (i < int(o.types.size())) d.levelType = o.types[size_t(i)];
      levels.push_back(d);
    }
    GameObject* fireball = Engine::CreateTemplateRoot("FireBall");
    fireball->AddComponent<Rigidbody>()->useGravity = false;
    Ref<GameObject> shot = fireball;
    bool ads = o.adService;
    SceneManager::RegisterBuilder("Boss Mode", [levels, shot, ads] {
      ConstructionScope scope;
      GameObject* ground = Obj("Ground");
      ground->AddComponent<BoxCollider>()->size = {200, 1, 200};
      ground->transform()->SetPosition({0, -0.5f, 0});
      if (ads) {
        auto* a = Obj("Ads")->AddComponent<AdsManager>();
        a->adUnits = Units();
      }
      GameObject* gm = Obj("GameManager");
      auto* boss = gm->AddComponent<Venmor::BossGameManager>();
      boss->bossLevel = levels;
      GameObject* hud = Obj("HUD");
      GameObject* controls = Obj("Controls", hud->transform());
      GameObject* fireButton = Obj("FireButton", controls->transform());
      fireButton->AddComponent<Image>();
      auto* button = fireButton->AddComponent<Button>();
      auto* count = Obj("Count", fireButton->transform())->AddComponent<Text>();
      for (const char* name : {"Spider", "Tarantula", "Widow"}) {
        GameObject* c = Obj(name, nullptr, false);
        c->SetTag("Player");
        c->transform()->SetPosition({0, 1, 0});
        c->AddComponent<CharacterController>();
        c->AddComponent<StatusC>();
        c->AddComponent<PlayerDamage>();
        auto* fire = c->AddComponent<Venmor::PlayerFireAbility>();
        fire->abilityKey = "A2";
        fire->fireballPrefab = shot;
        fire->btnAbility = button;
        fire->txtCount = count;
        boss->players.push_back(c);
      }
      GameObject* panels = Obj("Panels");
      boss->pnlFireAbility = Obj("FireAbilityPanel", panels->transform(), false);
      boss->pnlInstruction = Obj("InstructionPanel", panels->transform(), false);
      boss->txtInstruction = Obj("Instruction", boss->pnlInstruction->transform())->AddComponent<Text>();
      GameObject* complete = Obj("CompletePanel", panels->transform(), false);
      GameObject* fail = Obj("FailPanel", panels->transform(), false);
      GameObject* pause = Obj("PausePanel", panels->transform(), false);
      boss->txtReward = Obj("Reward", complete->transform())->AddComponent<Text>();
      boss->canvasControls = controls;
      boss->camUi = Obj("CelebrationCamera", nullptr, false);
      boss->canvasConfitte = Obj("Confetti", nullptr, false);
      boss->gameMusic = Obj("Music")->AddComponent<AudioSource>();
      boss->gameMusic->clip = "music/boss";
      boss->gameMusic->loop = true;
      auto show = [](GameObject* panel, bool v) {
        PersistentCall c;
        c.target = panel;
        c.type = "GameObject";
        c.op = "SetActive";
        c.arg = v;
        return c;
      };
      boss->levelComplete.calls = {show(complete, true)};
      boss->levelFail.calls = {show(fail, true)};
      boss->levelPause.calls = {show(pause, true)};
      boss->levelResume.calls = {show(pause, false)};
    });
    ASSERT_TRUE(SceneManager::LoadNow("Boss Mode"));
    Step();
  }

  static Venmor::BossGameManager* Boss() { return Venmor::BossGameManager::Instance.get(); }
  static engine::GameObject* Find(const std::string& path) { return engine::UI::FindByPath(path); }
  static bool Shown(const std::string& path) {
    engine::GameObject* g = Find(path);
    return g && g->activeInHierarchy();
  }
  static Venmor::PlayerFireAbility* Ability(const std::string& who = "Spider") {
    return Find(who)->GetComponent<Venmor::PlayerFireAbility>();
  }
  static engine::Button* FireButton() { return Find("HUD/Controls/FireButton")->GetComponent<engine::Button>(); }
  static std::vector<engine::CreatureAI*> Enemies() {
    std::vector<engine::CreatureAI*> out;
    if (engine::GameObject* level = Boss()->currentBossLevel.get())
      for (auto* c : level->GetComponentsInChildren<engine::CreatureAI>(true)) out.push_back(c);
    return out;
  }
  static void Kill(engine::CreatureAI* c) { c->Damage(1000, engine::TargetKind::Player, nullptr, 0.f, false); }
  static int Coins() { return engine::Currency::Balance(SaveKeys::kCoins); }
  static std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (const auto& e : engine::Analytics::Events()) out.push_back(e.name);
    return out;
  }
  // The player watches the offered video to its end.
  static void WatchVideo() {
    ASSERT_TRUE(RunUntil([] { return AdsManager::Ins()->IsRewardAdLoaded(); }));
    Boss()->IncreaseFireAbility();
    WatchToTheEnd();
  }
  // Where a new scene (the reload of Next and Restart, Home's start scene) has been built.
  static std::string ActiveScene() { return engine::SceneManager::GetActiveScene().name(); }

  using BossLevelDataCopy = Venmor::BossLevelData;
  AnalyticsManager* analytics = nullptr;
};
