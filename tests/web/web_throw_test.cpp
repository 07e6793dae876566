// Throwing: a tap casts a ray from the main camera; a web goes from the spawn point towards what it
// struck, catches the fly it enters once, and nothing is thrown at empty sky, after the level's
// time, or (alive) while paused.

#include <gtest/gtest.h>

#include "platform/core/debug.h"
#include "platform/ui/canvas.h"
#include "web/web_fixture.h"

using namespace engine;

namespace {

// The screen point above the fixture's camera where its ray meets nothing.
const Vector2 kSky{640, 20};

float AngleTo(GameObject* web, const Vector3& point) {
  Transform* t = web->transform();
  return Vector3::Angle(t->forward(), point - t->position());
}

TEST_F(WebTest, ATapOnEmptySkyThrowsNothingAndPlaysNothing) {
  Build();
  Audio::DrainEvents();
  Tap(kSky);
  RunFor(0.2f);
  EXPECT_TRUE(Webs().empty());
  EXPECT_EQ(Plays("sfx/web_throw"), 0);
  EXPECT_FALSE(Thrower()->GetComponent<Animator>()->GetCurrentAnimatorStateInfo(0).IsName("attack_2"));
  EXPECT_TRUE(Thrower()->iscalled);

  // Nor does a press on one of the interface's buttons, even with a fly right behind it.
  PlaceFly({0, 1, 8});
  GameObject* canvas = Obj("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* pause = Obj("PauseButton", canvas->transform());
  auto* rect = pause->AddComponent<RectTransform>();
  rect->sizeDelta = {120, 120};
  pause->AddComponent<Image>();
  pause->AddComponent<Button>();
  Tap({640, 360});
  EXPECT_TRUE(Webs().empty());
}

TEST_F(WebTest, ATapOnAFlyThrowsAWebFromTheSpawnPointThatCatchesIt) {
  Build();
  Audio::DrainEvents();
  const Vector3 at{2, 1.5f, 10};
  Ref<GameObject> fly = PlaceFly(at);
  Input::SetPointer(ScreenOf(at));
  Input::SetMouseButton(0, true);
  Step();
  std::vector<GameObject*> webs = Webs();
  ASSERT_EQ(webs.size(), 1u);
  const Vector3 spawn = Find("Characters/Spider/WebSpawn")->transform()->position();
  EXPECT_NEAR(Vector3::Distance(webs[0]->transform()->position(), spawn), 0.f, 1e-4f);
  const Vector3 struck = Thrower()->lastHit().point;
  EXPECT_NEAR(Vector3::Distance(struck, at), 0.5f, 0.02f) << "on the fly's collider";
  EXPECT_LT(AngleTo(webs[0], struck), 0.1f);
  EXPECT_TRUE(webs[0]->activeSelf());
  EXPECT_TRUE(webs[0]->CompareTag("SpiderWeb"));
  EXPECT_EQ(Plays("sfx/web_throw"), 1);
  EXPECT_TRUE(Thrower()->GetComponent<Animator>()->GetCurrentAnimatorStateInfo(0).IsName("attack_2"));
  EXPECT_FALSE(Thrower()->iscalled);
  Input::SetMouseButton(0, false);
  Step();
  EXPECT_TRUE(Thrower()->iscalled);

  RunFor(0.5f);
  EXPECT_FALSE(fly) << "caught";
  EXPECT_TRUE(Webs().empty()) << "the web went with it";
  EXPECT_EQ(Web()->counter, 100);
  EXPECT_EQ(Web()->ScoreCounter->text, "100");
  std::vector<GameObject*> wrapped = Named("FlyWebbed(Clone)");
  ASSERT_EQ(wrapped.size(), 1u);
  EXPECT_NEAR(Vector3::Distance(wrapped[0]->transform()->position(), at), 0.f, 1e-4f);
}

TEST_F(WebTest, TwoTapsWithAReleaseBetweenThrowTwoWebsEachAtItsOwnPoint) {
  Build();
  const Vector3 left{-3, 1, 12}, right{3, 2, 12};
  PlaceFly(left);
  PlaceFly(right);
  Tap(ScreenOf(left));
  Tap(ScreenOf(right));
  std::vector<GameObject*> webs = Webs();
  ASSERT_EQ(webs.size(), 2u);
  EXPECT_LT(AngleTo(webs[0], left), 2.f);
  EXPECT_LT(AngleTo(webs[1], right), 2.f);
  RunFor(0.6f);
  EXPECT_EQ(Web()->counter, 200);

  // Held down, the button throws once: only a release allows the next throw.
  PlaceFly(left);
  Input::SetPointer(ScreenOf(left));
  Input::SetMouseButton(0, true);
  RunFor(0.1f);
  EXPECT_EQ(Webs().size(), 1u);
  Input::SetMouseButton(0, false);
  RunFor(0.5f);
  EXPECT_EQ(Web()->counter, 300);
}

TEST_F(WebTest, TapsAfterTheTimeRanOutThrowNothing) {
  Build({.times = {0.3f}});
  const Vector3 at{0, 1, 10};
  PlaceFly(at);
  RunFor(0.4f);
  ASSERT_TRUE(Web()->isComplete());
  Tap(ScreenOf(at));
  Tap(ScreenOf(at));
  EXPECT_TRUE(Webs().empty());
  EXPECT_EQ(Web()->counter, 0);
}

TEST_F(WebTest, AFlyIsCaughtOnceEvenWhenTwoWebsReachItInTheSameStep) {
  Build();
  const Vector3 at{0, 2, 10};
  Ref<GameObject> fly = PlaceFly(at);
  GameObject* web = Find("Templates/Web");
  // Two webs already upon it, as two quick throws from the same place would be.
  for (int i = 0; i < 2; ++i) Instantiate(web, at + Vector3{0, 0, -0.2f * float(i)}, Quaternion::identity());
  RunFor(0.05f);
  EXPECT_EQ(Web()->counter, 100);
  EXPECT_EQ(Named("FlyWebbed(Clone)").size(), 1u);
  EXPECT_FALSE(fly);
  RunFor(0.5f);
  EXPECT_EQ(Web()->counter, 100);
}

TEST_F(WebTest, WhilePausedATapMakesOnlyAnInactiveWebThatNeverCatchesAndLeavesNothing) {
  Build();
  const Vector3 at{1, 1, 9};
  Ref<GameObject> fly = PlaceFly(at);
  Web()->Ui_PanelButtons("pause");
  Audio::DrainEvents();
  Debug::ClearLines();
  Input::SetPointer(ScreenOf(at));
  Input::SetMouseButton(0, true);
  Step();
  EXPECT_TRUE(Thrower()->GetComponent<Animator>()->GetCurrentAnimatorStateInfo(0).IsName("attack_2"));
  EXPECT_EQ(Plays("sfx/web_throw"), 0) << "its sound is off";
  EXPECT_FALSE(Debug::Contains("cannot play")) << "and that is no mistake to report";
  EXPECT_TRUE(Webs().empty()) << "the inactive copy is gone at the end of its frame";
  Input::SetMouseButton(0, false);
  Step();
  Web()->Ui_PanelButtons("resume");
  RunFor(1.f);
  EXPECT_TRUE(fly);
  EXPECT_EQ(Web()->counter, 0);
  // Resumed, the next tap throws a live web again.
  Tap(ScreenOf(at));
  RunFor(0.5f);
  EXPECT_FALSE(fly);
  EXPECT_EQ(Web()->counter, 100);
}

TEST_F(WebTest, AWebAimedAtTheGroundLandsThereWhileOneSkimmingItReachesALowFly) {
  Build();
  GameObject* splat = Engine::CreateTemplateRoot("Splat");
  auto* net = Find("Templates/Web")->GetComponent<WebNet>();
  net->splat = splat;
  net->openRadius = 0.8f;  // wide open, as the shipped web
  Tap({640, 560});
  const Vector3 struck = Thrower()->lastHit().point;
  ASSERT_NEAR(struck.y, 0.f, 1e-3f) << "the ray met the ground";
  RunFor(0.5f);
  EXPECT_TRUE(Webs().empty());
  std::vector<GameObject*> landed = Named("Splat(Clone)");
  ASSERT_EQ(landed.size(), 1u);
  EXPECT_NEAR(Vector3::Distance(landed[0]->transform()->position(), struck), 0.f, 0.1f);
  EXPECT_NEAR(landed[0]->transform()->up().y, 1.f, 1e-3f) << "lying on the ground";

  const Vector3 low{0, 0.6f, 9};
  Ref<GameObject> fly = PlaceFly(low);
  Tap(ScreenOf(low));
  RunFor(0.5f);
  EXPECT_FALSE(fly);
  EXPECT_EQ(Web()->counter, 100);
  EXPECT_EQ(Named("Splat(Clone)").size(), 1u);
}

}  // namespace
