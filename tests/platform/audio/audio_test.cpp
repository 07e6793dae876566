// Audio as a model: sources, one-shots and the voices and events the front end plays.

#include "platform/audio/audio.h"

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "support/world.h"

using namespace engine;
using testing_support::WorldTest;

namespace {
// A source built the way a scene builds it: fields first, then Awake and OnEnable.
AudioSource* MakeSource(const std::string& clip, bool loop = false, bool playOnAwake = false) {
  // The fields must be set while the scope is open: it closes on return, and a source with
  // playOnAwake starts then, needing its clip and loop flag.
  ConstructionScope scope;
  auto* s = GameObject::Create("Speaker")->AddComponent<AudioSource>();
  s->clip = clip;
  s->loop = loop;
  s->playOnAwake = playOnAwake;
  return s;
}
}  // namespace

// Clip lengths live in a global registry, so it is emptied before and after each test. The two
// lengths registered here, 0.5 s for "web" and 30 s for "music", are what the timings below are
// measured against.
class AudioTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    AudioClips::Clear();
    AudioClips::Register("web", 0.5f);
    AudioClips::Register("music", 30.f);
  }
  void TearDown() override {
    AudioClips::Clear();
    WorldTest::TearDown();
  }
};

TEST_F(AudioTest, HelloAudio) {
  AudioSource* src = MakeSource("web");
  src->Play();
  EXPECT_TRUE(src->isPlaying());
  // The event and the voice appear as soon as Play returns; no frame is needed.
  ASSERT_EQ(Audio::Events().size(), 1u);
  EXPECT_EQ(Audio::Events()[0].kind, SoundEvent::Kind::Started);
  EXPECT_EQ(Audio::Events()[0].clip, "web");
  ASSERT_EQ(Audio::Voices().size(), 1u);

  RunFor(0.6f);
  EXPECT_FALSE(src->isPlaying());
  auto events = Audio::DrainEvents();
  // Events pile up until drained, so the start is still at index 0 and the stop follows it.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].kind, SoundEvent::Kind::Stopped);
  EXPECT_TRUE(Audio::Events().empty()) << "drained";
  EXPECT_TRUE(Audio::Voices().empty());
}

TEST_F(AudioTest, ANonLoopingSourceStopsAfterItsLength) {
  struct Case {
    const char* clip;
    float pitch;
    bool loop;
    float playingAt;  // still playing at this time
    float stoppedAt;  // stopped by this time (0: never)
  };
  const Case cases[] = {
      {"web", 1.f, false, 0.45f, 0.55f},
      {"web", 2.f, false, 0.2f, 0.3f},      // twice as fast, half as long
      {"unknown", 1.f, false, 0.9f, 1.1f},  // the default length, 1 s
      {"web", 1.f, true, 5.f, 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.clip) + (c.loop ? " loop" : ""));
    // Each row begins without the previous row's source. The registered clip lengths outlive the
    // reset, or "web" would fall back to the 1 s default.
    Engine::Reset();
    AudioSource* src = MakeSource(c.clip, c.loop);
    // Playing time is length over pitch: 0.5 s at pitch 2 lasts 0.25 s, between the 0.2 s and 0.3
    // s checks.
    src->pitch = c.pitch;
    src->Play();
    RunFor(c.playingAt);
    EXPECT_TRUE(src->isPlaying());
    if (c.stoppedAt > 0) {
      // RunFor adds to the time already run, so only the remainder is passed.
      RunFor(c.stoppedAt - c.playingAt);
      EXPECT_FALSE(src->isPlaying());
    }
  }
}

TEST_F(AudioTest, SoundRunsOnRealTimeAndStopsWithItsObject) {
  AudioSource* src = MakeSource("web");
  src->Play();
  Time::timeScale = 0.f;  // the pause menu
  RunFor(0.6f);
  EXPECT_FALSE(src->isPlaying()) << "a pause does not hold sound";

  Time::timeScale = 1.f;
  src->Play();
  // Deactivating the object removes its voice at once, without waiting for a frame.
  src->gameObject()->SetActive(false);
  EXPECT_FALSE(src->isPlaying());
  EXPECT_TRUE(Audio::Voices().empty());
  src->Play();
  EXPECT_TRUE(Debug::Contains("cannot play while it is disabled or inactive"));
  EXPECT_TRUE(Audio::Voices().empty());

  src->gameObject()->SetActive(true);
  // The object is active again but the component is off, and that alone is enough to refuse a
  // one-shot.
  src->SetEnabled(false);
  src->PlayOneShot("web");
  EXPECT_TRUE(Audio::Voices().empty());
}

