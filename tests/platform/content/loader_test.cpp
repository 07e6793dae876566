// Loading scenes: fields and references through the class descriptions, the lifecycle after every
// reference is set, template instances with overrides, and scenes that are refused whole.

#include <gmock/gmock.h>

#include "platform/content/content.h"
#include "support/content_fixture.h"
#include "platform/core/engine.h"
#include "platform/core/event_list.h"
#include "platform/render/model.h"

using namespace engine;
using testing::HasSubstr;
using testing_support::ContentTest;

// Feeds JSON scenes and templates to the content loader and checks either the live objects that
// come out or the error text that comes back. Tests expecting success write their templates first,
// load a scene with OpenAndLoad and look the objects up in the running world. Tests expecting a
// refusal ask a ContentSource or Content::Open for its message, and some then check that the world
// or the scene list is as it was. In the JSON, "#" starts a path to an object and "@" names a
// template. The world, the scene list and the cached templates are shared state, so files must be
// in place before the load that reads them.
class LoaderTest : public ContentTest {};

TEST_F(LoaderTest, FieldsAndReferencesAreSetBeforeAwake) {
  // A points at B and B/Child, which come later in the file, so these references can only be
  // resolved once the whole tree exists. The same "#B" is given to an object field and to a
  // component field, and the field's type decides what it yields.
  ASSERT_TRUE(OpenAndLoad(R"({
    "objects": [
      {"name": "A", "components": [
        {"type": "ContentTestThing", "count": -4, "speed": 0.25, "title": "ant", "armed": true,
         "home": [4, 5, 6], "tint": "#ff000080", "mood": 1,
         "buddy": "#B", "anchor": "#B/Child", "peer": "#B",
         "crowd": ["#B", "#B/Child", null],
         "route": [{"label": "first", "point": "#B/Child"}, {"label": "second"}],
         "onPoke": [{"target": "#B", "type": "ContentTestThing", "op": "Poke", "arg": 10},
                    {"target": "#B/Child", "op": "SetActive", "arg": false}]}
      ]},
      {"name": "B", "components": [{"type": "ContentTestOther"}, {"type": "ContentTestThing"}],
       "children": [{"name": "Child"}]}
    ]
  })"));
  GameObject* a = GameObject::Find("A");
  GameObject* b = GameObject::Find("B");
  GameObject* child = GameObject::Find("B/Child");
  auto* t = a->GetComponent<ContentTestThing>();
  EXPECT_EQ(t->count, -4);
  EXPECT_FLOAT_EQ(t->speed, 0.25f);
  EXPECT_EQ(t->title, "ant");
  EXPECT_TRUE(t->armed);
  EXPECT_EQ(t->home, Vector3(4, 5, 6));
  // The last two hex digits of the tint are alpha: 0x80 is 128, so 128/255 is expected, with a
  // small tolerance for float rounding.
  EXPECT_NEAR(t->tint.a, 128.f / 255.f, 1e-6);
  EXPECT_EQ(t->mood, ContentTestMood::Angry);
  EXPECT_EQ(t->buddy.get(), b);
  EXPECT_EQ(t->anchor.get(), child->transform());
  EXPECT_EQ(t->peer.get(), b->GetComponent<ContentTestThing>()) << "\"#B\" picks the component of the field's type";
  ASSERT_EQ(t->crowd.size(), 3u);
  EXPECT_EQ(t->crowd[1].get(), child);
  // A null in a list keeps its place, which is why the size above is 3, and its entry reads as not
  // set.
  EXPECT_FALSE(t->crowd[2].WasSet());
  EXPECT_EQ(t->route.at(0).point.get(), child->transform());
  EXPECT_EQ(t->route.at(1).label, "second");
  EXPECT_TRUE(t->buddySetAtAwake);
  EXPECT_EQ(t->awakeCalls, 1);

  // Runs both listeners. Poke's 10 takes B's count from its default of 3 to 13, and the entry
  // without a "type" calls SetActive on the object itself, turning Child off.
  t->onPoke.Invoke();
  EXPECT_EQ(b->GetComponent<ContentTestThing>()->count, 13);
  EXPECT_FALSE(child->activeSelf());
}

