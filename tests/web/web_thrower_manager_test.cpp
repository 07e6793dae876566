// The web controller: the level, character and skin from the save, the countdown and its display,
// the score and its payment at completion, and the panel commands with their events.

#include <gtest/gtest.h>

#include <set>

#include "platform/core/debug.h"
#include "web/web_fixture.h"

using namespace engine;

namespace {

// Nothing is saved before Build, so each expectation here is a default: level 0, character 0 and
// texture value 0. The other characters and the nine other levels must be hidden too, since the
// scene holds them all and the manager picks one of each.
TEST_F(WebTest, AFreshInstallPlaysLevelZeroWithTheFirstCharacterInItsFirstSkin) {
  Build();
  WebThrowerManager* web = Web();
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->Levelindex, 0);
  EXPECT_EQ(web->CurrentPlayer(), 0);
  EXPECT_EQ(web->TextureValue(), 0);
  EXPECT_TRUE(Shown("Characters/Spider"));
  EXPECT_FALSE(Shown("Characters/Tarantula"));
  EXPECT_FALSE(Shown("Characters/Widow"));
  EXPECT_EQ(web->ActivePlayer(), Find("Characters/Spider"));
  // The saved value is an index into the character's PlayerTexture list, not the skin number
  // itself: index 0 gives skin 2 here, and index 1 gives skin 0 in the next test.
  EXPECT_EQ(Find("Characters/Spider")->GetComponent<MeshModel>()->skin, 2) << "PlayerTexture[0]";
  Transform* spider = Find("Characters/Spider")->transform();
  EXPECT_NEAR(Vector3::Distance(spider->position(), {0, 0.5f, -3}), 0.f, 1e-4f);
  EXPECT_NEAR(spider->eulerAngles().y, 10.f, 0.01f);
  EXPECT_TRUE(Shown("Levels/Level0"));
  for (int i = 1; i < 10; ++i) EXPECT_FALSE(Shown("Levels/Level" + std::to_string(i))) << i;
  EXPECT_EQ(SpawnManager::ins.get(), Find("Levels/Level0/FlySpawner")->GetComponent<SpawnManager>());
  EXPECT_TRUE(web->timerIsRunning);
  // Build has already run one frame when it returns, so the 30 seconds of level 0 are down by one
  // kFrame.
  EXPECT_NEAR(web->time, 30.f - kFrame, 1e-4f);
  EXPECT_EQ(Thrower(), Find("Characters/Spider")->GetComponent<WebThrow>());
  EXPECT_TRUE(Find("Templates/Web")->activeSelf()) << "activated at start";
  EXPECT_TRUE(Thrower()->Websound->enabled());
  EXPECT_EQ(web->ScoreCounter->text, "0");
  EXPECT_EQ(web->ScoreCounterComplete->text, "0");
  EXPECT_EQ(Count("level_start_WebScene0"), 1);
  // The look is drawn at random, so only its range, 0 to 3, can be checked.
  int look = web->EnvironmentMat->skin;
  EXPECT_TRUE(look >= 0 && look <= 3) << look;
}

TEST_F(WebTest, TheSavedLevelCharacterAndSkinArePlayedAndTheLookIsDrawnAtEachStart) {
  Settings::SetInt(SaveKeys::kWebLevel, 3);
  Settings::SetInt(SaveKeys::kPlayer, 2);
  Settings::SetInt(SaveKeys::kSetTexture, 1);
  // One entry per level, picked by the level's index: level 3 takes the fourth, 45, less the frame
  // that Build runs.
  Build({.times = {60, 55, 50, 45}});
  EXPECT_EQ(Web()->Levelindex, 3);
  EXPECT_TRUE(Shown("Levels/Level3"));
  EXPECT_FALSE(Shown("Levels/Level0"));
  EXPECT_NEAR(Web()->time, 45.f - kFrame, 1e-4f);
  EXPECT_TRUE(Shown("Characters/Widow"));
  EXPECT_FALSE(Shown("Characters/Spider"));
  EXPECT_EQ(Find("Characters/Widow")->GetComponent<MeshModel>()->skin, 0) << "PlayerTexture[1]";
  EXPECT_EQ(Thrower(), Find("Characters/Widow")->GetComponent<WebThrow>());
  EXPECT_EQ(Count("level_start_WebScene3"), 1);

  // The same level again and again: its look is drawn anew each time.
  std::set<int> looks{Web()->EnvironmentMat->skin};
  // With the first start this makes 13 draws. Were the four looks equally likely, the chance of
  // seeing two or fewer would be at most 6 / 2^13, under one in a thousand, so asking for three
  // distinct looks hardly ever fails by luck. Web() is fetched afresh after each Step because the
  // restart reloads the scene.
  for (int i = 0; i < 12; ++i) {
    Web()->Ui_PanelButtons("restart");
    Step();
    EXPECT_EQ(Web()->Levelindex, 3);
    looks.insert(Web()->EnvironmentMat->skin);
  }
  EXPECT_GE(looks.size(), 3u);
}

