// The state-machine controller: parameters, playing states, cross-fades and transitions.

#include "platform/anim/animator.h"

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "support/world.h"

using namespace engine;
using testing_support::WorldTest;

namespace {

// Builds a spider's controller in code, then drives it by calls and simulated frames, checking
// what each layer reports. Two small builders make states and parameters, and a third assembles
// them into an Animator that most tests start from. States change by direct play, by cross-fade,
// or by transitions whose conditions read the parameters. Setting a parameter does nothing to the
// state by itself: a frame has to run before a transition can act on it. Refused calls are checked
// through their return value, their log text and the unchanged state.
AnimatorState State(std::string name, float length, bool loop, int layer = 0) {
  AnimatorState s;
  s.name = std::move(name);
  s.length = length;
  s.loop = loop;
  s.layer = layer;
  return s;
}

// Sets only the name and type, so a parameter begins at its type's default; the transition test
// relies on "vertical" starting no higher than 0.1.
AnimatorParameter Param(std::string name, AnimatorControllerParameterType type) {
  AnimatorParameter p;
  p.name = std::move(name);
  p.type = type;
  return p;
}

// A spider's controller: idle, run and jump on the base layer, a hurt flinch on layer 1.
Animator* MakeSpider() {
  // The scope holds back Awake until it is destroyed on return, so the component wakes with its
  // parameters and states already filled in.
  ConstructionScope scope;
  auto* a = GameObject::Create("Spider")->AddComponent<Animator>();
  a->parameters = {Param("vertical", AnimatorControllerParameterType::Float),
                   Param("jump", AnimatorControllerParameterType::Bool),
                   Param("weaponType", AnimatorControllerParameterType::Int),
                   Param("attack", AnimatorControllerParameterType::Trigger)};
  // Order matters here: "idle" comes first and so is the base layer's default, and the transition
  // test reaches idle, run and attack_2 by index 0, 1 and 3.
  a->states = {State("idle", 2.f, true), State("run", 1.f, true), State("jump", 0.8f, false),
               State("attack_2", 0.5f, false), State("hurt", 0.4f, false, 1)};
  return a;
}

}  // namespace

class AnimatorTest : public WorldTest {};

TEST_F(AnimatorTest, HelloStateMachine) {
  Animator* a = MakeSpider();
  // The first state of a layer is its default.
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("idle"));
  // The spider never fills in `layers`; the second layer exists only because "hurt" was given
  // layer 1.
  EXPECT_EQ(a->layerCount(), 2);

  // Parameters by name.
  a->SetFloat("vertical", 0.7f);
  a->SetBool("jump", true);
  a->SetInteger("weaponType", 2);
  EXPECT_FLOAT_EQ(a->GetFloat("vertical"), 0.7f);
  EXPECT_TRUE(a->GetBool("jump"));
  EXPECT_EQ(a->GetInteger("weaponType"), 2);

  // Playing a state; its time runs with the game.
  ASSERT_TRUE(a->Play("jump"));
  // 0.4 s into a 0.8 s state is a normalized time of 0.5.
  RunFor(0.4f);
  AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
  EXPECT_TRUE(info.IsName("jump"));
  // A name qualified by its layer matches too; a base layer that was given no name answers to
  // "Base Layer".
  EXPECT_TRUE(info.IsName("Base Layer.jump"));
  EXPECT_FALSE(info.loop);
  EXPECT_FLOAT_EQ(info.length, 0.8f);
  EXPECT_NEAR(info.normalizedTime, 0.5f, 0.01f);
}

TEST_F(AnimatorTest, PlayingTheCurrentStateAgainDoesNotRestartIt) {
  Animator* a = MakeSpider();
  a->Play("run");
  RunFor(0.5f);
  // Thirty steps of 1/60 s add 0.5 s to the 0.5 s already run, so the 1 s state reaches 1.0. If
  // each call restarted it, about one frame would be left.
  for (int i = 0; i < 30; ++i) {  // the way a component keeps a model in a pose every frame
    a->Play("run");
    Step();
  }
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f, 0.02f) << "a full second, uninterrupted";

  // An explicit time does restart it, and a negative speed runs time backwards.
  a->Play("run", 0, 0.25f);
  EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);
  // At half speed, 0.5 s of game time moves the 1 s state by 0.25, from 0.25 to 0.5.
  a->speed = 0.5f;
  RunFor(0.5f);
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 0.01f);
}

TEST_F(AnimatorTest, PlayFindsTheLayerAndRefusesUnknownStatesAndLayers) {
  Animator* a = MakeSpider();
  EXPECT_TRUE(a->Play("hurt"));  // -1: the first layer that has it
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(1).IsName("hurt"));
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("idle")) << "the base layer is untouched";

  // Naming a layer limits the search to it: "hurt" lives on layer 1, and there is no fallback.
  EXPECT_FALSE(a->Play("hurt", 0)) << "not on layer 0";
  EXPECT_FALSE(a->Play("fly"));
  EXPECT_FALSE(a->Play("idle", 7));
  EXPECT_TRUE(Debug::Contains("no state \"fly\""));
  EXPECT_TRUE(Debug::Contains("no layer 7"));
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("idle"));
  // Asking about a layer that does not exist gives an info with no name.
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(5).name.empty());
}

