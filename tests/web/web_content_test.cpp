// The shipped gallery as its content sets it: ten levels that grow harder, flies that can be caught,
// three characters in all their skins that throw real webs, the clearing's looks, and panel buttons
// that pass the controller's words.

#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
#include "platform/content/content.h"
#include "platform/core/engine.h"
#include "platform/kit/bullet_status.h"
#include "platform/physics/collider.h"
#include "platform/render/model.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "support/world.h"
#include "web/fly_flight.h"
#include "web/my_status_c.h"
#include "web/spawn_manager.h"
#include "web/web_net.h"
#include "web/web_throw.h"
#include "web/web_thrower_manager.h"

using namespace engine;

namespace {

// Checks the shipped "WebThrow" scene as data: the fixture loads it through the content source,
// and the tests inspect the result without running frames of their own. SetUp leaves the scene's
// controller in `web`, and each test walks outward from its lists and references to the levels,
// characters, panels and templates. PaceOf reduces a spawner's templates to averages, so that
// neighbouring levels can be compared. Fatal assertions come before the dereferences that depend
// on them, so a missing piece ends the test instead of crashing it.
class WebContentTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Save::OpenInMemory();
    std::string error;
    ASSERT_TRUE(Content::Open(std::string(SILKFANG_SOURCE_DIR) + "/content", error)) << error;
    auto build = Content::source()->Prepare("WebThrow", error);
    ASSERT_TRUE(build) << error;
    // A builder registered in code outranks the content, and another test may have left its own
    // under this name; without this line the tests could inspect that scene instead.
    SceneManager::RegisterBuilder("WebThrow", build);
    ASSERT_TRUE(SceneManager::LoadNow("WebThrow"));
    web = WebThrowerManager::ins.get();
    ASSERT_NE(web, nullptr);
  }
  // The world comes down while the test's save is still open; only then is the in-memory save
  // opened again for whatever runs next.
  void TearDown() override {
    WorldTest::TearDown();
    Save::OpenInMemory();
  }

  // Points into the scene loaded by SetUp, which does not let a test body start with it null.
  // Loading a scene again would call for fetching it anew.
  WebThrowerManager* web = nullptr;
};

// Averages over one spawner's templates; a higher value in any field means a harder catch.
struct Pace {
  float speed = 0, dart = 0, restless = 0;
};

// The mean flight of a level's flies, as its spawner picks them.
Pace PaceOf(const SpawnManager& s) {
  Pace p;
  for (const auto& e : s.Enemies) {
    // Not checked for null here: the level test first asserts that every template exists and has a
    // FlyFlight.
    const FlyFlight* f = e->GetComponent<FlyFlight>();
    p.speed += f->speed;
    // Weighted by its chance, so a dart speed of 8 at chance 0.25 counts as 2, the same as 4 at
    // 0.5, and a fly that never darts adds nothing.
    p.dart += f->dartSpeed * f->dartChance;
    p.restless += 1.f - f->hoverChance;
  }
  // An empty list would divide zero by zero, so callers must rule it out first. A template listed
  // twice counts twice: speeds 2, 2 and 5 average 3.
  const float n = float(s.Enemies.size());
  return {p.speed / n, p.dart / n, p.restless / n};
}

