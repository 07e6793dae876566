// Copies, descriptions, messages, event lists and look-ups.

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/core/describe.h"
#include "platform/core/engine.h"
#include "platform/core/event_list.h"
#include "support/world.h"

using namespace engine;
using testing_support::WorldTest;

// Exercises the object model with small described types and components that record what is done to
// them. The ENGINE_DESCRIBE blocks register fields and operations under string names, and the
// tests then use those registrations through JSON writing, Instantiate, SendMessage and event
// lists. Other tests cover look-ups, weak handles, transforms and memory order. Destroy is
// followed by Step() before its effect is checked, while activation, tags and copies are checked
// at once.
struct TestWaypoint {
  ENGINE_STRUCT(TestWaypoint)
 public:
  std::string label;
  Ref<Transform> point;
};
// With the struct described, a copy can reach into the elements of a vector of them; the
// Instantiate test relies on this to have route[0].point remapped.
ENGINE_DESCRIBE_STRUCT(TestWaypoint) {
  d.Field("label", &TestWaypoint::label);
  d.Field("point", &TestWaypoint::point);
}

class TestCreature : public Behaviour {
  ENGINE_COMPONENT(TestCreature)
 public:
  int health = 100;
  float speed = 2.5f;
  std::string creatureName = "beetle";
  Vector3 home{1, 2, 3};
  Ref<GameObject> eye;      // inside the template: remapped
  Ref<GameObject> outside;  // outside the template: kept
  std::vector<TestWaypoint> route;
  EventList onHit;
  // Starts at -1, a value health never takes here, so -1 means Awake has not run and anything else
  // is the health Awake saw.
  int awakeHealth = -1;
  // Left out of the description below on purpose, so that a copy must show 0 whatever the original
  // holds.
  int notDescribed = 0;
  int hits = 0;
  std::string lastMessage;
  void Awake() override { awakeHealth = health; }
  void Hit() { ++hits; }
  // The cast drops the fraction: 30.f takes 30 off, 0.9f would take nothing.
  void Damage(float amount) { health -= int(amount); }
  void Say(std::string s) { lastMessage = s; }
};
// The order of the Field calls is the order the description test expects, and the names double as
// the JSON keys. A field added or moved here changes that expected list.
ENGINE_DESCRIBE(TestCreature, Behaviour) {
  d.Field("health", &TestCreature::health);
  d.Field("speed", &TestCreature::speed);
  d.Field("creatureName", &TestCreature::creatureName);
  d.Field("home", &TestCreature::home);
  d.Field("eye", &TestCreature::eye);
  d.Field("outside", &TestCreature::outside);
  d.Field("route", &TestCreature::route);
  d.Field("onHit", &TestCreature::onHit);
  // These strings are what SendMessage and event list entries name, so renaming one silently
  // changes which messages arrive.
  d.Op("Hit", &TestCreature::Hit);
  d.Op("Damage", &TestCreature::Damage);
  d.Op("Say", &TestCreature::Say);
}

// Has no operations, so messages sent to an object that carries it must pass over it.
class TestNoop : public Behaviour {
  ENGINE_COMPONENT(TestNoop)
};
ENGINE_DESCRIBE(TestNoop, Behaviour) {}

// A described creature of a kind, one with no description of its own, and an interface.
class TestBeetle : public TestCreature {
  ENGINE_COMPONENT(TestBeetle)
};
ENGINE_DESCRIBE(TestBeetle, TestCreature) {}
// Deliberately has no ENGINE_DESCRIBE. A look-up for it must give null even on an object that
// holds its base class.
class TestGrub : public TestCreature {};
// Not a component and absent from the description of TestFood, so a look-up by this type cannot be
// answered from the described base alone.
struct TestEdible {
  virtual ~TestEdible() = default;
};
class TestFood : public Behaviour, public TestEdible {
  ENGINE_COMPONENT(TestFood)
};
ENGINE_DESCRIBE(TestFood, Behaviour) {}

class ObjectsTest : public WorldTest {};