TEST_F(AnimatorTest, CrossFadeBlendsFromTheOldStateOverItsDuration) {
  Animator* a = MakeSpider();
  Step();
  a->CrossFade("run", 0.25f);
  // The transition starts inside the call, before any frame runs.
  EXPECT_TRUE(a->IsInTransition(0));
  RunFor(0.1f);
  AnimatorTransitionInfo t = a->GetAnimatorTransitionInfo(0);
  EXPECT_EQ(t.from, "idle");
  EXPECT_EQ(t.to, "run");
  // 0.1 s of a 0.25 s fade is 0.4.
  EXPECT_NEAR(t.normalizedTime, 0.4f, 0.01f);
  // The destination already counts as the current state while the blend is running.
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("run"));
  RunFor(0.2f);
  EXPECT_FALSE(a->IsInTransition(0));
}

TEST_F(AnimatorTest, TransitionsFollowParametersAndConsumeTriggers) {
  Animator* a = MakeSpider();
  AnimatorTransition toRun;
  toRun.destination = "run";
  toRun.conditions = {{"vertical", AnimatorConditionMode::Greater, 0.1f}};
  // With no blend time, the new state can be read after a single step.
  toRun.duration = 0.f;
  AnimatorTransition toAttack;
  toAttack.destination = "attack_2";
  toAttack.conditions = {{"attack", AnimatorConditionMode::If, 0.f}};
  toAttack.duration = 0.f;
  AnimatorTransition back;  // attack returns to idle once it has played through
  back.destination = "idle";
  // This transition has no conditions: the exit time alone, 1.0 of a 0.5 s state, sends it back
  // after 0.5 s.
  back.hasExitTime = true;
  back.exitTime = 1.f;
  back.duration = 0.f;
  a->states[0].transitions = {toRun, toAttack};
  a->states[1].transitions = {toAttack};
  a->states[3].transitions = {back};

  Step();
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("idle"));
  a->SetFloat("vertical", 0.5f);
  Step();
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("run"));

  a->SetFloat("vertical", 0.f);  // so that idle, once back, stays
  a->SetTrigger("attack");
  Step();
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("attack_2"));
  EXPECT_FALSE(a->GetBool("attack")) << "the transition consumed the trigger";
  // 0.45 s is still short of the 0.5 s exit; the next 0.1 s passes it.
  RunFor(0.45f);
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("attack_2"));
  RunFor(0.1f);
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("idle")) << "left at its exit time";
}

TEST_F(AnimatorTest, UndeclaredAndMistypedParametersAreLoggedOnce) {
  Animator* a = MakeSpider();
  a->SetBool("isEating", true);  // declared on first use
  a->SetBool("isEating", false);
  EXPECT_TRUE(a->HasParameter("isEating"));
  EXPECT_EQ(Debug::Count("\"isEating\" was not declared"), 1u);

  a->SetFloat("jump", 3.f);  // a bool
  // A write of the wrong type is dropped, and repeating it adds no second message.
  a->SetFloat("jump", 3.f);
  EXPECT_FALSE(a->GetBool("jump"));
  EXPECT_EQ(Debug::Count("parameter \"jump\" is a Bool, not a Float"), 1u);

  EXPECT_EQ(a->GetInteger("missing"), 0);
  EXPECT_FALSE(a->HasParameter("missing")) << "reading does not declare";

  a->SetTrigger("attack");
  a->ResetTrigger("attack");
  EXPECT_FALSE(a->GetBool("attack"));
}

TEST_F(AnimatorTest, LayersHaveNamesDefaultsAndWeights) {
  ConstructionScope scope;
  auto* a = GameObject::Create("Model")->AddComponent<Animator>();
  a->layers = {{"Base", "run", 1.f}, {"Upper", "", 0.f}};
  a->states = {State("idle", 1.f, true), State("run", 1.f, true), State("wave", 1.f, true, 1)};
  // "idle" is listed first, so without the default named in `layers` it would be the one reported.
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("run")) << "the layer's default state";
  EXPECT_EQ(a->GetLayerIndex("Upper"), 1);
  EXPECT_EQ(a->GetLayerName(1), "Upper");
  EXPECT_FLOAT_EQ(a->GetLayerWeight(1), 0.f);
  a->SetLayerWeight(1, 2.f);
  EXPECT_FLOAT_EQ(a->GetLayerWeight(1), 1.f) << "clamped";
  a->SetLayerWeight(0, 0.2f);
  EXPECT_FLOAT_EQ(a->GetLayerWeight(0), 1.f) << "the base layer always plays fully";
  // "wave" is the only state on layer 1, and its qualified name uses the layer's declared name.
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(1).IsName("Upper.wave"));
}