TEST_F(WebContentTest, TenLevelsOfCatchableFliesGrowHarderFromTheFirstToTheLast) {
  ASSERT_EQ(web->Levels.size(), 10u);
  // Repeated pointers collapse in a set, so a size of ten at the end proves that no two levels
  // share an object.
  std::set<GameObject*> objects;
  std::vector<const SpawnManager*> spawners;
  for (size_t i = 0; i < web->Levels.size(); ++i) {
    SCOPED_TRACE("level " + std::to_string(i));
    const Level& l = web->Levels[i];
    ASSERT_TRUE(l.LevelObj);
    objects.insert(l.LevelObj.get());
    EXPECT_GE(l.LevelTime, 20.f);
    auto found = l.LevelObj->GetComponentsInChildren<SpawnManager>(true);
    ASSERT_EQ(found.size(), 1u);
    const SpawnManager* s = found[0];
    spawners.push_back(s);
    EXPECT_EQ(s->SpawnAfterTime, 2.f);
    ASSERT_FALSE(s->Enemies.empty());
    for (const auto& e : s->Enemies) {
      // The trace reads the name before the assertion below has run, hence its own guard for a
      // null entry.
      SCOPED_TRACE(e ? e->name : "a missing template");
      ASSERT_TRUE(e);
      EXPECT_TRUE(e->CompareTag("WebEnemy"));
      const Collider* c = e->GetComponent<Collider>();
      ASSERT_NE(c, nullptr);
      EXPECT_FALSE(c->isTrigger) << "the aiming ray must see it";
      const MyStatusC* status = e->GetComponent<MyStatusC>();
      ASSERT_NE(status, nullptr);
      EXPECT_TRUE(status->WebbedUp);
      EXPECT_EQ(status->MainBody.get(), e.get()) << "a catch removes the whole fly";
      ASSERT_NE(e->GetComponent<FlyFlight>(), nullptr);
    }
  }
  EXPECT_EQ(objects.size(), 10u);
  // Each level is held only against the one before it, and equal values pass; the strict checks
  // after the loop rule out ten identical levels.
  for (size_t i = 1; i < spawners.size(); ++i) {
    SCOPED_TRACE("level " + std::to_string(i));
    EXPECT_LE(web->Levels[i].LevelTime, web->Levels[i - 1].LevelTime) << "time limits only shorten";
    EXPECT_GE(spawners[i]->MaxCount, spawners[i - 1]->MaxCount) << "more flies alive at once";
    Pace now = PaceOf(*spawners[i]), before = PaceOf(*spawners[i - 1]);
    // The small slack absorbs rounding in the averages.
    EXPECT_GE(now.speed, before.speed - 1e-4f) << "faster";
    // Darting and restlessness are judged together, so one may drop if the other makes up for it:
    // dart 1.0 with restless 0.4 gives 1.2, as does 0.8 with 0.8.
    EXPECT_GE(now.dart + 0.5f * now.restless, before.dart + 0.5f * before.restless - 1e-4f) << "less predictable";
  }
  EXPECT_LT(web->Levels[9].LevelTime, web->Levels[0].LevelTime);
  EXPECT_GT(spawners[9]->MaxCount, spawners[0]->MaxCount);
  EXPECT_GT(PaceOf(*spawners[9]).speed, 1.5f * PaceOf(*spawners[0]).speed);
  EXPECT_GT(PaceOf(*spawners[9]).dart, 5.f * PaceOf(*spawners[0]).dart);
}