TEST_F(LoaderTest, InactiveObjectsAndDisabledBehavioursWaitAsTheLifecycleSays) {
  // One object is inactive and the other is active with a disabled behaviour. The two cases
  // differ: the disabled behaviour still gets Awake, while the one on the inactive object gets
  // nothing yet.
  ASSERT_TRUE(OpenAndLoad(R"({"objects": [
    {"name": "Off", "active": false, "components": [{"type": "ContentTestThing"}]},
    {"name": "On", "tag": "Player", "layer": 8, "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
     "components": [{"type": "ContentTestThing", "enabled": false}]}
  ]})"));
  EXPECT_EQ(GameObject::Find("Off"), nullptr) << "Find sees active objects only";
  GameObject* on = GameObject::FindWithTag("Player");
  ASSERT_NE(on, nullptr);
  EXPECT_EQ(on->layer, 8);
  // A turn of 90 degrees about y swings forward from +z to +x, so its x comes out near 1. The
  // tolerance covers the rounding of the trigonometry.
  EXPECT_NEAR(on->transform()->forward().x, 1.f, 1e-5);
  EXPECT_EQ(on->transform()->localScale(), Vector3(2, 2, 2));
  auto* disabled = on->GetComponent<ContentTestThing>();
  EXPECT_FALSE(disabled->enabled());
  EXPECT_EQ(disabled->awakeCalls, 1);
  EXPECT_EQ(disabled->enableCalls, 0);

  // Find skips inactive objects, so this one is reached through the scene's roots; it is listed
  // first in the file and is therefore at index 0.
  GameObject* off = SceneManager::GetActiveScene().GetRootGameObjects().at(0);
  auto* sleeping = off->GetComponent<ContentTestThing>();
  EXPECT_EQ(sleeping->awakeCalls, 0);
  // No frame is stepped here: Awake and OnEnable both run inside SetActive, so the counts can be
  // checked right after it.
  off->SetActive(true);
  EXPECT_EQ(sleeping->awakeCalls, 1);
  EXPECT_EQ(sleeping->enableCalls, 1);
}

TEST_F(LoaderTest, TemplateInstancesTakeOverridesAndKeepTheirReferencesInside) {
  // Paths inside a template are relative to its own root: "#." is the root and "#Head" a child of
  // it. That lets several instances live in one scene without their references crossing.
  Write("templates/Bug.json", R"({
    "name": "Bug", "tag": "Enemy",
    "components": [{"type": "ContentTestThing", "count": 1, "buddy": "#.", "anchor": "#Head", "peer": "#."}],
    "children": [{"name": "Head", "components": [{"type": "ContentTestOther", "level": 2}]}]
  })");
  // An override key is "Type.field" for a component on the instance's root, or "Child:Type.field"
  // for one further down. "components" and "children" beside the overrides add to what the
  // template brings.
  ASSERT_TRUE(OpenAndLoad(R"({"objects": [
    {"name": "Target"},
    {"template": "@Bug", "position": [1, 0, 0]},
    {"template": "@Bug", "name": "Big Bug", "scale": [3, 3, 3],
     "overrides": {"ContentTestThing.count": 9, "ContentTestThing.crowd": ["#Target"],
                   "Head:ContentTestOther.level": 5, "ContentTestThing.enabled": false},
     "components": [{"type": "ContentTestOther", "level": 7}],
     "children": [{"name": "Hat"}]}
  ]})"));
  // The first instance gives no name, so it keeps the template's name, Bug.
  GameObject* bug = GameObject::Find("Bug");
  GameObject* big = GameObject::Find("Big Bug");
  ASSERT_NE(bug, nullptr);
  ASSERT_NE(big, nullptr);
  auto* plain = bug->GetComponent<ContentTestThing>();
  auto* changed = big->GetComponent<ContentTestThing>();
  EXPECT_EQ(bug->tag(), "Enemy");
  EXPECT_EQ(plain->count, 1);
  EXPECT_EQ(plain->buddy.get(), bug) << "\"#.\" is the instance's own root";
  EXPECT_EQ(plain->anchor.get(), GameObject::Find("Bug/Head")->transform());
  // The two anchors must lead to two different heads. A reference resolved once for the template
  // and then shared would fail one of these checks.
  EXPECT_EQ(changed->anchor.get(), GameObject::Find("Big Bug/Head")->transform());
  EXPECT_EQ(changed->count, 9);
  EXPECT_FALSE(changed->enabled());
  EXPECT_EQ(changed->crowd.at(0).get(), GameObject::Find("Target")) << "override paths are the scene's";
  EXPECT_EQ(GameObject::Find("Big Bug/Head")->GetComponent<ContentTestOther>()->level, 5);
  // The other instance keeps the template's 2, which shows that an override changes one instance
  // and not the template behind them both.
  EXPECT_EQ(GameObject::Find("Bug/Head")->GetComponent<ContentTestOther>()->level, 2);
  // The template puts a ContentTestOther only on Head, so the first one on the root is the one
  // this scene added.
  EXPECT_EQ(big->GetComponents<ContentTestOther>().at(0)->level, 7);
  EXPECT_NE(GameObject::Find("Big Bug/Hat"), nullptr);
  EXPECT_EQ(big->transform()->localScale(), Vector3(3, 3, 3));
}

