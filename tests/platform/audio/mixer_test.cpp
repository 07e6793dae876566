// The mixer: what each clip sounds like, and the volumes it is played at.

#include "platform/audio/mixer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/audio/audio.h"
#include "platform/camera/camera.h"
#include "platform/save/player_options.h"
#include "platform/save/save_store.h"
#include "support/world.h"

using namespace engine;
using testing_support::WorldTest;

namespace {

constexpr int kRate = 22050;

float Peak(const std::vector<float>& s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::fabs(v));
  return p;
}

// The loudest sample of the next `n` the mixer makes.
float MixPeak(Mixer& m, int n = kRate / 2) {
  std::vector<float> out(static_cast<size_t>(n));
  m.Mix(out.data(), n);
  return Peak(out);
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A looping source that plays from its first frame, as a scene's music does.
AudioSource* Loop(const std::string& clip) {
  ConstructionScope scope;
  auto* s = GameObject::Create("Music")->AddComponent<AudioSource>();
  s->clip = clip;
  s->loop = true;
  return s;
}

// Every clip name a content file gives a sound: AudioSource clips and the few sound fields.
void CollectContentClips(const nlohmann::json& j, std::set<std::string>& out) {
  if (j.is_object()) {
    if (j.value("type", "") == "AudioSource" && j.contains("clip") && j["clip"].is_string()) out.insert(j["clip"]);
    for (const char* field : {"Sound_Touch", "hurtVoice"})
      if (j.contains(field) && j[field].is_string() && !j[field].get<std::string>().empty()) out.insert(j[field]);
    for (const auto& [key, value] : j.items()) CollectContentClips(value, out);
  } else if (j.is_array()) {
    for (const auto& v : j) CollectContentClips(v, out);
  }
}

}  // namespace

class MixerTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Save::OpenInMemory();
    PlayerOptions::Reload();
  }
  void TearDown() override {
    Save::OpenInMemory();
    PlayerOptions::Reload();
    WorldTest::TearDown();
  }
};

// Each event the player should hear, with the clip the game plays for it. Each has a recipe of its
// own that is heard, and no two sound the same.
TEST_F(MixerTest, EveryEventHasARecipeOfItsOwn) {
  const std::vector<std::pair<const char*, const char*>> events = {
      {"a step", "step"},
      {"a jump", "jump"},
      {"eating", "bite"},
      {"a web shot", "web"},
      {"a thrown web", "sfx/web_throw"},
      {"a fireball", "fire"},
      {"a hit", "hit"},
      {"the player hurt", "hurt"},
      {"a death", "death"},
      {"coins", "coin"},
      {"a button", "button"},
      {"a panel opens", "panel_open"},
      {"a panel closes", "panel_close"},
      {"a level won", "sfx/level_complete"},
      {"the story's music", "music/jungle"},
  };
  std::set<std::string> recipes;
  std::set<std::vector<float>> sounds;
  for (const auto& [event, clip] : events) {
    SCOPED_TRACE(event);
    const std::string recipe = ClipRecipes::RecipeFor(clip);
    ASSERT_FALSE(recipe.empty()) << clip << " has no recipe";
    const std::vector<float> s = ClipRecipes::Render(clip, kRate);
    EXPECT_GT(Peak(s), 0.1f) << clip << " is too quiet to hear";
    EXPECT_LE(Peak(s), 1.f);
    const float seconds = float(s.size()) / float(kRate);
    if (ClipRecipes::IsMusic(clip)) {
      EXPECT_GE(seconds, 8.f) << "a loop that short grates";
    } else {
      EXPECT_LE(seconds, 1.5f) << "an effect should be over before the next one";
    }
    if (recipes.insert(recipe).second) {
      EXPECT_TRUE(sounds.insert(s).second) << clip << " sounds like another clip";
    }
  }
}

// A clip the game plays without a recipe would be only a tick: every name in the code and the
// content must have one.
TEST_F(MixerTest, EveryClipTheGameNamesHasARecipe) {
  const std::filesystem::path root = SILKFANG_SOURCE_DIR;
  std::set<std::string> clips;
  const std::regex call(R"((PlayClipAtPoint|PlayOneShot|Click)\(([^;]*))");
  const std::regex literal(R"re("([^"]+)")re");
  for (const char* folder : {"game", "app"})
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / folder)) {
      if (e.path().extension() != ".cpp" || e.path().string().find("/platform/audio/") != std::string::npos) continue;
      const std::string text = ReadFile(e.path());
      for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
        // Tags asked about inside the call ("Player" in CompareTag("Player") ? ...) are not clips.
        const std::string args = std::regex_replace(std::string((*m)[2]), std::regex(R"(CompareTag\("[^"]*"\))"), "");
        for (std::sregex_iterator l(args.begin(), args.end(), literal); l != end; ++l) clips.insert((*l)[1]);
      }
    }
  for (const auto& e : std::filesystem::recursive_directory_iterator(root / "content")) {
    if (e.path().extension() != ".json") continue;
    CollectContentClips(nlohmann::json::parse(ReadFile(e.path()), nullptr, false, true), clips);
  }
  ASSERT_GT(clips.size(), 10u) << "the scan found too little to mean anything";
  for (const std::string& clip : clips) EXPECT_TRUE(ClipRecipes::Has(clip)) << "\"" << clip << "\" has no recipe";
}

