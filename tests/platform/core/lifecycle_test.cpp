// The lifecycle and frame order that every game component relies on.

#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/engine.h"
#include "support/world.h"

using namespace engine;
using testing_support::WorldTest;

namespace {
// Records lifecycle callbacks as "object.callback" strings in this one list and compares their
// order with what is expected. Tests build objects, move the world on with Step or RunFor, and
// read the list through Calls, which picks out one object's entries. Two further components create
// an object or enable a behaviour from inside a callback, to test changes made in the middle of a
// frame. The list is global and outlives a test, so SetUp empties it.
std::vector<std::string> g_calls;
// Entries are told apart only by object name, so objects a test wants to follow separately need
// different names.
void Note(const Behaviour* b, const char* what) { g_calls.push_back(b->gameObject()->name + "." + what); }
}  // namespace

// Records every callback it receives.
class TestRecorder : public Behaviour {
  ENGINE_COMPONENT(TestRecorder)
 public:
  int updates = 0;
  int fixedUpdates = 0;
  void Awake() override { Note(this, "Awake"); }
  void OnEnable() override { Note(this, "OnEnable"); }
  void Start() override { Note(this, "Start"); }
  void Update() override {
    ++updates;
    Note(this, "Update");
  }
  // Only counted, not noted, because fixed steps do not line up with frames and would make the
  // expected call lists hard to state.
  void FixedUpdate() override { ++fixedUpdates; }
  void LateUpdate() override { Note(this, "LateUpdate"); }
  void OnDisable() override { Note(this, "OnDisable"); }
  void OnDestroy() override { Note(this, "OnDestroy"); }
};
ENGINE_DESCRIBE(TestRecorder, Behaviour) {}

// Adds a recorder to a new object during its first Update.
class TestSpawnerInUpdate : public Behaviour {
  ENGINE_COMPONENT(TestSpawnerInUpdate)
 public:
  TestRecorder* spawned = nullptr;
  void Update() override {
    // The pointer also serves as the guard that keeps later frames from spawning again.
    if (!spawned) spawned = GameObject::Create("Spawned")->AddComponent<TestRecorder>();
  }
};
ENGINE_DESCRIBE(TestSpawnerInUpdate, Behaviour) {}

// Enables `other` when it starts.
class TestEnablerOnStart : public Behaviour {
  ENGINE_COMPONENT(TestEnablerOnStart)
 public:
  Behaviour* other = nullptr;
  // Uses the pointer unchecked, so a test must set `other` after AddComponent and before the frame
  // in which this behaviour starts.
  void Start() override { other->SetEnabled(true); }
};
ENGINE_DESCRIBE(TestEnablerOnStart, Behaviour) {}

class LifecycleTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    g_calls.clear();
  }
  // Returns one object's callbacks in order, without the name. The dot is part of the match, so
  // "W1" does not pick up "W10.Start".
  static std::vector<std::string> Calls(const std::string& prefix) {
    std::vector<std::string> out;
    for (auto& c : g_calls)
      if (c.rfind(prefix + ".", 0) == 0) out.push_back(c.substr(prefix.size() + 1));
    return out;
  }
};

TEST_F(LifecycleTest, ActiveObjectAwakesAtCreationAndStartsBeforeItsFirstUpdate) {
  GameObject::Create("A")->AddComponent<TestRecorder>();
  // No frame has run yet: Awake and OnEnable happen inside AddComponent on an active object.
  EXPECT_EQ(Calls("A"), (std::vector<std::string>{"Awake", "OnEnable"}));
  Step();
  EXPECT_EQ(Calls("A"), (std::vector<std::string>{"Awake", "OnEnable", "Start", "Update", "LateUpdate"}));
}

