// The player's animation drivers and aim: which clip the sticks choose, the sprint stamina, the
// upper-body mix and the aim switch.

#include <gtest/gtest.h>

#include "platform/anim/animation.h"
#include "platform/anim/animator.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/kit/orbit_camera.h"
#include "player/attack_trigger_c.h"
#include "player/player_animation.h"
#include "world/status_c.h"
#include "support/world.h"

using namespace engine;

namespace {

// These tests set component fields first and then step frames, so a driver reads its settings as
// it would in a loaded scene. The stick axes, the time scale and the isRunning flags are static,
// so a test that changes them sets them again before relying on them.
class PlayerAnimationTest : public testing_support::WorldTest {
 protected:
  // Automatic play is off, so a clip that plays was started by the driver. Looping keeps the
  // chosen clip alive through the half-second runs, so IsPlaying tells which clip was picked and
  // not whether a clip has ended.
  static Animation* Clips(GameObject* g, std::initializer_list<const char*> names) {
    auto* a = g->AddComponent<Animation>();
    a->playAutomatically = false;
    for (const char* n : names) {
      AnimationClip c;
      c.name = n;
      c.wrapMode = WrapMode::Loop;
      a->AddClip(c);
    }
    return a;
  }
};

TEST_F(PlayerAnimationTest, TheClipDriverPicksOneClipByTheFirstStickRuleThatHolds) {
  GameObject* g = GameObject::Create("Spider");
  g->AddComponent<AttackTriggerC>();
  Animation* a = Clips(g, {"idle", "run", "right", "left", "back"});
  auto* drv = g->AddComponent<PlayerAnimationC>();
  drv->idle = "idle", drv->run = "run", drv->right = "right", drv->left = "left", drv->back = "back";
  drv->runMaxAnimationSpeed = 2.f;
  drv->backMaxAnimationSpeed = 0.5f;
  // The names and speeds must be in place before this step, during which the driver copies them to
  // the clip states and turns useMecanim off. The left clip takes the run speed; the back clip has
  // its own.
  Step(1);
  EXPECT_FALSE(g->GetComponent<AttackTriggerC>()->useMecanim);
  EXPECT_FLOAT_EQ(a->state("left")->speed, 2.f);
  EXPECT_FLOAT_EQ(a->state("back")->speed, 0.5f);
  struct Case {
    float h, v;
    const char* clip;
  };
  // The sideways axis wins over the forward one: 0.5 across with 1 forward gives "right", not
  // "run". A value of 0.1 on either axis still counts as rest, while 0.2 already moves, so the
  // dead zone ends somewhere above 0.1.
  for (Case c : {Case{0.5f, 1.f, "right"}, Case{-0.2f, 1.f, "left"}, Case{0.f, 0.2f, "run"}, Case{0.f, -0.2f, "back"},
                 Case{0.1f, 0.1f, "idle"}, Case{-0.1f, -0.1f, "idle"}}) {
    TouchInput::SetAxis("Horizontal", c.h);
    TouchInput::SetAxis("Vertical", c.v);
    RunFor(0.5f);
    EXPECT_TRUE(a->IsPlaying(c.clip)) << c.h << ", " << c.v;
    // The half second before this check gives the previous clip time to stop, so exactly one of
    // the five may still be playing.
    for (const char* other : {"idle", "run", "right", "left", "back"}) {
      if (std::string(other) != c.clip) {
        EXPECT_FALSE(a->IsPlaying(other)) << c.h << ", " << c.v << ": " << other;
      }
    }
  }
  // A frozen game changes nothing.
  Time::timeScale = 0.f;
  // The last case left "idle" playing. Full right would pick "right" in a running game, so an
  // unchanged clip shows that the driver stood still.
  TouchInput::SetAxis("Horizontal", 1.f);
  RunFor(0.5f);
  EXPECT_TRUE(a->IsPlaying("idle"));
  EXPECT_FALSE(a->IsPlaying("right"));

  // The double jump starts at once on layer 2, over the clip the ground phase left playing.
  Time::timeScale = 1.f;
  drv->DoubleJumpAnimation();  // without a double-jump clip: nothing
  EXPECT_FALSE(a->IsPlaying("flip"));
  AnimationClip flip;
  flip.name = "flip";
  a->AddClip(flip);
  drv->doubleJump = "flip";
  drv->DoubleJumpAnimation();
  EXPECT_EQ(a->state("flip")->layer, 2);
  EXPECT_TRUE(a->IsPlaying("flip"));
  // No frame has run since the time scale came back, but the stick is still held right. Either
  // ground clip is accepted, because the point is only that layer 2 does not stop the layer below.
  EXPECT_TRUE(a->IsPlaying("idle") || a->IsPlaying("right"));

  // The two buttons overwrite the speeds taken from runMaxAnimationSpeed: 2 becomes 2.5 when
  // running and 1.5 when walking. They also set the static flag, which is shared by all instances.
  drv->runBtnPressed();
  EXPECT_TRUE(PlayerAnimationC::isRunning);
  EXPECT_FLOAT_EQ(a->state("run")->speed, 2.5f);
  drv->walkBtnPressed();
  EXPECT_FALSE(PlayerAnimationC::isRunning);
  EXPECT_FLOAT_EQ(a->state("right")->speed, 1.5f);
}

TEST_F(PlayerAnimationTest, SprintStaminaRunsOnManaAndRefusesToStartBelowTen) {
  GameObject* g = GameObject::Create("Spider");
  g->AddComponent<AttackTriggerC>();
  auto* an = g->AddComponent<Animator>();
  auto* status = g->AddComponent<StatusC>();
  auto* drv = g->AddComponent<PlayerMecanimAnimationC>();
  Step(1);
  // This driver sets the same switch the other way from the clip driver, and it finds the status
  // component on its own object.
  EXPECT_TRUE(g->GetComponent<AttackTriggerC>()->useMecanim);
  ASSERT_EQ(drv->Stats.get(), status);

  struct Case {
    float mana;
    bool accepted;
  };
  // RunOrWalk toggles, so the flag is cleared before each case to make the call an attempt to
  // start. Exactly 10 mana is enough and 9.9 is not. The second case leaves sprinting on, which
  // the switch-off check below needs.
  for (Case c : {Case{9.9f, false}, Case{10.f, true}}) {
    PlayerMecanimAnimationC::isRunning = false;
    status->mana = c.mana;
    drv->RunOrWalk();
    EXPECT_EQ(PlayerMecanimAnimationC::isRunning, c.accepted) << c.mana;
    EXPECT_EQ(an->GetBool("isRunning"), c.accepted) << c.mana;
  }
  status->mana = 0.f;
  drv->RunOrWalk();  // turning off never asks for mana
  EXPECT_FALSE(PlayerMecanimAnimationC::isRunning);

  // Sprinting forward from 6 mana: off in the frame the mana falls below 5.
  status->mana = 10.f;
  // The sprint is started at 10 mana and the mana lowered afterwards, since a start at 6 would be
  // refused.
  drv->RunOrWalk();
  status->mana = 6.f;
  TouchInput::SetAxis("Vertical", 1.f);
  int frames = 0;
  // From 6 mana, 3 a second is 0.05 a frame, so 5 is reached after 20 frames. Float rounding
  // decides whether frame 20 or 21 falls below it, hence the tolerance of one. The limit of 100
  // ends the loop if the sprint never stops.
  while (PlayerMecanimAnimationC::isRunning && frames < 100) {
    Step(1);
    ++frames;
  }
  EXPECT_FALSE(an->GetBool("isRunning"));
  EXPECT_LT(status->mana, 5.f);
  EXPECT_NEAR(frames, 20, 1) << "3 mana a second at 60 frames a second";
  // Walking, the mana comes back at 6 a second, unclamped on its last step.
  status->mana = 99.95f;
  // One frame gives back 6 / 60 = 0.1, which takes 99.95 to about 100.05. The second step shows
  // that the excess is not pulled back to 100 later.
  Step(1);
  EXPECT_GT(status->mana, 100.f);
  Step(1);
  EXPECT_GT(status->mana, 100.f);

  // The R key flips it like the button.
  status->mana = 50.f;
  Input::SetKey(KeyCode::R, true);
  Step(1);
  EXPECT_TRUE(PlayerMecanimAnimationC::isRunning);
  Input::SetKey(KeyCode::R, false);
}

TEST_F(PlayerAnimationTest, TheUpperBodyMixStopsAtTheFirstEmptySlot) {
  GameObject* g = GameObject::Create("Spider");
  Animation* a = Clips(g, {"bite", "claw", "roar"});
  GameObject* spine = GameObject::Create("Spine", g->transform());
  auto* mix = g->AddComponent<UpperBodyAnimationMixC>();
  mix->upperBody = spine->transform();
  // The empty name in the middle ends the list, so "roar" gets no mixing transform although its
  // clip exists.
  mix->animationFile = {"bite", "", "roar"};
  Step(1);
  // This one must be fatal, because the next line indexes the first element.
  ASSERT_EQ(a->state("bite")->mixingTransforms().size(), 1u);
  EXPECT_EQ(a->state("bite")->mixingTransforms()[0].transform.get(), spine->transform());
  EXPECT_TRUE(a->state("roar")->mixingTransforms().empty());
}

TEST_F(PlayerAnimationTest, PressingPSwitchesAimAndTwoPressesComeBack) {
  GameObject* cam = GameObject::Create("Camera");
  auto* orbit = cam->AddComponent<OrbitCameraC>();
  GameObject* g = GameObject::Create("Spider");
  GameObject* zoom = GameObject::Create("Zoom", g->transform());
  // The switch has no camera of its own here: it reaches the orbit camera through Maincam and
  // takes the aiming target from cameraZoomPoint, so both must be set before the first press.
  auto* atk = g->AddComponent<AttackTriggerC>();
  atk->Maincam = cam->transform();
  atk->cameraZoomPoint = zoom->transform();
  g->AddComponent<SwitchAimModeC>();
  // The key is held for one frame and released for one, so the next call is a fresh press and not
  // the same key still held.
  auto press = [] {
    Input::SetKey(KeyCode::P, true);
    Step(1);
    Input::SetKey(KeyCode::P, false);
    Step(1);
  };
  Step(1);
  press();
  EXPECT_EQ(atk->aimingType, AimType::Raycast);
  EXPECT_EQ(orbit->target.get(), zoom->transform());
  EXPECT_FLOAT_EQ(orbit->targetHeight, 1.2f);
  EXPECT_TRUE(orbit->lockOn);
  // The second press must undo every setting of the first: the target returns to the player, the
  // height goes from 1.2 back to 1.6 and the lock is released.
  press();
  EXPECT_EQ(atk->aimingType, AimType::Normal);
  EXPECT_EQ(orbit->target.get(), g->transform());
  EXPECT_FLOAT_EQ(orbit->targetHeight, 1.6f);
  EXPECT_FALSE(orbit->lockOn);
}

}  // namespace