TEST_F(ObjectsTest, DescriptionListsFieldsInOrderWithInitialValuesAndOperations) {
  const ClassInfo* info = ClassInfo::Find("TestCreature");
  ASSERT_NE(info, nullptr);
  std::vector<std::string> names;
  for (const FieldInfo* f : info->AllFields()) names.push_back(f->name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"health", "speed", "creatureName", "home", "eye", "outside", "route", "onHit"}));
  EXPECT_EQ(info->FindOp("Damage")->argType, "float");
  EXPECT_TRUE(info->IsA(Behaviour::StaticInfo()));
  // Awake is overridden but does not count, since it is not called per frame.
  EXPECT_TRUE(info->callbacks == 0) << "TestCreature overrides no per-frame callback";

  GameObject* go = GameObject::Create("C");
  auto* c = go->AddComponent<TestCreature>();
  // Stands in for a real reference writer: a set reference becomes a fixed marker and an empty one
  // becomes null, so the test needs no object ids.
  struct : RefWriter {
    Json Write(const Object* o) override { return o ? Json("#ref") : Json(nullptr); }
  } writer;
  Json fields = WriteFields(*c, writer);
  EXPECT_EQ(fields["health"], 100);
  EXPECT_EQ(fields["creatureName"], "beetle");
  EXPECT_EQ(fields["home"], Json::array({1.0, 2.0, 3.0}));
  EXPECT_TRUE(fields["eye"].is_null());
}

TEST_F(ObjectsTest, InstantiateCopiesFieldsRemapsInnerReferencesAndNamesTheClone) {
  GameObject* outside = GameObject::Create("World");
  GameObject* original = GameObject::Create("Beetle");
  original->SetTag("insect");
  GameObject* eye = GameObject::Create("Eye", original->transform());
  auto* c = original->AddComponent<TestCreature>();
  c->health = 42;
  c->notDescribed = 7;
  c->eye = eye;
  c->outside = outside;
  // One waypoint points inside the copied hierarchy and one outside, so a single copy shows both
  // outcomes: the first must be remapped, the second kept.
  c->route = {{"a", eye->transform()}, {"b", outside->transform()}};
  // An entry holds the target, the class name, the operation name and the argument, here none. The
  // target is the original's own component, so it must be remapped like any inner reference.
  c->onHit.calls.push_back({Ref<Object>(c), "TestCreature", "Hit", {}});

  GameObject* copy = Instantiate(original, Vector3{5, 0, 5}, Quaternion::identity());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name, "Beetle(Clone)");
  EXPECT_EQ(copy->tag(), "insect");
  EXPECT_EQ(copy->transform()->position(), (Vector3{5, 0, 5}));
  auto* cc = copy->GetComponent<TestCreature>();
  ASSERT_NE(cc, nullptr);
  EXPECT_EQ(cc->health, 42);
  EXPECT_EQ(cc->awakeHealth, 42) << "Awake of the copy runs inside Instantiate, after its fields are set";
  EXPECT_EQ(cc->notDescribed, 0) << "only described fields are copied";
  // The child is found under its plain name: only the root of a copy gets the "(Clone)" suffix.
  GameObject* copiedEye = copy->transform()->Find("Eye")->gameObject();
  EXPECT_EQ(cc->eye.get(), copiedEye);
  EXPECT_EQ(cc->outside.get(), outside);
  EXPECT_EQ(cc->route[0].point.get(), copiedEye->transform());
  EXPECT_EQ(cc->route[1].point.get(), outside->transform());
  cc->onHit.Invoke();
  EXPECT_EQ(cc->hits, 1);
  EXPECT_EQ(c->hits, 0) << "the copy's listener targets the copy";
  // Original and copy make two. No Step() comes between, so the copy is in the tag index as soon
  // as Instantiate returns.
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("insect").size(), 2u);
}

TEST_F(ObjectsTest, AnInactiveTemplateGivesAnInactiveCopyNamedClone) {
  GameObject* tmpl = Engine::CreateTemplateRoot("Rock");
  tmpl->SetActive(false);
  auto* tc = tmpl->AddComponent<TestCreature>();
  EXPECT_EQ(tc->awakeHealth, -1) << "templates never wake";
  EXPECT_EQ(GameObject::Find("Rock"), nullptr) << "templates are not part of the scene";

  GameObject* copy = Instantiate(tmpl);
  EXPECT_EQ(copy->name, "Rock(Clone)");
  EXPECT_FALSE(copy->activeSelf());
  // Still -1 because an inactive copy does not wake when it is made.
  EXPECT_EQ(copy->GetComponent<TestCreature>()->awakeHealth, -1);
  copy->SetActive(true);
  // The first activation wakes it inside SetActive, without a frame in between, and Awake reads
  // the default health of 100.
  EXPECT_EQ(copy->GetComponent<TestCreature>()->awakeHealth, 100);

  // The template was never switched off, so its copy comes out active even though the template
  // itself stays outside the scene.
  GameObject* active = Engine::CreateTemplateRoot("Leaf");
  GameObject* leafCopy = Instantiate(active);
  EXPECT_TRUE(leafCopy->activeInHierarchy());
}