TEST_F(LifecycleTest, AwakeOfAnInactiveObjectWaitsForItsFirstActivation) {
  GameObject* go = GameObject::Create("A");
  // Must come before AddComponent, or Awake would run as soon as the recorder is added.
  go->SetActive(false);
  auto* r = go->AddComponent<TestRecorder>();
  Step(3);
  EXPECT_TRUE(Calls("A").empty());
  go->SetActive(true);
  EXPECT_EQ(Calls("A"), (std::vector<std::string>{"Awake", "OnEnable"}));
  go->SetActive(false);
  // The second activation brings OnEnable but no second Awake, which runs once in a component's
  // life.
  go->SetActive(true);
  EXPECT_EQ(Calls("A"), (std::vector<std::string>{"Awake", "OnEnable", "OnDisable", "OnEnable"}));
  Step();
  // The three frames stepped while the object was inactive left no updates behind, so only the
  // last one counts.
  EXPECT_EQ(r->updates, 1);
}

TEST_F(LifecycleTest, AnInactiveParentKeepsItsChildrenAsleep) {
  GameObject* parent = GameObject::Create("P");
  parent->SetActive(false);
  GameObject* child = GameObject::Create("C", parent->transform());
  child->AddComponent<TestRecorder>();
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(Calls("C").empty());
  parent->SetActive(true);
  EXPECT_EQ(Calls("C"), (std::vector<std::string>{"Awake", "OnEnable"}));
}

TEST_F(LifecycleTest, AComponentCreatedDuringUpdateStartsInTheNextFrame) {
  auto* spawner = GameObject::Create("S")->AddComponent<TestSpawnerInUpdate>();
  Step();  // Start + first Update of the spawner creates the recorder
  ASSERT_NE(spawner->spawned, nullptr);
  EXPECT_EQ(Calls("Spawned"), (std::vector<std::string>{"Awake", "OnEnable"}));
  // Waking is immediate but starting is not: the recorder missed this frame's look for behaviours
  // to start, so it gets neither Update nor LateUpdate until the next one.
  EXPECT_FALSE(spawner->spawned->started());
  Step();
  EXPECT_EQ(Calls("Spawned"), (std::vector<std::string>{"Awake", "OnEnable", "Start", "Update", "LateUpdate"}));
}

TEST_F(LifecycleTest, ADisabledComponentNeitherStartsNorUpdatesUntilEnabled) {
  auto* r = GameObject::Create("A")->AddComponent<TestRecorder>();
  // The recorder was enabled on creation, so turning it off gives an OnDisable although it has not
  // started yet.
  r->SetEnabled(false);
  Step(2);
  EXPECT_EQ(Calls("A"), (std::vector<std::string>{"Awake", "OnEnable", "OnDisable"}));
  r->SetEnabled(true);
  Step();
  EXPECT_EQ(r->updates, 1);
  // Indexes 0 to 3 are Awake, OnEnable, OnDisable and the second OnEnable, so Start must be next,
  // ahead of the first Update.
  EXPECT_EQ(Calls("A").at(4), "Start");
}

TEST_F(LifecycleTest, DestroyedObjectIsFoundAndCountedUntilTheEndOfTheFrame) {
  GameObject* go = GameObject::Create("Doomed");
  go->SetTag("Enemy");
  go->AddComponent<TestRecorder>();
  // The handles notice the removal. The raw pointer go is good only until the second Step and must
  // not be followed after it.
  Ref<GameObject> handle = go;
  Ref<TestRecorder> comp = go->GetComponent<TestRecorder>();
  Step();
  size_t before = Engine::ObjectCount();

  // Only marks the object. Until the next frame ends it can still be found by name and by tag, and
  // it still counts.
  Object::Destroy(go);
  EXPECT_EQ(GameObject::Find("Doomed"), go);
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("Enemy").size(), 1u);
  EXPECT_EQ(Engine::ObjectCount(), before);
  EXPECT_TRUE(handle);
  EXPECT_TRUE(Calls("Doomed").back() == "LateUpdate");  // no OnDisable yet

  Step();
  EXPECT_FALSE(handle);
  EXPECT_FALSE(comp);
  EXPECT_EQ(handle.get(), nullptr);
  EXPECT_EQ(GameObject::Find("Doomed"), nullptr);
  EXPECT_TRUE(GameObject::FindGameObjectsWithTag("Enemy").empty());
  EXPECT_EQ(Engine::ObjectCount(), before - 1);
  auto calls = Calls("Doomed");
  // Looks at the last two calls only, so whatever the final frame ran before the removal does not
  // matter.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
            (std::vector<std::string>{"OnDisable", "OnDestroy"}));
}