TEST_F(LoaderTest, TemplateReferencesGiveTheCachedTemplateUntilTheWorldIsReset) {
  // Web refers to itself with "@Web", so resolving its own field must not start loading it again
  // without end.
  Write("templates/Web.json", R"({"name": "Web", "components": [{"type": "ContentTestThing", "buddy": "@Web"}],
    "children": [{"name": "Strand", "components": [{"type": "ContentTestOther"}]}]})");
  // Three field types take a template reference: the object field gets the template's root, the
  // component field gets the matching component on it, and "@Web/Strand" reaches the transform of
  // a child.
  ASSERT_TRUE(OpenAndLoad(R"({"objects": [
    {"name": "Shooter", "components": [{"type": "ContentTestThing", "buddy": "@Web", "peer": "@Web",
                                        "anchor": "@Web/Strand"}]}
  ]})"));
  auto* shooter = GameObject::Find("Shooter")->GetComponent<ContentTestThing>();
  // Asking for the template by name must give the very object the scene's fields already hold,
  // which the pointer comparisons below check.
  GameObject* web = Templates::Load("Web");
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(shooter->buddy.get(), web);
  EXPECT_EQ(shooter->peer.get(), web->GetComponent<ContentTestThing>());
  EXPECT_EQ(shooter->anchor.get(), web->transform()->Find("Strand"));
  EXPECT_EQ(web->GetComponent<ContentTestThing>()->buddy.get(), web) << "a template may name itself";
  EXPECT_FALSE(web->activeInHierarchy());
  EXPECT_EQ(web->GetComponent<ContentTestThing>()->awakeCalls, 0) << "templates never wake";
  EXPECT_EQ(Templates::NameOf(web), "Web");
  EXPECT_EQ(Engine::ObjectCount(), 1u) << "templates are not scene objects";

  // Instantiating remaps the template's reference to itself, so the copy's buddy is the copy and
  // not Web. The copy is also active, so its Awake runs within this call although the template's
  // has not run.
  GameObject* copy = Instantiate(web, Vector3(0, 1, 0), Quaternion{});
  EXPECT_EQ(copy->GetComponent<ContentTestThing>()->buddy.get(), copy) << "self references follow the copy";
  EXPECT_EQ(copy->GetComponent<ContentTestThing>()->awakeCalls, 1);

  // The pointers taken so far belong to the world being reset, so nothing after this line may use
  // shooter, web or copy.
  Engine::Reset();
  GameObject* again = Templates::Load("Web");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->transform()->Find("Strand")->gameObject()->GetComponent<ContentTestOther>() != nullptr, true);
  EXPECT_EQ(Templates::Load("Web"), again) << "cached";
  // A missing template gives null rather than stopping the program, and the log names the file
  // that was looked for.
  EXPECT_EQ(Templates::Load("Nope"), nullptr);
  EXPECT_TRUE(Debug::Contains("templates/Nope.json"));
}

