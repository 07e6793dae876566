// Quest guidance: the off-screen indicator of a target, the trigger relays, and the quest tray.

#include <gtest/gtest.h>

#include "platform/anim/animator.h"
#include "platform/core/time.h"
#include "platform/map/offscreen_indicator.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui.h"
#include "story/quest_guidance.h"
#include "support/story_fixture.h"

using namespace engine;

namespace {

// Checks three helpers that guide the player: a target that makes its own indicator under the
// quest controller's icon canvas, relays that turn trigger contacts into listener calls for one
// tag, and a tray whose button hides while the tray moves. Build comes first in each test, because
// the target takes its canvas from the running quest controller. The helpers are then put together
// inside a ConstructionScope and come to life in the steps that follow. Most of the checks concern
// time, so RunFor lengths are chosen to end just before or just after a one-second delay.
class GuidanceTest : public StoryTest {
 protected:
  // A target to find, with its indicator template, made after the quest controller's start.
  AddTargetInticatorCanvas* Target() {
    ConstructionScope scope;
    GameObject* indicator = Template("TargetIndicator");
    indicator->AddComponent<OffScreenIndicator>();
    auto* t = With<AddTargetInticatorCanvas>("LostSister");
    t->transform()->SetPosition({0, 1, 10});
    // The template has to be assigned before the step that makes targetCanvasLocal from it.
    t->indicatorCanvas = indicator;
    return t;
  }
  // Valid only after a step has set targetCanvasLocal and while the target itself is alive.
  static GameObject* Indicator(AddTargetInticatorCanvas* t) { return t->targetCanvasLocal->gameObject(); }
};

TEST_F(GuidanceTest, AnIndicatorIsToldItsTargetAndLookAndShowsASecondAfterTheLastEnabling) {
  Build({});
  AddTargetInticatorCanvas* t = Target();
  Step();
  ASSERT_TRUE(t->targetCanvasLocal);
  OffScreenIndicator* ind = t->targetCanvasLocal.get();
  EXPECT_EQ(t->canvas.get(), qm->IconCanvas.get()) << "the controller's icon canvas";
  EXPECT_EQ(ind->transform()->parent(), qm->IconCanvas->transform());
  EXPECT_EQ(ind->target.get(), t->transform());
  EXPECT_EQ(ind->worldObject.get(), static_cast<Object*>(t));
  EXPECT_EQ(ind->margin, 30.f);
  EXPECT_EQ(ind->offset, (Vector3{0, 0.2f, 0}));
  EXPECT_EQ(ind->transform()->localScale(), (Vector3{0.3f, 0.3f, 0.3f}));
  EXPECT_FALSE(Indicator(t)->activeSelf());

  // Enabled at 0, disabled at 0.5, enabled again at 0.7: hidden until 1.7.
  RunFor(0.5f);
  t->SetEnabled(false);
  RunFor(0.2f);
  t->SetEnabled(true);
  // This run ends at 0.5 + 0.2 + 0.6 = 1.3, past the 1.0 at which the first enabling would have
  // shown the indicator, had disabling not cancelled it.
  RunFor(0.6f);
  EXPECT_FALSE(Indicator(t)->activeSelf()) << "the first enabling's second counts for nothing";
  // Now the clock is at 1.75, just past 1.7, so the second enabling has run its full second.
  RunFor(0.45f);
  EXPECT_TRUE(Indicator(t)->activeSelf());

  // Picked up or destroyed, the target is disabled first and its indicator goes.
  t->SetEnabled(false);
  EXPECT_FALSE(Indicator(t)->activeSelf());
  t->SetEnabled(true);
  RunFor(1.1f);
  ASSERT_TRUE(Indicator(t)->activeSelf());
  // The reference is taken before the target is destroyed, because Indicator reads through the
  // target and cannot be used afterwards.
  Ref<GameObject> icon = Indicator(t);
  Object::Destroy(t->gameObject());
  Step();
  ASSERT_TRUE(icon) << "it outlives its target";
  EXPECT_FALSE(icon->activeSelf());
}

TEST_F(GuidanceTest, RelaysReactToTheirTagOnly) {
  Build({});
  int completed = 0, enter = 0, stay = 0, exit = 0;
  OnStepComplete* step = nullptr;
  TriggerEventHandler* relay = nullptr;
  {
    ConstructionScope scope;
    step = With<OnStepComplete>("StepArea");
    step->transform()->SetPosition({0, 1, 20});
    step->gameObject()->AddComponent<BoxCollider>()->isTrigger = true;
    relay = With<TriggerEventHandler>("AnimalArea");
    relay->transform()->SetPosition({0, 1, -20});
    relay->gameObject()->AddComponent<BoxCollider>()->isTrigger = true;
  }
  // No tag was set above, so this is the relay's default.
  EXPECT_EQ(relay->tagToCompare, "Animal");
  step->OnComplete.AddListener([&] { ++completed; });
  relay->Enter.AddListener([&] { ++enter; });
  relay->Stay.AddListener([&] { ++stay; });
  relay->Exit.AddListener([&] { ++exit; });

  // Each area first gets a visitor of its own: the beetle must not complete the step, and the deer
  // must set off the relay.
  GameObject* enemy = Visitor("Beetle", "Enemy", {0, 1, 20});
  GameObject* animal = Visitor("Deer", "Animal", {0, 1, -20});
  RunFor(0.2f);
  EXPECT_EQ(completed, 0) << "only the player completes a step";
  EXPECT_EQ(enter, 1);
  EXPECT_GE(stay, 5) << "every physics step";
  // The player now enters the step area while the beetle moves to the animal area, where the deer
  // still stands. So completed rises to 1 and enter stays at 1.
  player->transform()->SetPosition({0, 1, 20});
  enemy->transform()->SetPosition({0, 1, -20});
  RunFor(0.1f);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(enter, 1) << "not for an enemy";
  // Destroying an object inside the area counts as leaving it, so listeners of Exit also hear of
  // an animal that was eaten and did not walk out.
  Object::Destroy(animal);  // eaten
  RunFor(0.1f);
  EXPECT_EQ(exit, 1);

  step->OnComplete.RemoveAllListeners();
  // The player leaves and comes back, because only a fresh entry would call the listeners again.
  player->transform()->SetPosition({0, 1, 0});
  RunFor(0.1f);
  player->transform()->SetPosition({0, 1, 20});
  RunFor(0.1f);  // an empty list: nothing happens
  EXPECT_EQ(completed, 1);
}

TEST_F(GuidanceTest, TheTraySlidesOutAndBackAndItsButtonRestsASecondAfterEachPress) {
  Build({});
  questOpenClose* tray = nullptr;
  QuestTraySlide* slide = nullptr;
  Image* picture = nullptr;
  {
    ConstructionScope scope;
    GameObject* canvas = Obj("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* t = Obj("QuestTray", true, canvas->transform());
    t->AddComponent<RectTransform>();
    auto* anim = t->AddComponent<Animator>();
    anim->layers = {{"Base Layer"}};
    anim->states = {{"QuestOpen"}, {"QuestSlide"}, {"QuestSlideR"}};
    // Half a second is shorter than the button's rest of one second, so a slide has ended before
    // the next press is possible.
    for (auto& s : anim->states) s.length = 0.5f;
    anim->states[0].loop = true;
    tray = t->AddComponent<questOpenClose>();
    tray->questTray = {"tray/open", "tray/closed"};
    slide = t->AddComponent<QuestTraySlide>();
    // The two positions differ clearly, so reading anchoredPosition after a slide tells which end
    // the tray has reached.
    slide->openPosition = {0, 8};
    slide->closedPosition = {0, -100};
    GameObject* b = Obj("Toggle", true, canvas->transform());
    b->AddComponent<RectTransform>();
    picture = b->AddComponent<Image>();
    tray->openCloseBtn = b->AddComponent<Button>();
    // The tray pointer is captured by value, so the listener holds its own copy of it.
    tray->openCloseBtn->onClick.AddListener([tray] { tray->OpenClose(); });
  }
  Step();
  EXPECT_TRUE(tray->isOpen);
  ASSERT_TRUE(tray->anim);
  std::string why;
  ASSERT_TRUE(UI::Click("Canvas/Toggle", &why)) << why;
  EXPECT_FALSE(tray->isOpen);
  EXPECT_EQ(tray->anim->GetCurrentAnimatorStateInfo(0).name, "QuestSlide");
  EXPECT_EQ(picture->sprite, "tray/closed");
  EXPECT_FALSE(UI::Click("Canvas/Toggle", &why)) << "the second press cannot happen while it moves";
  // At 0.9 seconds the button is still resting, though the tray has already reached its closed
  // position. The 0.15 that follows brings the time to 1.05, and the click is accepted.
  RunFor(0.9f);
  EXPECT_FALSE(UI::Click("Canvas/Toggle"));
  EXPECT_EQ(tray->GetComponent<RectTransform>()->anchoredPosition, (Vector2{0, -100}));
  RunFor(0.15f);
  ASSERT_TRUE(UI::Click("Canvas/Toggle", &why)) << why;
  EXPECT_TRUE(tray->isOpen);
  EXPECT_EQ(tray->anim->GetCurrentAnimatorStateInfo(0).name, "QuestSlideR");
  EXPECT_EQ(picture->sprite, "tray/open");

  // Paused in that second, it stays hidden until the game goes on.
  Time::timeScale = 0.f;
  // Three seconds of frames pass at a time scale of 0, so the rest runs on scaled time: none of it
  // counts, and a full second is still needed after the scale returns to 1.
  RunFor(3.f);
  EXPECT_FALSE(tray->openCloseBtn->gameObject()->activeSelf());
  Time::timeScale = 1.f;
  RunFor(1.05f);
  EXPECT_TRUE(tray->openCloseBtn->gameObject()->activeSelf());
  EXPECT_EQ(tray->GetComponent<RectTransform>()->anchoredPosition, (Vector2{0, 8}));
}

}  // namespace
