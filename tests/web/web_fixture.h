#pragma once
// The smallest web gallery the web rules need, built in code: "WebThrow" among "MainMenu" and
// "Loading" in the scene list; N levels, each an object holding a fly spawner; three characters,
// each with its thrower, animation controller and web sound; the web template under an inactive
// holder; a camera looking down +z from (0, 1, -10) over a ground; the texts, panels and sound the
// controller drives. Flies are made by the test where it wants them (they stay put: the fixture's
// fly template has no flight). The analytics service is made before the scene and kept across its
// loads, as the start scene keeps it, so the level-start event already reaches the layer.

#include <string>
#include <vector>

#include "platform/analytics/analytics.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
#include "platform/camera/camera.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/kit/bullet_status.h"
#include "platform/physics/physics.h"
#include "platform/render/model.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui.h"
#include "services/analytics_manager.h"
#include "state/save_keys.h"
#include "support/world.h"
#include "web/my_status_c.h"
#include "web/spawn_manager.h"
#include "web/web_net.h"
#include "web/web_throw.h"
#include "web/web_thrower_manager.h"

struct WebOptions {
  int levels = 10;
  std::vector<float> times;  // each level's time; 30 s when left out
  int maxCount = 0;          // every level's spawner
  float spawnAfter = 2.f;
};

class WebTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::Save::OpenInMemory();
    engine::SceneManager::SetSceneList({"MainMenu", "Loading", "WebThrow"});
    engine::SceneManager::RegisterBuilder("MainMenu", [] { engine::GameObject::Create("Menu"); });
    engine::SceneManager::RegisterBuilder("Loading", [] { engine::GameObject::Create("LoadingScreen"); });
    analytics = engine::GameObject::Create("Analytics")->AddComponent<AnalyticsManager>();
    engine::Object::DontDestroyOnLoad(analytics);
    RunFor(0.2f);
  }
  void TearDown() override {
    engine::Input::Reset();
    WorldTest::TearDown();
    engine::Save::OpenInMemory();
  }

  static engine::GameObject* Obj(const std::string& name, engine::Transform* parent = nullptr, bool active = true) {
    engine::GameObject* g = engine::GameObject::Create(name, parent);
    g->SetActive(active);
    return g;
  }

  // Registers the scene (templates made once), loads it and runs its first frame.
  void Build(const WebOptions& o = {}) {
    using namespace engine;
    GameObject* webbed = Engine::CreateTemplateRoot("FlyWebbed");
    webbed->AddComponent<MeshModel>();
    GameObject* fly = Engine::CreateTemplateRoot("Fly");
    fly->SetTag("WebEnemy");
    fly->AddComponent<SphereCollider>()->radius = 0.5f;
    auto* status = fly->AddComponent<MyStatusC>();
    status->WebbedUp = webbed;
    status->MainBody = fly;
    flyTemplate = fly;
    Ref<GameObject> flyRef = fly;
    SceneManager::RegisterBuilder("WebThrow", [o, flyRef] {
      ConstructionScope scope;
      GameObject* ground = Obj("Ground");
      ground->AddComponent<BoxCollider>()->size = {200, 1, 200};
      ground->transform()->SetPosition({0, -0.5f, 0});
      GameObject* cam = Obj("Main Camera");
      cam->SetTag("MainCamera");
      cam->transform()->SetPosition({0, 1, -10});
      cam->AddComponent<Camera>();

      GameObject* holder = Obj("Templates", nullptr, false);
      GameObject* web = Obj("Web", holder->transform(), false);
      web->SetTag("SpiderWeb");
      web->AddComponent<SphereCollider>()->isTrigger = true;
      web->GetComponent<SphereCollider>()->radius = 0.3f;
      auto* body = web->AddComponent<Rigidbody>();
      body->useGravity = false;
      body->isKinematic = true;
      auto* shot = web->AddComponent<BulletStatusC>();
      shot->speed = 40.f;
      shot->duration = 2.f;
      shot->webMode = true;
      auto* net = web->AddComponent<WebNet>();
      net->seekRadius = 0.f;  // straight where it was aimed
      net->openRadius = 0.3f;

      GameObject* gm = Obj("GameManager");
      auto* m = gm->AddComponent<WebThrowerManager>();
      GameObject* start = Obj("StartPoint");
      start->transform()->SetPosition({0, 0.5f, -3});
      start->transform()->SetRotation(Quaternion::Euler(0, 10, 0));
      m->StartPos = start;
      GameObject* characters = Obj("Characters");
      for (const char* name : {"Spider", "Tarantula", "Widow"}) {
        GameObject* c = Obj(name, characters->transform(), false);
        auto* anim = c->AddComponent<Animator>();
        anim->states = {AnimatorState{}, AnimatorState{}};
        anim->states[0].name = "idle";
        anim->states[0].loop = true;
        anim->states[1].name = "attack_2";
        anim->states[1].length = 0.5f;
        auto* sound = c->AddComponent<AudioSource>();
        sound->clip = "sfx/web_throw";
        sound->playOnAwake = false;
        auto* thrower = c->AddComponent<WebThrow>();
        thrower->projectiles = web;
        thrower->Websound = sound;
        GameObject* spawn = Obj("WebSpawn", c->transform());
        spawn->transform()->SetLocalPosition({0, 0.5f, 1});
        thrower->spawnPosition = spawn->transform();
        auto* model = c->AddComponent<MeshModel>();
        model->skins = {{Color::white()}, {Color::black()}, {Color::red()}};
        PlayerInfo info;
        info.Player = c;
        info.PlayerSkin = model;
        info.PlayerTexture = {2, 0, 1};
        m->Players.push_back(info);
      }
      GameObject* env = Obj("Environment");
      auto* look = env->AddComponent<MeshModel>();
      look->skins = {{Color::white()}, {Color::black()}, {Color::red()}, {Color::green()}};
      m->EnvironmentMat = look;
      m->Env_Tex = {0, 1, 2, 3};
      GameObject* levels = Obj("Levels");
      for (int i = 0; i < o.levels; ++i) {
        GameObject* level = Obj("Level" + std::to_string(i), levels->transform());
        GameObject* nest = Obj("FlySpawner", level->transform());
        nest->transform()->SetPosition({float(i), 1, 12});
        auto* spawner = nest->AddComponent<SpawnManager>();
        spawner->Enemies = {flyRef};
        spawner->MaxCount = o.maxCount;
        spawner->SpawnAfterTime = o.spawnAfter;
        Level l;
        l.LevelObj = level;
        l.LevelTime = i < int(o.times.size()) ? o.times[size_t(i)] : 30.f;
        m->Levels.push_back(l);
      }
      GameObject* hud = Obj("HUD");
      m->timeText = Obj("TimeText", hud->transform())->AddComponent<Text>();
      m->ScoreCounter = Obj("ScoreCounter", hud->transform())->AddComponent<Text>();
      GameObject* panels = Obj("Panels");
      m->completepanel = Obj("CompletePanel", panels->transform(), false);
      m->pausepanel = Obj("PausePanel", panels->transform(), false);
      m->failpanel = Obj("FailPanel", panels->transform(), false);
      m->ScoreCounterComplete = Obj("Score", m->completepanel->transform())->AddComponent<Text>();
      auto* done = Obj("CompleteSound")->AddComponent<AudioSource>();
      done->clip = "sfx/level_complete";
      done->playOnAwake = false;
      m->completeSound = done;
    });
    ASSERT_TRUE(SceneManager::LoadNow("WebThrow"));
    Step();
  }

  static WebThrowerManager* Web() { return WebThrowerManager::ins.get(); }
  static WebThrow* Thrower() { return WebThrow::ins.get(); }
  static engine::GameObject* Find(const std::string& path) { return engine::UI::FindByPath(path); }
  static bool Shown(const std::string& path) {
    engine::GameObject* g = Find(path);
    return g && g->activeInHierarchy();
  }
  static int Coins() { return engine::Currency::Balance(SaveKeys::kCoins); }
  static std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (const auto& e : engine::Analytics::Events()) out.push_back(e.name);
    return out;
  }
  static int Count(const std::string& event) {
    int n = 0;
    for (const auto& e : engine::Analytics::Events()) n += e.name == event;
    return n;
  }
  static std::string ActiveScene() { return engine::SceneManager::GetActiveScene().name(); }

  // A fly placed by hand at `at`, as the spawner would make it.
  engine::GameObject* PlaceFly(const engine::Vector3& at) {
    return engine::Instantiate(flyTemplate.get(), at, engine::Quaternion::identity());
  }
  static std::vector<engine::GameObject*> Webs() {
    std::vector<engine::GameObject*> out;
    for (engine::GameObject* g : engine::Engine::AllObjects())
      if (g->name == "Web(Clone)") out.push_back(g);
    return out;
  }
  static std::vector<engine::GameObject*> Named(const std::string& name) {
    std::vector<engine::GameObject*> out;
    for (engine::GameObject* g : engine::Engine::AllObjects())
      if (g->name == name && !g->destroyPending()) out.push_back(g);
    return out;
  }
  // Where the fixture's camera sees `world`, in screen pixels.
  static engine::Vector2 ScreenOf(const engine::Vector3& world) {
    engine::Vector3 s = engine::Camera::main()->WorldToScreenPoint(world);
    return {s.x, s.y};
  }
  // Pointer button 0 down at `at` for one frame, then up for one.
  static void Tap(engine::Vector2 at) {
    engine::Input::SetPointer(at);
    engine::Input::SetMouseButton(0, true);
    Step();
    engine::Input::SetMouseButton(0, false);
    Step();
  }
  static int Plays(const std::string& clip) {
    int n = 0;
    for (const auto& e : engine::Audio::Events()) n += e.kind == engine::SoundEvent::Kind::Started && e.clip == clip;
    return n;
  }

  AnalyticsManager* analytics = nullptr;
  engine::Ref<engine::GameObject> flyTemplate;
};
