// The settings panel as the player meets it: over the story's pause panel and the main menu, each
// option changed by its buttons, kept in the save, heard by the mixer, and the back key closing
// only the panel.

#include "services/settings_panel.h"

#include <algorithm>
#include <set>

#include "platform/audio/audio.h"
#include "platform/audio/mixer.h"
#include "platform/core/time.h"
#include "platform/save/player_options.h"
#include "platform/ui/graphics.h"
#include "services/key_help.h"
#include "support/story_scene_fixture.h"
#include "support/temp_dir.h"

using namespace engine;

namespace {

// The path ends in a slash so that a control's name can be appended directly: "Music/Down" becomes
// "SettingsPanel/Window/Card/Music/Down".
constexpr const char* kCard = "SettingsPanel/Window/Card/";

// A missing object or one without a Text gives a message holding the path instead of a crash, so a
// failed comparison prints which label could not be found.
std::string Label(const std::string& path) {
  GameObject* g = UI::FindByPath(path);
  Text* t = g ? g->GetComponent<Text>() : nullptr;
  return t ? t->text : "<no text at " + path + ">";
}

}  // namespace

class SettingsPanelTest : public StorySceneTest {
 protected:
  // Needs a quest scene already open. The second click comes 0.2 s after the first because the
  // Settings button sits on the pause panel, which the first click brings up. The run goes on to
  // 0.5 s, so callers find the window open.
  static void OpenSettingsOverThePause() {
    Play(
        "at 0 click HUD/PauseButton\n"
        "at 0.2 click Panels/PausePanel/Settings\n",
        0.5f);
  }
};

TEST_F(SettingsPanelTest, EveryOptionChangesFromThePausePanelAndIsKeptThroughAReopenedSave) {
  testing_support::ScopedTempDir dir;
  ASSERT_TRUE(Save::Open(dir.str()).ok);
  // The options are read again once the save in the temporary directory is open, so the test
  // starts from that empty save and not from what an earlier test left in memory.
  PlayerOptions::Reload();
  OpenQuest(1);
  OpenSettingsOverThePause();
  ASSERT_TRUE(Shown("SettingsPanel/Window"));
  EXPECT_EQ(Time::timeScale, 0.f) << "the game stays paused beneath the panel";

  // Builds one script line for each click, all at time 0, played in the order of the list.
  // Effects/Down stands twice on purpose: with steps of a tenth, one press takes the music from
  // 0.8 to 0.7 and two take the effects from 1.0 to 0.8.
  std::string script;
  for (const char* button : {"Music/Down", "Effects/Down", "Effects/Down", "Sensitivity/Up", "Invert/Toggle",
                             "Shadows/Low", "Vegetation/Medium", "DrawDistance/Low"})
    script += "at 0 click " + std::string(kCard) + button + "\n";
  Play(script, 0.1f);

  // The same expectations serve twice, right after the clicks and again after the save was closed
  // and reopened, so both states must agree in every option.
  const auto expectChosen = [](const PlayerOptions& o) {
    EXPECT_FLOAT_EQ(o.musicVolume, 0.7f);
    EXPECT_FLOAT_EQ(o.effectsVolume, 0.8f);
    EXPECT_FLOAT_EQ(o.cameraSensitivity, 1.25f);
    EXPECT_TRUE(o.invertCamera);
    EXPECT_EQ(o.shadows, Quality::Low);
    EXPECT_EQ(o.vegetation, Quality::Medium);
    EXPECT_EQ(o.drawDistance, Quality::Low);
  };
  expectChosen(PlayerOptions::Current());
  EXPECT_EQ(Label(std::string(kCard) + "Music/Value"), "70%");
  EXPECT_EQ(Label(std::string(kCard) + "Effects/Value"), "80%");
  EXPECT_EQ(Label(std::string(kCard) + "Sensitivity/Value"), "1.25x");
  EXPECT_EQ(Label(std::string(kCard) + "Invert/Toggle/Label"), "ON");

  // The volumes reach what the player hears at once, with the panel still open.
  Mixer mixer;
  // The mixer is new here and its gains are read only after a pump, which is where it takes up the
  // current options.
  mixer.Pump();
  EXPECT_FLOAT_EQ(mixer.musicGain(), 0.7f);
  EXPECT_FLOAT_EQ(mixer.effectsGain(), 0.8f);

  // Back must close the settings alone: the pause panel stays up and the time scale stays 0.
  Play(std::string("at 0 click ") + kCard + "Back\n", 0.1f);
  EXPECT_FALSE(Shown("SettingsPanel/Window"));
  EXPECT_TRUE(Shown("Panels/PausePanel"));
  EXPECT_EQ(Time::timeScale, 0.f);

  // Closing the save, opening the same directory and reloading makes the options come from what
  // was stored. Without the reload the check could pass on the values still held in memory.
  Save::Close();
  ASSERT_TRUE(Save::Open(dir.str()).ok);
  PlayerOptions::Reload();
  expectChosen(PlayerOptions::Current());
  // A panel opened afresh shows what was kept.
  ASSERT_TRUE(SceneManager::LoadNow("GamePlay"));
  // The freshly loaded scene gets one frame before the script clicks on its buttons.
  Step(1);
  OpenSettingsOverThePause();
  EXPECT_EQ(Label(std::string(kCard) + "Music/Value"), "70%");
  EXPECT_EQ(Label(std::string(kCard) + "Invert/Toggle/Label"), "ON");
  // Closed while the temporary directory still exists, since dir is destroyed when the test
  // returns.
  Save::Close();
}

