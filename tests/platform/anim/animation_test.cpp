// The clip player: playing, cross-fading, queueing, wrap modes and events.

#include "platform/anim/animation.h"

#include <nlohmann/json.hpp>

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "support/world.h"

using namespace engine;
using testing_support::WorldTest;

namespace {

// Plays short clips on a model built in code and reads back the time, weight and enabled flag of
// their states after a known stretch of simulated time. This helper and the model builder supply
// the clips, looping ones of 1 s and a 0.5 s jump that plays once. Calls such as Play and
// CrossFade act on the component at once, while times, fades, queued starts and clip events
// advance with the frames. The last tests read and write clip records through the type
// descriptions that scene files use.
AnimationClip Clip(std::string name, float length, WrapMode mode = WrapMode::Loop) {
  AnimationClip c;
  c.name = std::move(name);
  c.length = length;
  c.wrapMode = mode;
  return c;
}

// A model with "idle" and "run" (looping, 1 s) and "jump" (once, 0.5 s), idle by default. Built
// the way a scene loader builds it: fields first, then Awake and OnEnable.
Animation* MakeModel(const char* name = "Spider") {
  // Holds back the component's start until this function returns. Without it, Awake and OnEnable
  // would run inside AddComponent, before the clips are set, and idle would not be playing when
  // the caller gets the model.
  ConstructionScope scope;
  auto* anim = GameObject::Create(name)->AddComponent<Animation>();
  anim->clip = "idle";
  // The number of clips matters: later tests expect three clips in a copy, and four states once
  // one more clip is added.
  anim->clips = {Clip("idle", 1.f), Clip("run", 1.f), Clip("jump", 0.5f, WrapMode::Once)};
  return anim;
}

}  // namespace

// Records the animation events it receives.
class TestEventCounter : public Behaviour {
  ENGINE_COMPONENT(TestEventCounter)
 public:
  int steps = 0;
  std::string lastWord;
  // A clip event calls this by name. It is separate from the free function Step that advances the
  // world by a frame.
  void Step() { ++steps; }
  void Say(std::string w) { lastWord = w; }
};
// Clip events name their target as text, so a method has to be listed here under that name to be
// reached.
ENGINE_DESCRIBE(TestEventCounter, Behaviour) {
  d.Op("Step", &TestEventCounter::Step);
  d.Op("Say", &TestEventCounter::Say);
}

class AnimationTest : public WorldTest {};

TEST_F(AnimationTest, HelloClipPlayer) {
  // The default clip plays as soon as the model exists.
  Animation* anim = MakeModel();
  EXPECT_TRUE(anim->IsPlaying("idle"));

  // Speed is per state; the game sets it by clip name.
  anim->state("run")->speed = 2.f;
  ASSERT_TRUE(anim->CrossFade("run", 0.2f));
  RunFor(0.5f);
  EXPECT_TRUE(anim->IsPlaying("run"));
  EXPECT_FALSE(anim->IsPlaying("idle")) << "a cross-faded-out clip stops";
  // The clip is 1 s long and loops, yet the time reads 1.0: it keeps counting and does not wrap
  // back to 0.
  EXPECT_NEAR(anim->state("run")->time, 1.0f, 0.02f) << "0.5 s at speed 2";
  EXPECT_FLOAT_EQ(anim->state("run")->weight, 1.f);
}

TEST_F(AnimationTest, CrossFadeMovesWeightsOverItsTime) {
  Animation* anim = MakeModel();
  Step();
  anim->CrossFade("run", 0.3f);
  AnimationState* idle = anim->state("idle");
  AnimationState* run = anim->state("run");
  // Starting a fade leaves the weights as they were; they move with the frames that follow.
  EXPECT_FLOAT_EQ(run->weight, 0.f);
  EXPECT_FLOAT_EQ(idle->weight, 1.f);

  RunFor(0.15f);
  // Half of the fade has passed, 0.15 of 0.3 s, so both weights meet at 0.5.
  EXPECT_NEAR(run->weight, 0.5f, 0.02f);
  EXPECT_NEAR(idle->weight, 0.5f, 0.02f);
  EXPECT_TRUE(anim->IsPlaying("idle")) << "still fading out";

  // Brings the total to 0.35 s, past the end of the fade, where the old state is also switched
  // off.
  RunFor(0.2f);
  EXPECT_FLOAT_EQ(run->weight, 1.f);
  EXPECT_FLOAT_EQ(idle->weight, 0.f);
  EXPECT_FALSE(idle->enabled);

  // A fade stands still with the game.
  anim->CrossFade("idle", 0.3f);
  Time::timeScale = 0.f;
  RunFor(1.f);
  // Starting the fade back while time stands still leaves the weight at 0, and run stays enabled
  // because it has not been faded out.
  EXPECT_FLOAT_EQ(idle->weight, 0.f);
  EXPECT_TRUE(run->enabled);
}