TEST_F(ObjectsTest, SendMessageReachesEveryComponentWithTheOperationAndSkipsInactiveObjects) {
  GameObject* go = GameObject::Create("Target");
  auto* a = go->AddComponent<TestCreature>();
  go->AddComponent<TestNoop>();
  go->SendMessage("Damage", OpArg(30.f));
  go->SendMessage("Say", OpArg("hello"));
  // A message that no component handles must simply have no effect.
  go->SendMessage("NobodyHasThis");
  EXPECT_EQ(a->health, 70);
  EXPECT_EQ(a->lastMessage, "hello");
  go->SetActive(false);
  go->SendMessage("Damage", OpArg(30.f));
  // Had the inactive object received the second message, health would be 40.
  EXPECT_EQ(a->health, 70);
}

TEST_F(ObjectsTest, EventListRunsSceneListenersThenCodeListeners) {
  GameObject* panel = GameObject::Create("Panel");
  GameObject* go = GameObject::Create("Button");
  auto* c = go->AddComponent<TestCreature>();
  EventList ev;
  ev.calls.push_back({Ref<Object>(panel), "GameObject", "SetActive", OpArg(false)});
  // The argument is an int while Damage takes a float, so the call also covers the conversion: 100
  // - 5 = 95.
  ev.calls.push_back({Ref<Object>(go), "TestCreature", "Damage", OpArg(5)});
  std::vector<int> order;
  // Health is read when the listener runs, not when it is added, so 95 proves that the Damage
  // entry came first; 100 would mean the reverse order.
  auto id = ev.AddListener([&] { order.push_back(c->health); });
  ev.Invoke();
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(order, std::vector<int>{95}) << "code listeners run after scene listeners";
  // Must come before the object is destroyed: the lambda reads through the raw pointer c, which
  // would dangle at the second Invoke.
  ev.RemoveListener(id);
  Object::Destroy(go);
  Step();
  ev.Invoke();  // the target is gone: skipped, logged
  EXPECT_EQ(order.size(), 1u);
  EXPECT_TRUE(Debug::Contains("target is gone"));
}

TEST_F(ObjectsTest, LookUpsSeeActiveObjectsOnly) {
  GameObject* a = GameObject::Create("Spider");
  a->SetTag("Player");
  GameObject* hud = GameObject::Create("HUD");
  GameObject* btn = GameObject::Create("PauseButton", hud->transform());
  btn->AddComponent<TestNoop>();
  EXPECT_EQ(GameObject::Find("Spider"), a);
  EXPECT_EQ(GameObject::Find("HUD/PauseButton"), btn);
  EXPECT_EQ(GameObject::FindWithTag("Player"), a);
  EXPECT_NE(FindObjectOfType<TestNoop>(), nullptr);
  // Only the parent is switched off. The button must vanish from look-ups because its hierarchy is
  // inactive, though its own flag is unchanged.
  hud->SetActive(false);
  a->SetActive(false);
  EXPECT_EQ(GameObject::Find("HUD/PauseButton"), nullptr);
  EXPECT_EQ(GameObject::FindWithTag("Player"), nullptr);
  EXPECT_EQ(FindObjectOfType<TestNoop>(), nullptr);
  // The tag changes while the object is inactive, so reactivation must list it under the new tag
  // and not the one it had when it was switched off.
  a->SetTag("Enemy");
  a->SetActive(true);
  EXPECT_EQ(GameObject::FindWithTag("Player"), nullptr) << "the index follows a changed tag";
  EXPECT_EQ(GameObject::FindWithTag("Enemy"), a);
}

TEST_F(ObjectsTest, HandlesStayEmptyWhenASlotIsReused) {
  Ref<GameObject> old = GameObject::Create("First");
  Object::Destroy(old.get());
  Step();
  // May take over the storage the first object gave up. The old handle must stay empty even then,
  // so it cannot go by the slot alone.
  GameObject* fresh = GameObject::Create("Second");
  EXPECT_FALSE(old);
  EXPECT_NE(old.get(), fresh);
}

TEST_F(ObjectsTest, TransformsComposeThroughParents) {
  GameObject* p = GameObject::Create("P");
  p->transform()->SetPosition({10, 0, 0});
  p->transform()->SetEulerAngles({0, 90, 0});
  GameObject* c = GameObject::Create("C", p->transform());
  c->transform()->SetLocalPosition({0, 0, 1});
  Vector3 w = c->transform()->position();
  // A quarter turn about y carries the local offset (0, 0, 1) onto world x: 10 + 1 = 11, with z
  // back at 0.
  EXPECT_NEAR(w.x, 11, 1e-4);
  EXPECT_NEAR(w.z, 0, 1e-4);
  c->transform()->SetParent(nullptr);  // keeps its world place
  EXPECT_NEAR(c->transform()->position().x, 11, 1e-4);
  // Angles turned into a quaternion and back must come out as the same three numbers.
  Vector3 e = Quaternion::Euler(30, 45, 60).eulerAngles();
  EXPECT_NEAR(e.x, 30, 1e-3);
  EXPECT_NEAR(e.y, 45, 1e-3);
  EXPECT_NEAR(e.z, 60, 1e-3);
}