// The cases sit on both edges of each range: levels -1 and 10 around 0 to 9, characters -1 and 3
// around 0 to 2. A bad value must still leave a running level, with one line in the log that names
// the value and what is played instead.
TEST_F(WebTest, SavedValuesOutsideTheirListsPlayValidOnesAndSaySo) {
  struct Case {
    int level, player, skin;
    const char* line;
  } cases[] = {
      {-1, 0, 0, "saved web level -1 is outside the 10 web levels; playing level 0"},
      {10, 0, 0, "saved web level 10 is outside the 10 web levels; playing level 0"},
      {99, 0, 0, "saved web level 99 is outside the 10 web levels; playing level 0"},
      {0, 3, 0, "saved character 3 is not among the 3 in Players; playing character 0"},
      {0, -1, 0, "saved character -1 is not among the 3 in Players; playing character 0"},
      {0, 0, 7, "skin 7 is not in PlayerTexture of character 0; keeping its base look"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Cleared before each Build, so the line found below belongs to this case and not to an
    // earlier one.
    Debug::ClearLines();
    Settings::SetInt(SaveKeys::kWebLevel, c.level);
    Settings::SetInt(SaveKeys::kPlayer, c.player);
    Settings::SetInt(SaveKeys::kSetTexture, c.skin);
    Build();
    EXPECT_TRUE(Debug::Contains(c.line));
    EXPECT_EQ(Web()->Levelindex, 0);
    EXPECT_TRUE(Shown("Levels/Level0"));
    EXPECT_TRUE(Shown("Characters/Spider"));
    // A skin outside the list leaves the mesh at -1, its base look, instead of falling back to
    // entry 0, which would give 2.
    EXPECT_EQ(Find("Characters/Spider")->GetComponent<MeshModel>()->skin, c.skin == 7 ? -1 : 2);
    EXPECT_TRUE(Web()->timerIsRunning);
  }
}

// The stored level follows from the level played, not from the saved number: a saved 42 plays
// level 0 and so stores 1, not 43. After level 9, the last of ten, it wraps to 0.
TEST_F(WebTest, NextStoresTheFollowingLevelWrapsAfterTheLastAndReportsTheLevelPlayed) {
  struct Case {
    int saved, played, stored;
  } cases[] = {{0, 0, 1}, {3, 3, 4}, {8, 8, 9}, {9, 9, 0}, {42, 0, 1}, {-5, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("saved " + std::to_string(c.saved));
    Settings::SetInt(SaveKeys::kWebLevel, c.saved);
    Build();
    ASSERT_EQ(Web()->Levelindex, c.played);
    Time::timeScale = 0.f;  // as on the completion panel
    // Three of the cases play level 0 and send the same event name, so the test compares with the
    // count before the click instead of expecting 1.
    const int before = Count("WebSceneNext" + std::to_string(c.played));
    Web()->Ui_PanelButtons("next");
    EXPECT_EQ(Settings::GetInt(SaveKeys::kWebLevel), c.stored);
    EXPECT_EQ(Time::timeScale, 1.f);
    EXPECT_EQ(Count("WebSceneNext" + std::to_string(c.played)), before + 1);
    Step();
    EXPECT_EQ(ActiveScene(), "Loading");
  }
  // Completing a level leaves the saved level as it was: only "next" moves it.
  Settings::SetInt(SaveKeys::kWebLevel, 2);
  Build({.times = {1, 1, 1}});
  RunFor(1.1f);
  ASSERT_TRUE(Web()->isComplete());
  EXPECT_EQ(Settings::GetInt(SaveKeys::kWebLevel), 2);
}

// The limit is half a second, so the level is still open after 0.4 s and complete by 0.6 s. The
// further second checks that ending happens once, although frames keep running on the completion
// panel.
TEST_F(WebTest, ALevelEndedWithoutACatchPaysNothingAndIsStillComplete) {
  Build({.times = {0.5f}});
  Audio::DrainEvents();
  RunFor(0.4f);
  EXPECT_FALSE(Web()->isComplete());
  RunFor(0.2f);
  EXPECT_TRUE(Web()->isComplete());
  EXPECT_EQ(Coins(), 0);
  EXPECT_TRUE(Shown("Panels/CompletePanel"));
  EXPECT_EQ(Web()->ScoreCounterComplete->text, "0");
  EXPECT_EQ(Time::timeScale, 0.f);
  EXPECT_EQ(Plays("sfx/level_complete"), 1);
  EXPECT_EQ(Count("level_complete_WebScene0"), 1);
  EXPECT_FALSE(Web()->timerIsRunning);
  EXPECT_EQ(Web()->time, 0.f);
  EXPECT_FALSE(Thrower()->enabled()) << "no more throws";
  EXPECT_EQ(Debug::Count("Time has run out!"), 1u);
  RunFor(1.f);
  EXPECT_EQ(Debug::Count("Time has run out!"), 1u);
  EXPECT_EQ(Count("level_complete_WebScene0"), 1);
  EXPECT_FALSE(Shown("Panels/FailPanel")) << "no rule fails a web level";
  EXPECT_EQ(Count("level_fail_WebScene0"), 0);

  // Called again (a scene could bind it), it neither pays nor reports twice.
  Web()->counter = 500;
  Web()->complete();
  EXPECT_EQ(Coins(), 0);
  EXPECT_EQ(Count("level_complete_WebScene0"), 1);
}

TEST_F(WebTest, SevenCatchesShow700InBothTextsAndPay700AtTheEnd) {
  Build({.times = {5}});
  for (int i = 0; i < 7; ++i) {
    GameObject* fly = PlaceFly({float(i), 2, 8});
    // Hit is called directly, without a throw, so the score depends on the catches alone: 7 at 100
    // each make 700.
    fly->GetComponent<MyStatusC>()->Hit();
  }
  Step();
  EXPECT_EQ(Web()->counter, 700);
  EXPECT_EQ(Web()->ScoreCounter->text, "700");
  EXPECT_EQ(Web()->ScoreCounterComplete->text, "700");
  EXPECT_EQ(Named("FlyWebbed(Clone)").size(), 7u);
  EXPECT_EQ(Named("Fly(Clone)").size(), 0u);
  EXPECT_EQ(Coins(), 0) << "paid at completion";
  // The frames already run by Build and the Step above count towards the five seconds, which
  // carries the level past zero and into the frame that completes it.
  RunFor(5.f);
  EXPECT_EQ(Coins(), 700);
  // One ledger entry shows a single payment of the whole score, not seven payments of 100.
  const auto ledger = Currency::Ledger(SaveKeys::kCoins);
  ASSERT_EQ(ledger.size(), 1u);
  EXPECT_EQ(ledger[0].reason, "web level 0");
}

TEST_F(WebTest, TheCountdownShowsWholeSecondsStandsStillWhilePausedAndEndsTheFrameAfterZero) {
  Build({.times = {60}});
  WebThrowerManager* web = Web();
  // The display rounds up: just under 60 s left still reads 01:00, and a second later, just under
  // 59, it reads 00:59.
  EXPECT_EQ(web->timeText->text, "01:00") << "in the first frame";
  RunFor(1.f);
  EXPECT_EQ(web->timeText->text, "00:59");

  web->Ui_PanelButtons("pause");
  const float left = web->time;
  RunFor(3.f);
  // Exact equality is meant: while paused the countdown loses nothing at all, not even a rounding
  // error.
  EXPECT_EQ(web->time, left);
  EXPECT_EQ(web->timeText->text, "00:59");
  web->Ui_PanelButtons("resume");

  while (web->time >= 0.f) Step();
  EXPECT_EQ(web->timeText->text, "00:00") << "the frame it drops below 0";
  EXPECT_FALSE(web->isComplete());
  EXPECT_FALSE(Debug::Contains("Time has run out!"));
  // Completion takes a second frame: the one that drives the time below 0 only shows 00:00, and
  // the next one finds no time left and ends the level.
  Step();
  EXPECT_TRUE(web->isComplete());
  EXPECT_EQ(Debug::Count("Time has run out!"), 1u);
}

TEST_F(WebTest, StartAndUnknownWordsDoNothingAndSendNothing) {
  Settings::SetInt(SaveKeys::kWebLevel, 5);
  Build();
  const size_t events = Analytics::Events().size();
  const float left = Web()->time;
  // Apart from "start" and the empty word these are near misses of real commands, in case,
  // trailing space or length, so the match has to be exact.
  for (const char* word : {"start", "", "Next", "PAUSE", "home ", "nextlevel"}) {
    SCOPED_TRACE(word);
    Web()->Ui_PanelButtons(word);
    Step();
    EXPECT_EQ(ActiveScene(), "WebThrow");
    EXPECT_EQ(Time::timeScale, 1.f);
    EXPECT_FALSE(Shown("Panels/PausePanel"));
    EXPECT_EQ(Settings::GetInt(SaveKeys::kWebLevel), 5);
    EXPECT_TRUE(Find("Templates/Web")->activeSelf());
  }
  EXPECT_EQ(Analytics::Events().size(), events);
  EXPECT_LT(Web()->time, left) << "the level went on";
}

TEST_F(WebTest, EachCommandDoesItsStepsAndSendsItsEventWithTheLevelsIndex) {
  Settings::SetInt(SaveKeys::kWebLevel, 4);
  Build();
  // Used only up to the restart below, which reloads the scene; after that the test asks Thrower()
  // again.
  WebThrow* thrower = Thrower();
  Web()->Ui_PanelButtons("pause");
  EXPECT_TRUE(Shown("Panels/PausePanel"));
  EXPECT_EQ(Time::timeScale, 0.f);
  EXPECT_FALSE(Find("Templates/Web")->activeSelf());
  EXPECT_FALSE(thrower->Websound->enabled());
  EXPECT_EQ(Count("WebScenePause4"), 1);

  Web()->Ui_PanelButtons("resume");
  EXPECT_FALSE(Shown("Panels/PausePanel"));
  EXPECT_EQ(Time::timeScale, 1.f);
  EXPECT_TRUE(Find("Templates/Web")->activeSelf());
  EXPECT_TRUE(thrower->Websound->enabled());
  EXPECT_EQ(Count("WebSceneResume4"), 1);

  // Paused once more before restarting, so the time scale of 1 below shows that restart lifts the
  // pause by itself.
  Web()->Ui_PanelButtons("pause");
  Web()->Ui_PanelButtons("restart");
  EXPECT_EQ(Time::timeScale, 1.f);
  EXPECT_EQ(Count("WebSceneRestart4"), 1);
  Step();
  EXPECT_EQ(ActiveScene(), "WebThrow");
  EXPECT_EQ(Count("level_start_WebScene4"), 2) << "reloaded by its name";
  EXPECT_EQ(Settings::GetInt(SaveKeys::kWebLevel), 4);

  Web()->Ui_PanelButtons("home");
  EXPECT_EQ(Count("WebSceneHome4"), 1);
  Step();
  EXPECT_EQ(ActiveScene(), "MainMenu");
  // The manager, the thrower and the spawner are reached through globals that outlive a scene, so
  // leaving it has to clear them or they would point at destroyed objects.
  EXPECT_EQ(Web(), nullptr);
  EXPECT_EQ(Thrower(), nullptr);
  EXPECT_EQ(SpawnManager::ins.get(), nullptr);
}

TEST_F(WebTest, FailShowsItsPanelAndReportsWhenTheSceneCallsIt) {
  Build();
  // Called directly because the countdown never leads here: running out of time completes the
  // level.
  Web()->fail();
  EXPECT_TRUE(Shown("Panels/FailPanel"));
  EXPECT_EQ(Count("level_fail_WebScene0"), 1);
  EXPECT_EQ(Coins(), 0);

  // Without an analytics service the game goes on, silently.
  Object::Destroy(analytics->gameObject());
  // The step lets the destruction take effect before the events are counted, so the comparison
  // covers only the three calls that follow.
  Step();
  const size_t events = Analytics::Events().size();
  Web()->Ui_PanelButtons("pause");
  Web()->fail();
  Web()->FirebaseEvent("Anything");
  EXPECT_EQ(Analytics::Events().size(), events);
  EXPECT_TRUE(Shown("Panels/PausePanel"));
}

}  // namespace