// Each kind of mistake names its file, the object's path and the field, and nothing is created.
TEST_F(LoaderTest, ProblemsNameFileObjectAndFieldAndNothingIsBuilt) {
  // Used by the one case marked inTemplate: the scene itself is well formed and the mistake lies
  // in the template it names.
  Write("templates/Broken.json", R"({"name": "Broken", "components": [{"type": "ContentTestThing", "count": "x"}]})");
  struct Case {
    const char* what;
    const char* scene;
    const char* object;  // "" when the problem is about the whole file
    const char* field;
    const char* message;
    // When true, the message must name the template's file instead of the scene's.
    bool inTemplate = false;
  };
  const Case cases[] = {
      {"unknown component type", R"({"objects": [{"name": "HUD", "components": [{"type": "ContentTestThnig"}]}]})",
       "HUD", "components[0].type", "did you mean \"ContentTestThing\""},
      {"unknown field", R"({"objects": [{"name": "HUD", "components": [{"type": "ContentTestThing", "cuont": 1}]}]})",
       "HUD", "ContentTestThing.cuont", "did you mean \"count\""},
      {"wrong value type", R"({"objects": [{"name": "HUD", "children": [{"name": "Bar",
         "components": [{"type": "ContentTestThing", "home": [1, "two", 3]}]}]}]})",
       "HUD/Bar", "ContentTestThing.home", "expected [x, y, z]"},
      {"dangling reference", R"({"objects": [{"name": "HUD", "children": [{"name": "EatButton",
         "components": [{"type": "ContentTestThing", "onPoke": [{"target": "#HUD/Nope", "op": "SetActive"}]}]}]}]})",
       "HUD/EatButton", "ContentTestThing.onPoke[0].target", "no object at \"#HUD/Nope\""},
      {"missing component on the target", R"({"objects": [{"name": "A", "components": [{"type": "ContentTestThing",
         "peer": "#B"}]}, {"name": "B"}]})",
       "A", "ContentTestThing.peer", "\"#B\" has no ContentTestThing"},
      {"missing template", R"({"objects": [{"name": "Spawner", "components": [{"type": "ContentTestThing",
         "buddy": "@Ghost"}]}]})",
       "Spawner", "ContentTestThing.buddy", "no template \"@Ghost\""},
      {"missing template instance", R"({"objects": [{"template": "@Ghost", "name": "G"}]})", "G", "template",
       "templates/Ghost.json"},
      {"template with a problem", R"({"objects": [{"template": "@Broken"}]})", "Broken", "ContentTestThing.count",
       "expected a number", true},
      {"invalid JSON", "{\"objects\": [\n  {\"name\": \"A\",}\n]}", "", "", "invalid JSON: parse error at line 2"},
      {"unknown object key", R"({"objects": [{"name": "A", "postion": [0, 0, 0]}]})", "A", "postion",
       "did you mean \"position\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty world, so objects of the case before cannot disturb the count
    // taken below.
    Engine::Reset();
    Write("scenes.json", R"({"scenes": ["Good", "Bad"]})");
    Write("scenes/Good.json", R"({"objects": [{"name": "Keeper"}]})");
    Write("scenes/Bad.json", c.scene);
    std::string error;
    // Opening succeeds although the listed scene Bad is faulty: its contents are checked only when
    // it is prepared or loaded.
    ASSERT_TRUE(Content::Open(dir(), error)) << error;
    ASSERT_TRUE(SceneManager::LoadNow("Good"));
    // Taken after Good is loaded, so it includes Keeper and serves as the baseline for the refused
    // load.
    size_t before = Engine::ObjectCount();

    // LoadNow only says yes or no, so the message is read from a separate source on the same
    // folder, and the real load is tried afterwards.
    ContentSource source(dir());
    EXPECT_FALSE(source.Prepare("Bad", error));
    std::string file = c.inTemplate ? TemplateFile("Broken") : SceneFile("Bad");
    EXPECT_THAT(error, HasSubstr(file + ": "));
    // Tests the first character, so an empty string skips the check. The field check below works
    // the same way.
    if (*c.object) {
      EXPECT_THAT(error, HasSubstr("object \"" + std::string(c.object) + "\""));
    }
    if (*c.field) {
      EXPECT_THAT(error, HasSubstr("field \"" + std::string(c.field) + "\""));
    }
    EXPECT_THAT(error, HasSubstr(c.message));

    EXPECT_FALSE(SceneManager::LoadNow("Bad"));
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Good") << "the previous scene stays";
    EXPECT_EQ(Engine::ObjectCount(), before) << "nothing of the bad scene was created";
    EXPECT_NE(GameObject::Find("Keeper"), nullptr);
  }
}

