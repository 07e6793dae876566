// The fight's effect events: what the window shows of a meal, a hit and a death is told once,
// with the look of what is gone, and telling it changes nothing in the game.

#include <gtest/gtest.h>

#include "platform/fx/fx_events.h"
#include "platform/render/model.h"
#include "support/story_fixture.h"

using namespace engine;

namespace {

int CountOf(const std::vector<FxEvent>& events, FxEvent::Kind kind) {
  int n = 0;
  for (const FxEvent& e : events) n += e.kind == kind;
  return n;
}

const FxEvent* First(const std::vector<FxEvent>& events, FxEvent::Kind kind) {
  for (const FxEvent& e : events)
    if (e.kind == kind) return &e;
  return nullptr;
}

void GiveLook(GameObject* go, RigKind rig) {
  auto* m = go->AddComponent<MeshModel>();
  m->rig = rig;
  m->parts.resize(2);
  m->palette = {Color{0.5f, 0.2f, 0.1f, 1}};
  m->parts[0].slot = 0;
}

TEST_F(StoryTest, AMealIsToldOnceWithThePreysLookAndTheEater) {
  StoryOptions o;
  o.goals.EatsInLevel = 99;
  Build(o);
  GameObject* bug = Visitor("Bug", "insect");
  GiveLook(bug, RigKind::Ant);
  // The glowing arrow over it is no part of what is swallowed.
  auto* arrow = Obj("Arrow", true, bug->transform())->AddComponent<MeshModel>();
  arrow->parts.resize(1);
  arrow->parts[0].material = SurfaceMaterial::Emissive;
  const uint64_t bugId = bug->GetInstanceID();
  Step(2);
  FxEvents::Drain();
  Hold(KeyCode::E);
  // Long frames, each with several fixed steps, while the prey waits for its removal.
  Step(4, 0.1f);
  Hold(KeyCode::E, false);
  std::vector<FxEvent> events = FxEvents::Drain();
  ASSERT_EQ(CountOf(events, FxEvent::Kind::Eaten), 1);
  const FxEvent* meal = First(events, FxEvent::Kind::Eaten);
  EXPECT_EQ(meal->subject, bugId);
  EXPECT_EQ(meal->other, player->GetInstanceID());
  ASSERT_TRUE(meal->look);
  ASSERT_EQ(meal->look->pieces.size(), 1u);
  EXPECT_EQ(meal->look->pieces[0].rig, RigKind::Ant);
  EXPECT_EQ(meal->look->pieces[0].colors[0], (Color{0.5f, 0.2f, 0.1f, 1})) << "colours resolved through the palette";
  EXPECT_EQ(GameObject::Find("Bug"), nullptr);
}

TEST_F(StoryTest, AKillIsToldOnceAfterItsBlowWithTheBodyLeftBehind) {
  Build({});
  GameObject* bodyTemplate = Template("BodyTemplate");
  auto* e = With<StatusC>("Scorpion");
  e->gameObject()->SetTag("Enemy");
  e->deathBody = bodyTemplate;
  e->maxHealth = e->health = 30;
  GiveLook(e->gameObject(), RigKind::Scorpion);
  const uint64_t id = e->gameObject()->GetInstanceID();
  Step(1);
  FxEvents::Drain();
  e->OnDamage(10, 0);
  e->OnDamage(50, 1);
  e->OnDamage(50, 0);  // already dead
  e->Death();          // a direct kill after the fact
  Step(2);
  std::vector<FxEvent> events = FxEvents::Drain();
  ASSERT_EQ(CountOf(events, FxEvent::Kind::Hit), 2) << "a dead creature takes no more hits";
  ASSERT_EQ(CountOf(events, FxEvent::Kind::Died), 1);
  EXPECT_EQ(events[0].text, "10");
  EXPECT_EQ(events[1].element, 1);
  EXPECT_EQ(events[2].kind, FxEvent::Kind::Died) << "the killing blow shows before the fall";
  const FxEvent& death = events[2];
  EXPECT_EQ(death.subject, id);
  GameObject* body = GameObject::Find("BodyTemplate(Clone)");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(death.other, body->GetInstanceID());
  ASSERT_TRUE(death.look);
  EXPECT_EQ(death.look->pieces[0].rig, RigKind::Scorpion);
  EXPECT_EQ(GameObject::Find("Scorpion"), nullptr);
}

TEST_F(StoryTest, TheEventBufferKeepsOnlyTheLatestWhenNobodyDrainsIt) {
  Build({});
  for (size_t i = 0; i < FxEvents::kCapacity + 50; ++i) FxEvents::Hit(player, nullptr, float(i), std::to_string(i));
  std::vector<FxEvent> events = FxEvents::Drain();
  ASSERT_EQ(events.size(), FxEvents::kCapacity);
  EXPECT_EQ(events.back().text, std::to_string(FxEvents::kCapacity + 49));
  EXPECT_TRUE(FxEvents::Drain().empty());
}

}  // namespace