TEST_F(WebContentTest, TheThreeCharactersWearEverySkinAndThrowWebsThatCatch) {
  ASSERT_EQ(web->Players.size(), 3u);
  std::set<GameObject*> characters;
  for (const PlayerInfo& p : web->Players) {
    ASSERT_TRUE(p.Player);
    SCOPED_TRACE(p.Player->name);
    characters.insert(p.Player.get());
    ASSERT_TRUE(p.PlayerSkin);
    EXPECT_TRUE(p.PlayerSkin->transform()->IsChildOf(p.Player->transform()));
    ASSERT_GE(p.PlayerTexture.size(), 3u);
    // Entries are indices into the model's skins: with three skins, 0 to 2 pass, while -1 and 3
    // fail.
    for (int skin : p.PlayerTexture) EXPECT_TRUE(skin >= 0 && skin < int(p.PlayerSkin->skins.size())) << skin;
    const Animator* anim = p.Player->GetComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    EXPECT_TRUE(std::any_of(anim->states.begin(), anim->states.end(), [](auto& s) { return s.name == "attack_2"; }));
    const WebThrow* thrower = p.Player->GetComponent<WebThrow>();
    ASSERT_NE(thrower, nullptr);
    ASSERT_TRUE(thrower->spawnPosition);
    EXPECT_TRUE(thrower->spawnPosition->IsChildOf(p.Player->transform()));
    ASSERT_TRUE(thrower->Websound);
    EXPECT_FALSE(thrower->Websound->playOnAwake);
    GameObject* webTemplate = thrower->projectiles.get();
    ASSERT_NE(webTemplate, nullptr);
    // Being inactive itself or sitting under an inactive parent both satisfy this.
    EXPECT_FALSE(webTemplate->activeInHierarchy()) << "a template never flies itself";
    EXPECT_TRUE(webTemplate->CompareTag("SpiderWeb"));
    const BulletStatusC* shot = webTemplate->GetComponent<BulletStatusC>();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->shooterTag, "Player");
    EXPECT_TRUE(shot->webMode);
    EXPECT_GT(shot->speed, 20.f);
    EXPECT_NE(webTemplate->GetComponent<WebNet>(), nullptr);
    const Collider* c = webTemplate->GetComponent<Collider>();
    ASSERT_NE(c, nullptr);
    // The opposite of the flies, whose colliders must not be triggers.
    EXPECT_TRUE(c->isTrigger);
  }
  EXPECT_EQ(characters.size(), 3u);
  // A unit vector with z at 1 has no room for x or y, so a start point turned by 10 degrees, with
  // z near 0.985, would fail.
  EXPECT_EQ(web->StartPos->transform()->forward().z, 1.f) << "facing the flies";
}

TEST_F(WebContentTest, TheClearingHasItsLooksAndEveryPanelButtonPassesAKnownWord) {
  ASSERT_TRUE(web->EnvironmentMat);
  // Repeats collapse, so {0, 1, 1, 2} counts as three looks.
  std::set<int> looks(web->Env_Tex.begin(), web->Env_Tex.end());
  EXPECT_GE(looks.size(), 3u);
  for (int l : looks) EXPECT_TRUE(l >= 0 && l < int(web->EnvironmentMat->skins.size())) << l;

  for (const auto* t : {&web->timeText, &web->ScoreCounter, &web->ScoreCounterComplete}) EXPECT_TRUE(*t);
  for (const auto* p : {&web->completepanel, &web->pausepanel, &web->failpanel}) {
    ASSERT_TRUE(*p);
    // Reads the panel's own flag, so an inactive parent cannot mask a panel left switched on.
    EXPECT_FALSE((*p)->activeSelf());
  }
  ASSERT_TRUE(web->completeSound);
  EXPECT_FALSE(web->completeSound->playOnAwake);

  // Wider than what the buttons use: "start" is accepted in the loop, but the exact comparison at
  // the end would reject a button passing it.
  const std::set<std::string> known{"next", "restart", "home", "pause", "start", "resume"};
  std::set<std::string> used;
  int failing = 0;
  for (GameObject* g : Engine::AllObjects()) {
    for (const Button* b : g->GetComponents<Button>()) {
      ASSERT_FALSE(b->onClick.calls.empty()) << g->name << " does nothing";
      for (const PersistentCall& c : b->onClick.calls) {
        // Calls to other types are passed over, so a button that never reaches the controller only
        // has to call something.
        if (c.type != "WebThrowerManager") continue;
        if (c.op == "fail") {
          ++failing;
          continue;
        }
        ASSERT_EQ(c.op, "Ui_PanelButtons") << g->name;
        EXPECT_TRUE(known.count(c.arg.AsString())) << g->name << ": " << c.arg.AsString();
        used.insert(c.arg.AsString());
      }
    }
  }
  // Exact equality catches both a word that lost its button and an extra one; several buttons may
  // share a word. The give-up is counted instead, so a second one would fail.
  EXPECT_EQ(used, (std::set<std::string>{"next", "restart", "home", "pause", "resume"}));
  EXPECT_EQ(failing, 1) << "the pause panel's give-up";
}

}  // namespace