TEST_F(LoaderTest, EveryProblemOfAFileIsReportedAtOnce) {
  Write("scenes.json", R"({"scenes": ["Bad"]})");
  // Mistakes are spread over components, objects and nested children, so reading has to go on past
  // each of them. The two roots named B make "#B" ambiguous for C, and "B" without a leading "#"
  // or "@" is not a reference at all.
  Write("scenes/Bad.json", R"({"objects": [
    {"name": "A", "components": [{"type": "NoSuchThing"}, {"type": "ContentTestThing", "count": 1.5, "bogus": 1,
                                  "buddy": "#Z", "anchor": "B", "enabled": "yes"}]},
    {"name": "B", "layer": "x", "children": [{"tag": "T"}, 42]},
    {"name": "B", "components": [{"type": "MeshModel", "enabled": false, "parts": [{"shape": "cube"}]}]},
    {"name": "C", "components": [{"type": "ContentTestThing", "buddy": "#B"}]}
  ]})");
  std::string error;
  ContentSource source(dir());
  ASSERT_FALSE(source.Prepare("Bad", error));
  for (const char* expected : {
           "object \"A\", field \"components[0].type\": unknown component type \"NoSuchThing\"",
           "field \"ContentTestThing.count\": expected a whole number",
           "field \"ContentTestThing.bogus\": ContentTestThing has no field \"bogus\"",
           "field \"ContentTestThing.buddy\": no object at \"#Z\"",
           "field \"ContentTestThing.anchor\": expected a reference",
           "field \"ContentTestThing.enabled\": expected true or false",
           "object \"B\", field \"layer\"",
           "object \"B\", field \"children[0]\": an object needs a \"name\"",
           "field \"children[1]\": expected an object",
           "field \"MeshModel.enabled\": MeshModel is not a behaviour",
           "field \"MeshModel.parts[0].shape\": expected one of \"box\", \"sphere\"",
           "object \"C\", field \"ContentTestThing.buddy\": \"#B\" is ambiguous",
       })
    EXPECT_THAT(error, HasSubstr(expected));
  // Problems are separated by line breaks with none at the end, so 11 breaks mean 12 problems.
  // This matches the 12 texts above and catches extra or repeated reports as well.
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n') + 1, 12) << error;
}

TEST_F(LoaderTest, TemplatesThatContainThemselvesAreRefused) {
  Write("templates/Egg.json", R"({"name": "Egg", "children": [{"template": "@Hen"}]})");
  Write("templates/Hen.json", R"({"name": "Hen", "children": [{"template": "@Egg"}]})");
  ContentSource source(dir());
  std::string error;
  EXPECT_FALSE(source.CheckTemplate("Egg", error));
  EXPECT_THAT(error, HasSubstr("template \"@Egg\" would contain itself (Egg > Hen > Egg)"));
  // The error is placed in Hen, since it is Hen's "@Egg" that closes the loop, even though the
  // check began at Egg.
  EXPECT_THAT(error, HasSubstr(TemplateFile("Hen")));
}

TEST_F(LoaderTest, HostileFilesAreRefusedWithAMessage) {
  // 2000 nested arrays that are valid JSON, so the refusal has to come from the depth limit and
  // not from a syntax error.
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "[";
  for (int i = 0; i < 2000; ++i) deep += "]";
  // 120 objects, each the child of the one before, which is past the limit of 100 levels. The
  // closing loop must run as often as the opening one to keep the JSON valid.
  std::string tall = R"({"objects": [)";
  for (int i = 0; i < 120; ++i) tall += R"({"name": "L", "children": [)";
  for (int i = 0; i < 120; ++i) tall += "]}";
  tall += "]}";
  // The numbers sit outside their fields' types: 2147483648 is one more than the largest 32-bit
  // int, 1e300 is far beyond it, and -1e39 is below the lowest float, about -3.4e38.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "invalid JSON"},
      {"[1, 2]", "a scene file is {\"objects\""},
      {"{\"objects\": " + deep + "}", "values nest more than"},
      {tall, "objects nest more than 100 levels"},
      {R"({"objects": [{"name": "A/B"}]})", "cannot contain \"/\""},
      {R"({"objects": [{"template": "@../../etc/passwd"}]})", "may not contain \"..\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "ContentTestThing", "onPoke": [{"target": "#A", "type": 5, "op": "Poke"}]}]}]})",
       "cannot read this value"},
      {R"({"objects": [{"name": "A", "components": [{"type": "ContentTestThing", "count": 1e300}]}]})",
       "expected a whole number in range"},
      {R"({"objects": [{"name": "A", "components": [{"type": "ContentTestThing", "count": 2147483648}]}]})",
       "expected a whole number in range"},
      {R"({"objects": [{"name": "A", "components": [{"type": "ContentTestThing", "speed": -1e39}]}]})",
       "field \"ContentTestThing.speed\": expected a number in range"},
  };
  ContentSource source(dir());
  for (const Case& c : cases) {
    std::string error;
    // Takes the text directly, without a file on disk; the name passed in is only what the message
    // should quote.
    EXPECT_FALSE(source.PrepareText("fuzzed.json", c.text, error));
    EXPECT_THAT(error, HasSubstr(c.message)) << c.text.substr(0, 80);
    EXPECT_THAT(error, HasSubstr("fuzzed.json"));
  }
  // Checked once after the whole loop, so an object left behind by any of the cases would show
  // here.
  EXPECT_EQ(Engine::ObjectCount(), 0u);
}