TEST_F(ObjectsTest, EveryComponentReachesItsOwnObjectsTransformThroughCopiesAndNewParents) {
  GameObject* tmpl = Engine::CreateTemplateRoot("Beetle");
  tmpl->AddComponent<TestCreature>();
  GameObject::Create("Leg", tmpl->transform())->AddComponent<TestNoop>();
  GameObject* copy = Instantiate(tmpl);
  GameObject* other = GameObject::Create("Other");
  // The leg now hangs under Other, which is why the list below reaches it through other and not
  // through copy. A transform pointer cached from the old parent or from the template would show
  // up here.
  copy->transform()->GetChild(0)->SetParent(other->transform());
  Step();
  for (GameObject* go :
       {tmpl, tmpl->transform()->GetChild(0)->gameObject(), copy, other, other->transform()->GetChild(0)->gameObject()})
    for (const auto& c : go->components()) EXPECT_EQ(c->transform(), go->transform()) << go->name;
}

TEST_F(ObjectsTest, ASceneBuiltAfterScatteredRemovalsLiesInMemoryInCreationOrder) {
  if (!detail::kPooled) GTEST_SKIP() << "sanitizer builds take every object from the global heap";
  constexpr int kCount = 64;
  std::vector<GameObject*> old;
  for (int i = 0; i < kCount; ++i) {
    old.push_back(GameObject::Create("Old"));
    old.back()->AddComponent<TestNoop>();
  }
  // 37 and 64 share no factor, so i * 37 % 64 visits each index exactly once: 0, 37, 10, 47 and so
  // on. No object is destroyed twice and none is left out.
  for (int i = 0; i < kCount; ++i) Object::Destroy(old[size_t(i * 37 % kCount)]);  // freed in a stirred order
  Step();
  std::vector<const void*> made;
  SceneManager::RegisterBuilder("Fresh", [&] {
    for (int i = 0; i < kCount; ++i) {
      GameObject* go = GameObject::Create("New");
      // Adds three pointers per object in a fixed order, so entries three apart are of the same
      // kind.
      made.insert(made.end(), {go, go->transform(), go->AddComponent<TestNoop>()});
    }
  });
  ASSERT_TRUE(SceneManager::LoadNow("Fresh"));
  int backwards = 0;  // objects, transforms and components each in ascending addresses, none handed out twice
  // std::less orders pointers to unrelated objects, which the plain < operator does not guarantee.
  // Negating it also counts equal addresses, so memory handed out twice fails as well.
  for (size_t i = 3; i < made.size(); ++i) backwards += !std::less<const void*>()(made[i - 3], made[i]);
  EXPECT_EQ(backwards, 0);
}

TEST_F(ObjectsTest, ComponentLookUpsByClassFindSubclassesOnlyWhereTheyAreOne) {
  GameObject* g = GameObject::Create("Nest");
  auto* creature = g->AddComponent<TestCreature>();
  auto* beetle = g->AddComponent<TestBeetle>();
  auto* food = g->AddComponent<TestFood>();
  EXPECT_EQ(g->GetComponent<TestCreature>(), creature);
  EXPECT_EQ(g->GetComponent<TestBeetle>(), beetle);
  // The beetle is listed too because it is a kind of TestCreature, and the results follow the
  // order of adding.
  EXPECT_EQ(g->GetComponents<TestCreature>(), (std::vector<TestCreature*>{creature, beetle}));
  EXPECT_EQ(g->GetComponent<Behaviour>(), creature);
  // The interface is a second base, so its pointer may differ from the component's address; the
  // cast makes the comparison use the adjusted one.
  EXPECT_EQ(g->GetComponent<TestEdible>(), static_cast<TestEdible*>(food));
  EXPECT_EQ(g->GetComponent<TestNoop>(), nullptr);
  EXPECT_EQ(g->GetComponent<TestGrub>(), nullptr) << "no description of its own: none of these is one";
  GameObject* child = GameObject::Create("Egg", g->transform());
  auto* inner = child->AddComponent<TestBeetle>();
  EXPECT_EQ(child->GetComponentInParent<TestFood>(), food);
  // The object's own match comes before the child's. The plain creature is left out, since a base
  // is not its subclass.
  EXPECT_EQ(g->GetComponentsInChildren<TestBeetle>(), (std::vector<TestBeetle*>{beetle, inner}));
}