// Music follows the music volume, everything else the effects volume, both under the listener's.
TEST_F(MixerTest, VolumesScaleWhatIsHeard) {
  struct Case {
    float music, effects, listener;
    bool paused;
  };
  const Case cases[] = {{1, 1, 1, false}, {0.5f, 0.25f, 1, false}, {1, 0.5f, 0.5f, false}, {1, 1, 1, true}};
  float loudHit = 0, loudMusic = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.music << " " << c.effects << " " << c.listener << " " << c.paused);
    PlayerOptions o;
    o.musicVolume = c.music;
    o.effectsVolume = c.effects;
    PlayerOptions::Apply(o);
    AudioListener::volume = c.listener;
    AudioListener::pause = c.paused;
    const float expectMusic = c.paused ? 0.f : c.music * c.listener;
    const float expectEffects = c.paused ? 0.f : c.effects * c.listener;

    Mixer hits(kRate), music(kRate);
    AudioSource::PlayClipAtPoint("hit", {});
    hits.Pump();
    Audio::DrainEvents();
    AudioSource* src = Loop("music/jungle");
    music.Pump();
    EXPECT_FLOAT_EQ(music.musicGain(), expectMusic);
    EXPECT_FLOAT_EQ(hits.effectsGain(), expectEffects);
    ASSERT_EQ(hits.playingClips(), std::vector<std::string>{"hit"});

    const float hitPeak = MixPeak(hits), musicPeak = MixPeak(music, kRate * 4);
    if (loudHit == 0) {
      loudHit = hitPeak;
      loudMusic = musicPeak;
      ASSERT_GT(loudHit, 0.f);
      ASSERT_GT(loudMusic, 0.f);
    }
    EXPECT_NEAR(hitPeak, loudHit * expectEffects, 1e-4f);
    EXPECT_NEAR(musicPeak, loudMusic * expectMusic, 1e-4f);
    src->Stop();
    Audio::DrainEvents();
  }
}

// One-shots ring out and leave; a loop plays until its source stops it.
TEST_F(MixerTest, ALoopPlaysUntilItsSourceStopsAndAnEffectEndsByItself) {
  Mixer m(kRate);
  AudioSource* src = Loop("music/boss");
  AudioSource::PlayClipAtPoint("coin", {});
  m.Pump();
  ASSERT_EQ(m.playing(), 2u);
  for (int i = 0; i < 4; ++i) MixPeak(m, kRate * 5);  // 20 s: past the coin and past the loop's length
  EXPECT_EQ(m.playingClips(), std::vector<std::string>{"music/boss"});
  src->Stop();
  m.Pump();
  EXPECT_EQ(m.playing(), 0u);
  EXPECT_EQ(MixPeak(m), 0.f);
}

// A fight across the clearing is quieter than one at the spider's feet; a button is a button.
TEST_F(MixerTest, EffectsFadeWithDistanceFromTheCameraButTheInterfaceDoesNot) {
  {
    ConstructionScope scope;
    GameObject* cam = GameObject::Create("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>();
    cam->transform()->SetPosition({100, 5, 100});
  }
  const auto peakAt = [](const char* clip, Vector3 at) {
    Mixer m(kRate);
    AudioSource::PlayClipAtPoint(clip, at);
    m.Pump();
    return MixPeak(m);
  };
  const Vector3 near{100, 0, 102}, far{100, 0, 160};
  EXPECT_NEAR(peakAt("hit", far),
              peakAt("hit", near) * ClipRecipes::DistanceGain(Vector3::Distance(far, {100, 5, 100})), 1e-4f);
  EXPECT_LT(peakAt("hit", far), peakAt("hit", near) * 0.3f);
  EXPECT_FLOAT_EQ(peakAt("button", far), peakAt("button", near));
  EXPECT_FLOAT_EQ(peakAt("button", {}), peakAt("button", near)) << "the interface plays its sounds at the origin";

  // In stereo a hit to the camera's right is louder in the right ear; one ahead is even.
  const auto ears = [](Vector3 at) {
    Mixer m(kRate, 2);
    AudioSource::PlayClipAtPoint("hit", at);
    m.Pump();
    std::vector<float> out(static_cast<size_t>(kRate));
    m.Mix(out.data(), kRate / 2);
    float l = 0, r = 0;
    for (size_t i = 0; i + 1 < out.size(); i += 2)
      l = std::max(l, std::fabs(out[i])), r = std::max(r, std::fabs(out[i + 1]));
    return std::pair{l, r};
  };
  const auto [rightL, rightR] = ears({106, 5, 100});
  EXPECT_GT(rightR, rightL * 2.f);
  EXPECT_GT(rightL, 0.f) << "never wholly in one ear";
  const auto [aheadL, aheadR] = ears({100, 5, 106});
  EXPECT_NEAR(aheadL, aheadR, 1e-4f);
  EXPECT_NEAR(aheadL, peakAt("hit", {100, 5, 106}), 1e-4f) << "the centre keeps the mono level";
}