TEST_F(AudioTest, PlayOnAwakeStartsWithTheObject) {
  AudioSource* music = MakeSource("music", true, true);
  // Nothing called Play: the source started when its construction scope closed.
  EXPECT_TRUE(music->isPlaying());
  MakeSource("", false, true);  // nothing to play: nothing happens
  EXPECT_EQ(Audio::Voices().size(), 1u);
}

TEST_F(AudioTest, OneShotsAndClipsAtAPointPlayBesideTheSource) {
  AudioSource* src = MakeSource("music", true);
  src->transform()->SetPosition({1, 2, 3});
  src->volume = 0.8f;
  src->Play();
  src->PlayOneShot("web", 0.5f);
  AudioSource::PlayClipAtPoint("web", {5, 0, 5}, 0.5f);
  // Voices are listed in the order they started: the source's own, its one-shot, then the clip at
  // a point.
  ASSERT_EQ(Audio::Voices().size(), 3u);
  // These references point into the live voice list, so they are read before RunFor ends some of
  // the voices.
  const Voice& shot = Audio::Voices()[1];
  EXPECT_TRUE(shot.oneShot);
  // A one-shot's scale multiplies the source's volume: 0.8 * 0.5 = 0.4.
  EXPECT_FLOAT_EQ(shot.volume, 0.4f);
  EXPECT_EQ(shot.position, (Vector3{1, 2, 3}));
  const Voice& atPoint = Audio::Voices()[2];
  // A source of 0 marks a voice that belongs to no AudioSource.
  EXPECT_EQ(atPoint.source, 0u);
  EXPECT_EQ(atPoint.position, (Vector3{5, 0, 5}));

  RunFor(0.6f);
  EXPECT_EQ(Audio::Voices().size(), 1u) << "the one-shots ended; the music plays on";
  EXPECT_TRUE(src->isPlaying());
}

TEST_F(AudioTest, VoicesFollowTheirSourceAndTheGlobalVolumeIsKeptUntilReset) {
  AudioSource* music = MakeSource("music", true);
  music->Play();
  music->volume = 0.f;  // the level is won: the music goes silent at once
  Step();
  // Silence is not a stop: at volume 0 the voice stays in the list.
  ASSERT_EQ(Audio::Voices().size(), 1u);
  EXPECT_FLOAT_EQ(Audio::Voices()[0].volume, 0.f);
  music->volume = 1.f;
  // Volume is back at 1, so the zero read next comes from the mute alone.
  music->mute = true;
  Step();
  EXPECT_FLOAT_EQ(Audio::Voices()[0].volume, 0.f);

  music->Pause();
  EXPECT_FALSE(music->isPlaying());
  // The playback position must hold still through half a second of frames while paused.
  const float t = music->time();
  RunFor(0.5f);
  EXPECT_FLOAT_EQ(music->time(), t);
  music->UnPause();
  EXPECT_TRUE(music->isPlaying());

  AudioListener::volume = 0.f;
  Engine::Reset();
  EXPECT_FLOAT_EQ(AudioListener::volume, 1.f);
  EXPECT_TRUE(Audio::Voices().empty());
}

TEST_F(AudioTest, BadClipLengthsAreRefused) {
  AudioClips::Register("broken", 0.f);
  AudioClips::Register("", 2.f);
  EXPECT_FALSE(AudioClips::Known("broken"));
  // A refused clip is treated like an unknown one and gets the default length.
  EXPECT_FLOAT_EQ(AudioClips::Length("broken"), AudioClips::defaultLength);
  EXPECT_EQ(Debug::Count("give a name and a positive length"), 2u);
}