TEST_F(LifecycleTest, DestroyWithADelayCountsGameTime) {
  GameObject* go = GameObject::Create("Later");
  Ref<GameObject> h = go;
  Object::Destroy(go, 1.f);
  RunFor(0.9f);
  EXPECT_TRUE(h);
  // The five seconds at scale 0 add nothing to the delay. Game time is 0.9 before them and reaches
  // 1.1 after the last 0.2, which passes the 1 second asked for.
  Time::timeScale = 0;
  RunFor(5.f);
  EXPECT_TRUE(h) << "a delayed removal waits in game time";
  Time::timeScale = 1;
  RunFor(0.2f);
  EXPECT_FALSE(h);
}

TEST_F(LifecycleTest, DestroyingAParentTakesItsChildrenAndRemovingAComponentKeepsTheObject) {
  GameObject* parent = GameObject::Create("P");
  GameObject* child = GameObject::Create("C", parent->transform());
  Ref<GameObject> childRef = child;
  auto* onParent = parent->AddComponent<TestRecorder>();
  Ref<TestRecorder> compRef = onParent;

  // Given a component, Destroy removes just that component, and its object lives on. Given the
  // object, as further down, it takes the children as well.
  Object::Destroy(onParent);
  EXPECT_EQ(parent->GetComponent<TestRecorder>(), onParent) << "a removed component stays until the frame ends";
  Step();
  EXPECT_FALSE(compRef);
  EXPECT_EQ(parent->GetComponent<TestRecorder>(), nullptr);
  EXPECT_EQ(GameObject::Find("P"), parent);

  Object::Destroy(parent);
  Step();
  EXPECT_FALSE(childRef);
}

TEST_F(LifecycleTest, UpdatesStopAtOnceWhenDeactivatedAndFixedStepsFollowGameTime) {
  auto* r = GameObject::Create("A")->AddComponent<TestRecorder>();
  RunFor(1.f);
  EXPECT_EQ(r->updates, 60);
  // One second makes 60 frames but 50 fixed steps, so a fixed step is 0.02 s and some frames have
  // none.
  EXPECT_EQ(r->fixedUpdates, 50);
  Time::timeScale = 0;
  RunFor(1.f);
  // The 60 frames at scale 0 still call Update, taking the count from 60 to 120, while no game
  // time builds up for fixed steps.
  EXPECT_EQ(r->updates, 120) << "Update still runs at time scale 0";
  EXPECT_EQ(r->fixedUpdates, 50) << "no fixed steps at time scale 0";
  EXPECT_EQ(Time::deltaTime, 0.f);
  Time::timeScale = 1;
  r->gameObject()->SetActive(false);
  RunFor(1.f);
  EXPECT_EQ(r->updates, 120);
}

TEST_F(LifecycleTest, DeltaTimeIsCappedAndScaled) {
  Time::timeScale = 0.5f;
  Step(1, 2.f);
  // The frame of 2 s is first cut to 1/3 s and then halved by the time scale, giving about 0.167.
  // The unscaled time keeps the full 2 s.
  EXPECT_FLOAT_EQ(Time::deltaTime, (1.f / 3.f) * 0.5f);
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime, 2.f);
}