TEST_F(SettingsPanelTest, VolumeAndSensitivityStopAtTheirEnds) {
  OpenQuest(1);
  OpenSettingsOverThePause();
  std::string script;
  // A volume crosses its whole range from 0 to 1 in ten steps of a tenth, so twelve presses
  // overshoot the end from any starting value and show that the extra ones change nothing.
  for (int i = 0; i < 12; ++i)
    script += std::string("at 0 click ") + kCard + "Music/Down\nat 0 click " + kCard + "Effects/Up\nat 0 click " +
              kCard + "Sensitivity/Up\n";
  Play(script, 0.1f);
  const PlayerOptions& o = PlayerOptions::Current();
  // Compared exactly, not with a float tolerance: plain repeated subtraction of 0.1 would leave a
  // tiny remainder above or below zero.
  EXPECT_EQ(o.musicVolume, 0.f) << "steps land on whole tenths, so the bottom is silence";
  EXPECT_EQ(o.effectsVolume, 1.f);
  EXPECT_EQ(o.cameraSensitivity, 3.f);
  EXPECT_EQ(Label(std::string(kCard) + "Music/Value"), "0%");
}

// Escape belongs to the topmost thing: the help, then the panel, and only then the pause beneath.
TEST_F(SettingsPanelTest, TheBackKeyClosesTheHelpThenThePanelThenResumes) {
  OpenQuest(1);
  OpenSettingsOverThePause();
  Play(std::string("at 0 click ") + kCard + "Help\n", 0.1f);
  ASSERT_TRUE(KeyHelp::shown);
  // The release belongs to the script, so each time it is played the key goes down afresh. Played
  // for 0.3 s, it leaves 0.2 s after the release, in which a press that wrongly reached a second
  // layer would show.
  const std::string escape = "at 0 key down Escape\nat 0.1 key up Escape\n";
  Play(escape, 0.3f);
  EXPECT_FALSE(KeyHelp::shown);
  EXPECT_TRUE(Shown("SettingsPanel/Window"));
  Play(escape, 0.3f);
  EXPECT_FALSE(Shown("SettingsPanel/Window"));
  EXPECT_TRUE(Shown("Panels/PausePanel")) << "the same press must not also resume the game";
  EXPECT_EQ(Time::timeScale, 0.f);
  Play(escape, 0.3f);
  EXPECT_FALSE(Shown("Panels/PausePanel"));
  EXPECT_EQ(Time::timeScale, 1.f);
}

TEST_F(SettingsPanelTest, TheMainMenuOpensTheSettingsAndItsBackKeyDoesNotLeaveTheGame) {
  ASSERT_TRUE(SceneManager::LoadNow("MainMenu"));
  Step(2);
  Play("at 0 click MenuCanvas/MainPanel/SettingsButton\n", 0.1f);
  ASSERT_TRUE(Shown("SettingsPanel/Window"));
  // The menu beneath hears the same key, so the run continues past the release to catch an exit
  // question that opens a little late.
  Play("at 0 key down Escape\nat 0.1 key up Escape\n", 0.3f);
  EXPECT_FALSE(Shown("SettingsPanel/Window"));
  EXPECT_FALSE(Shown("ExitCanvas/Exit")) << "closing the settings is not a request to quit";
}

// The sounds are played where things happen: a short walk to the first insects of the first quest,
// eating them, and a pause.
TEST_F(SettingsPanelTest, PlayingTheStoryMakesItsSounds) {
  OpenQuest(1);
  // Throws away the sounds of opening the scene, so that what is collected below comes from the
  // played script.
  Audio::DrainEvents();
  // E is held during the whole six-second walk, so the spider eats whatever it reaches without the
  // script having to know when. The pause at 6.5 and the resume at 7 then give panel_open and
  // panel_close.
  Play(
      "at 0 axis Vertical 1\n"
      "at 0 key down E\n"
      "at 6 axis Vertical 0\n"
      "at 6 key up E\n"
      "at 6.5 click HUD/PauseButton\n"
      "at 7 click Panels/PausePanel/Resume\n",
      7.5f);
  std::set<std::string> heard;
  // A set, since steps and bites repeat and only the fact that a clip started matters.
  for (const SoundEvent& e : Audio::Events())
    if (e.kind == SoundEvent::Kind::Started) heard.insert(e.clip);
  for (const char* clip : {"step", "bite", "coin", "panel_open", "panel_close"})
    EXPECT_TRUE(heard.count(clip)) << "no " << clip;
  // Looks at the voices still sounding at the end and not at the start events, so music that
  // started and then stopped would fail.
  EXPECT_TRUE(std::any_of(Audio::Voices().begin(), Audio::Voices().end(), [](const Voice& v) {
    return v.clip == "music/jungle" && v.loop;
  })) << "the music plays throughout";
  // The check in the other direction: a clip name played by the game but without a recipe fails
  // here, even if it is not in the list above.
  for (const std::string& clip : heard) EXPECT_TRUE(ClipRecipes::Has(clip)) << clip;
}