TEST_F(LoaderTest, TheSceneListIsCheckedOnOpen) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"scenes": []})", "at least one scene"},
      {R"({"scenes": ["A", "A"]})", "\"A\" is listed twice"},
      {R"({"scenes": ["A", 3]})", "field \"scenes[1]\": expected a scene name"},
      {R"({"levels": ["A"]})", "expected {\"scenes\""},
  };
  // Gives the list a known value, so that a failed open which cleared or replaced it would be
  // noticed after the loop.
  SceneManager::SetSceneList({"Before"});
  for (const Case& c : cases) {
    Write("scenes.json", c.text);
    std::string error;
    EXPECT_FALSE(Content::Open(dir(), error));
    EXPECT_THAT(error, HasSubstr(c.message));
    EXPECT_THAT(error, HasSubstr("scenes.json"));
  }
  EXPECT_EQ(SceneManager::sceneList(), std::vector<std::string>{"Before"}) << "a failed open changes nothing";
  std::string error;
  // A folder that does not exist is reported with its path, to help someone who passed the wrong
  // one.
  EXPECT_FALSE(Content::Open(dir() + "/missing", error));
  EXPECT_THAT(error, HasSubstr("is \"" + dir() + "/missing\" a content folder?"));
}

// Checking a value may check a template whose components are of the same class, in the middle of
// reading an event list: the outer list must come out whole.
TEST_F(LoaderTest, ATemplateCheckedInTheMiddleOfAValueLeavesThatValueAlone) {
  // Bell fills the same field of the same class as the scene below, so reading it goes through the
  // same description as the outer list.
  Write("templates/Bell.json", R"({"name": "Bell", "components": [{"type": "ContentTestThing",
    "onPoke": [{"target": "#.", "op": "SetActive", "arg": true}]}]})");
  // "@Bell" stands in the first entry, so the template is checked while two more entries are still
  // to be read. If the inner list leaked into the outer one, the size or the targets would be
  // wrong.
  ASSERT_TRUE(OpenAndLoad(R"({"objects": [{"name": "Ringer", "components": [{"type": "ContentTestThing",
    "onPoke": [{"target": "@Bell", "op": "SetActive", "arg": true},
               {"target": "#Ringer", "type": "ContentTestThing", "op": "Poke", "arg": 1},
               {"target": "#Ringer", "type": "ContentTestThing", "op": "Poke", "arg": 2}]}]}]})"));
  auto* ringer = GameObject::Find("Ringer")->GetComponent<ContentTestThing>();
  ASSERT_EQ(ringer->onPoke.calls.size(), 3u);
  EXPECT_EQ(ringer->onPoke.calls[0].target.get(), Templates::Load("Bell"));
  ringer->onPoke.Invoke();
  // From the default of 3, the two pokes add 1 and 2, giving 6. A lost or doubled entry would give
  // another sum.
  EXPECT_EQ(ringer->count, 6);
}

TEST_F(LoaderTest, AListenerArgumentBeyondTheOperationsRangeIsClamped) {
  // Count starts at 0 because Poke adds to it: the clamped argument is already the largest int,
  // and adding it to the default of 3 would overflow.
  ASSERT_TRUE(OpenAndLoad(R"({"objects": [{"name": "A", "components": [{"type": "ContentTestThing", "count": 0,
    "onPoke": [{"target": "#A", "type": "ContentTestThing", "op": "Poke", "arg": 1e30}]}]}]})"));
  auto* a = GameObject::Find("A")->GetComponent<ContentTestThing>();
  a->onPoke.Invoke();
  EXPECT_EQ(a->count, std::numeric_limits<int>::max());
}