TEST_F(LifecycleTest, AComponentEnabledByAnotherOnesStartAfterManyIdleFramesStartsTheNextFrame) {
  // The waiting one is ahead of its enabler in the start queue, so it cannot start in the same
  // look through the queue; nothing else changes afterwards.
  auto* waiting = GameObject::Create("A")->AddComponent<TestRecorder>();
  waiting->SetEnabled(false);
  GameObject* later = GameObject::Create("B");
  later->SetActive(false);
  later->AddComponent<TestEnablerOnStart>()->other = waiting;
  // Several idle frames let the start queue settle, so the later start cannot be owed to work
  // still pending from creation.
  Step(5);
  EXPECT_FALSE(waiting->started());
  later->SetActive(true);
  Step();
  // The enabler started in this frame and enabled the recorder, but the queue had already passed
  // the recorder's place.
  EXPECT_FALSE(waiting->started());
  Step();
  EXPECT_TRUE(waiting->started());
  // Start and the first Update fall in the same frame, so one update is expected and not zero.
  EXPECT_EQ(waiting->updates, 1);
}

TEST_F(LifecycleTest, WaitingBehavioursStartInTheOrderTheyCameHoweverLongTheyWaitedAndWhateverWentMeanwhile) {
  // Behaviours woken on objects made inactive before they could start wait for many frames,
  // while others come, start and go.
  auto* early = GameObject::Create("Early")->AddComponent<TestRecorder>();
  // Comes first in the queue and stays disabled, so whoever enables it later does so from behind
  // it.
  early->SetEnabled(false);
  std::vector<GameObject*> waiting;
  for (int i = 0; i < 150; ++i) {
    GameObject* go = GameObject::Create("W" + std::to_string(i));
    go->AddComponent<TestRecorder>();
    // Awake has already run, so the recorder is waiting for its Start when its object goes
    // inactive.
    go->SetActive(false);
    waiting.push_back(go);
  }
  // The last waiting one, once it starts, enables one that came before them all and one after.
  waiting.back()->AddComponent<TestEnablerOnStart>()->other = early;
  // A second enabler on the same object: the first one wakes early, this one wakes late. The
  // object is W149, and as 149 leaves 2 when divided by 3, it survives the removal of every third
  // object below.
  auto* enabler = waiting.back()->AddComponent<TestEnablerOnStart>();
  auto* late = GameObject::Create("Late")->AddComponent<TestRecorder>();
  late->SetEnabled(false);
  enabler->other = late;
  for (int i = 0; i < 100; ++i) GameObject::Create("Passing")->AddComponent<TestRecorder>();
  Step(3);
  // Removes W0, W3 and so on up to W147, 50 of the 150, leaving gaps in the queue. Their pointers
  // stay in the vector but are dead after the next Step, so later loops must skip indexes
  // divisible by 3.
  for (size_t i = 0; i < waiting.size(); i += 3) Object::Destroy(waiting[i]);
  Step(3);
  g_calls.clear();
  // Made active in the opposite order, they start in the order they came, in one frame; the one
  // enabled further up the queue than its enabler starts in the next.
  for (size_t i = waiting.size(); i-- > 0;)
    if (i % 3) waiting[i]->SetActive(true);
  // Returns the starts noted since the last call and empties the list, so the second use sees only
  // the second frame. The size check keeps size() - 6 from wrapping below zero on short entries; 6
  // is the length of ".Start".
  auto starts = [] {
    std::vector<std::string> out;
    for (const std::string& c : g_calls)
      if (c.size() > 6 && c.compare(c.size() - 6, 6, ".Start") == 0) out.push_back(c);
    g_calls.clear();
    return out;
  };
  Step();
  std::vector<std::string> expected;
  for (size_t i = 0; i < waiting.size(); ++i)
    if (i % 3) expected.push_back("W" + std::to_string(i) + ".Start");
  // Late stands behind W149 in the queue, so being enabled by W149's start still lets it start in
  // the same frame, after the 100 that were left.
  expected.push_back("Late.Start");
  EXPECT_EQ(starts(), expected);
  Step();
  EXPECT_EQ(starts(), std::vector<std::string>{"Early.Start"});
}