TEST_F(AnimationTest, ACompleteOthersQueuedClipStartsWhenTheCurrentOneEnds) {
  Animation* anim = MakeModel();
  anim->Play("jump");
  EXPECT_FALSE(anim->IsPlaying("idle")) << "Play stops the other clips of the layer";
  // Queueing makes a separate state that waits, so "idle" does not count as playing until the copy
  // starts.
  AnimationState* queued = anim->PlayQueued("idle", QueueMode::CompleteOthers);
  ASSERT_NE(queued, nullptr);
  EXPECT_TRUE(queued->waiting());

  RunFor(0.4f);
  EXPECT_TRUE(anim->IsPlaying("jump"));
  EXPECT_FALSE(anim->IsPlaying("idle"));
  // 0.6 s in total passes the jump's end at 0.5 s, where the waiting copy takes over.
  RunFor(0.2f);
  EXPECT_FALSE(anim->IsPlaying("jump")) << "a clip that does not loop stops at its end";
  EXPECT_FLOAT_EQ(anim->state("jump")->time, 0.f) << "and rewinds";
  EXPECT_TRUE(anim->IsPlaying("idle")) << "the queued copy took over";

  anim->Stop();
  anim->PlayQueued("run");
  EXPECT_TRUE(anim->IsPlaying("run")) << "with nothing else playing, a queued clip starts at once";
}

TEST_F(AnimationTest, APlayNowQueuedClipStartsAtOnceOverTheCurrentLayer) {
  // The double jump: its state on layer 2, queued in play-now mode over the running clip.
  Animation* anim = MakeModel();
  anim->AddClip(Clip("doubleJump", 0.4f, WrapMode::Once));
  anim->Play("run");
  // Set before queueing, so that the copy plays on this layer. On run's own layer it would stop
  // run, as the jump does at the end of this test.
  anim->state("doubleJump")->layer = 2;
  anim->PlayQueued("doubleJump", QueueMode::PlayNow);
  EXPECT_TRUE(anim->IsPlaying("doubleJump"));
  EXPECT_TRUE(anim->IsPlaying("run")) << "the base layer keeps playing under it";

  RunFor(0.5f);
  EXPECT_FALSE(anim->IsPlaying("doubleJump"));
  EXPECT_TRUE(anim->IsPlaying("run"));
  // Three clips from the model plus the double jump. A copy left behind after its 0.4 s would make
  // five.
  EXPECT_EQ(anim->states().size(), 4u) << "the finished copy is gone";

  // On the same layer, play-now replaces what plays there.
  anim->PlayQueued("jump", QueueMode::PlayNow);
  EXPECT_FALSE(anim->IsPlaying("run"));
}

TEST_F(AnimationTest, PlayDoesNotRewindAPlayingClipButRestartsAFinishedOne) {
  Animation* anim = MakeModel();
  anim->Play("jump");
  RunFor(0.2f);
  anim->Play("jump");
  EXPECT_NEAR(anim->state("jump")->time, 0.2f, 0.01f);
  // 0.7 s in total is past the end of the 0.5 s clip, so the next Play finds it stopped.
  RunFor(0.5f);
  EXPECT_FALSE(anim->isPlaying());
  anim->Play("jump");
  Step();
  // One frame lasts 1/60 s, so this value means playback began again from 0.
  EXPECT_NEAR(anim->state("jump")->time, 1.f / 60.f, 1e-4f);
}

TEST_F(AnimationTest, WrapModesDecideWhatHappensAtTheEnd) {
  struct Case {
    WrapMode clipMode;
    WrapMode componentMode;
    bool playingAfter;
    float normalizedAfter;
  };
  const Case cases[] = {
      {WrapMode::Once, WrapMode::Default, false, 0.f},
      {WrapMode::Default, WrapMode::Default, false, 0.f},  // Default means once
      {WrapMode::Default, WrapMode::Loop, true, 1.5f},     // the component's mode applies
      {WrapMode::Loop, WrapMode::Once, true, 1.5f},        // the clip's own mode wins
      {WrapMode::ClampForever, WrapMode::Default, true, 1.f},
  };
  for (const Case& c : cases) {
    // Clears the model of the previous case, so the modes of one case cannot affect the next.
    Engine::Reset();
    Animation* anim = MakeModel();
    anim->wrapMode = c.componentMode;
    anim->AddClip(Clip("wave", 1.f, c.clipMode));
    anim->Play("wave");
    // One and a half lengths of a 1 s clip: looping reads 1.5, clamping holds at 1, and playing
    // once stops and rewinds to 0.
    RunFor(1.5f);
    // Names the failing case as one number, the clip's mode times 100 plus the component's mode.
    SCOPED_TRACE(int(c.clipMode) * 100 + int(c.componentMode));
    EXPECT_EQ(anim->IsPlaying("wave"), c.playingAfter);
    EXPECT_NEAR(anim->state("wave")->normalizedTime(), c.normalizedAfter, 0.02f);
  }
}

TEST_F(AnimationTest, EventsCallOperationsOnTheObjectEachTimePlaybackPassesThem) {
  Animation* anim = MakeModel();
  auto* counter = anim->gameObject()->AddComponent<TestEventCounter>();
  AnimationClip walk = Clip("walk", 0.5f);
  // The events are listed out of time order on purpose of neither: the one at 0.25 s comes first,
  // and the one at 0, the very start of the clip, must be raised as well.
  walk.events = {{0.25f, "Step", ""}, {0.f, "Say", "left"}};
  anim->AddClip(walk);
  anim->Play("walk");
  RunFor(1.2f);  // "Step" at 0.25 and 0.75 s; 1.25 s is not reached yet
  EXPECT_EQ(counter->steps, 2);
  EXPECT_EQ(counter->lastWord, "left");
}

TEST_F(AnimationTest, AMissingClipIsRefusedAndLoggedOnce) {
  Animation* anim = MakeModel();
  EXPECT_FALSE(anim->Play("fly"));
  EXPECT_FALSE(anim->CrossFade("fly", 0.2f));
  EXPECT_EQ(anim->state("fly"), nullptr);
  EXPECT_EQ(anim->PlayQueued("fly"), nullptr);
  // Four calls asked for the missing clip, but the log has one entry, so a call repeated in every
  // frame would not flood it.
  EXPECT_EQ(Debug::Count("no clip \"fly\""), 1u);
  EXPECT_TRUE(Debug::Contains("add it to the component's clips"));
  EXPECT_TRUE(anim->IsPlaying("idle")) << "nothing changed";
}

TEST_F(AnimationTest, MixingTransformsStayOnTheState) {
  Animation* anim = MakeModel();
  GameObject* spine = GameObject::Create("Spine", anim->transform());
  AnimationState* s = anim->state("run");
  s->AddMixingTransform(spine->transform());
  s->AddMixingTransform(spine->transform(), false);  // the same bone again only updates the flag
  ASSERT_EQ(s->mixingTransforms().size(), 1u);
  EXPECT_EQ(s->mixingTransforms()[0].transform.get(), spine->transform());
  EXPECT_FALSE(s->mixingTransforms()[0].recursive);
  // A null bone adds no entry.
  s->AddMixingTransform(nullptr);
  EXPECT_EQ(s->mixingTransforms().size(), 1u);
}

TEST_F(AnimationTest, ACopyPlaysItsOwnClips) {
  Animation* anim = MakeModel();
  anim->Play("run");
  // The original is playing run at this moment. The copy takes over the clips but not the
  // playback, so it starts like a new model.
  GameObject* copy = Instantiate(anim->gameObject());
  auto* other = copy->GetComponent<Animation>();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetClipCount(), 3);
  EXPECT_TRUE(other->IsPlaying("idle")) << "the copy starts on its default clip";
  EXPECT_TRUE(anim->IsPlaying("run"));
}

namespace {
// Reads field values the way a scene file gives them, collecting the errors.
struct TestReader : FieldReader {
  std::vector<std::string> errors;
  // Does nothing, because the clip records read here hold no object references.
  void ReadRef(RefBase&, const Json&, const TypeOps&) override {}
  // The field's path goes in front of the message, so the cases below search for a fragment
  // instead of comparing the whole text.
  void Error(const std::string& m) override { errors.push_back(SubPath() + ": " + m); }
};
}  // namespace

TEST_F(AnimationTest, ClipRecordsReadFromSceneTextWithWrapModesByName) {
  struct Case {
    const char* json;
    WrapMode expected;
    // With an empty fragment the case expects no errors at all; otherwise it expects exactly one.
    const char* error;  // fragment of the error, or empty
  };
  // A mode may be given by name or by number. 8 is accepted as ClampForever, while 3 matches no
  // mode. A missing or refused value leaves the clip at Default.
  const Case cases[] = {
      {R"({"name": "run", "length": 0.8, "wrapMode": "Loop"})", WrapMode::Loop, ""},
      {R"({"name": "run", "wrapMode": 8})", WrapMode::ClampForever, ""},
      {R"({"name": "run"})", WrapMode::Default, ""},
      {R"({"name": "run", "wrapMode": "Looping"})", WrapMode::Default, "use one of Default, Once, Loop"},
      {R"({"name": "run", "wrapMode": 3})", WrapMode::Default, "expected a WrapMode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    AnimationClip clip;
    TestReader r;
    TypeOf<AnimationClip>().read(&clip, Json::parse(c.json), r);
    EXPECT_EQ(clip.wrapMode, c.expected);
    if (*c.error) {
      ASSERT_EQ(r.errors.size(), 1u);
      EXPECT_NE(r.errors[0].find(c.error), std::string::npos) << r.errors[0];
    } else {
      EXPECT_TRUE(r.errors.empty());
    }
  }
  AnimationClip clip;
  clip.wrapMode = WrapMode::PingPong;
  // The writer needs something to handle references. This one writes null for any it is given,
  // which is enough to dump a clip.
  struct NoRefs : RefWriter {
    Json Write(const Object*) override { return nullptr; }
  } w;
  EXPECT_EQ(TypeOf<AnimationClip>().write(&clip, w)["wrapMode"], "PingPong") << "the dump writes the name";
}
