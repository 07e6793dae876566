// The dump writes objects in the files' own form, every key and field included (defaults too), so
// a freshly loaded scene dumps to its file plus the defaults, and a dump loads back to itself.

#include <gmock/gmock.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "support/content_fixture.h"
#include "platform/content/dump.h"
#include "platform/core/engine.h"

using namespace engine;
using testing_support::ContentTest;

namespace {
// Loads scenes and templates from JSON, dumps the live objects back to JSON and compares the two.
// The comparison walks both values together and returns the path and values of the first mismatch,
// or an empty string when they agree. This enum picks how strict it is: a hand-written file may
// omit keys the dump fills with defaults, while a dump compared with its own reload must match key
// for key. Scene objects, persistent objects and single templates are dumped by separate calls.
enum class Extra { Refused, Allowed };

// Compares two JSON values field by field; numbers within 1e-4. Returns the first difference.
// With Extra::Allowed, keys of `got` that `want` does not have are fine.
std::string Difference(const Json& want, const Json& got, Extra extra = Extra::Refused, const std::string& at = "") {
  // Numbers are handled before the type check because JSON keeps integers and floats as different
  // types, so 4 and 4.0 would otherwise differ. The tolerance absorbs float rounding: 0.1 kept as
  // a float does not come back as exactly the same double.
  if (want.is_number() && got.is_number()) {
    return std::fabs(want.get<double>() - got.get<double>()) <= 1e-4 ? ""
                                                                     : at + ": " + want.dump() + " vs " + got.dump();
  }
  if (want.type() != got.type()) return at + ": " + want.dump() + " vs " + got.dump();
  if (want.is_object()) {
    // Each level adds to the path, so a mismatch deep down reads like
    // ".objects[1].children[0].name: ...".
    for (auto it = want.begin(); it != want.end(); ++it) {
      if (!got.contains(it.key())) return at + "." + it.key() + ": missing from the dump";
      std::string d = Difference(*it, got[it.key()], extra, at + "." + it.key());
      if (!d.empty()) return d;
    }
    // The mode is part of the loop condition, so with Extra::Allowed the loop body never runs. The
    // mode is also handed down, so it holds at every depth.
    for (auto it = got.begin(); it != got.end() && extra == Extra::Refused; ++it)
      if (!want.contains(it.key())) return at + "." + it.key() + ": only in the dump (" + it->dump() + ")";
    return "";
  }
  if (want.is_array()) {
    // Array lengths must match in both modes: Extra::Allowed excuses extra keys, not extra items,
    // and items are compared in order.
    if (want.size() != got.size())
      return at + ": " + std::to_string(want.size()) + " vs " + std::to_string(got.size()) + " items";
    for (size_t i = 0; i < want.size(); ++i) {
      std::string d = Difference(want[i], got[i], extra, at + "[" + std::to_string(i) + "]");
      if (!d.empty()) return d;
    }
    return "";
  }
  // Strings, booleans and null end up here and must be equal.
  return want == got ? "" : at + ": " + want.dump() + " vs " + got.dump();
}
}  // namespace

class DumpTest : public ContentTest {};

TEST_F(DumpTest, ALoadedSceneDumpsBackToItsFile) {
  Write("templates/Spark.json", R"({"name": "Spark"})");
  // Most values differ from the defaults, such as a count of 8 against 3, so a field lost in
  // loading or dumping shows up. The references cover objects, components, a template and a null
  // entry in a list.
  const char* scene = R"({
    "objects": [
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 2.5, -10], "rotation": [15, 30, 5]},
      {"name": "Rig", "active": false, "layer": 3, "scale": [2, 1, 0.5], "children": [
        {"name": "Arm", "position": [0.1, 0.2, 0.3], "components": [{"type": "ContentTestOther", "level": 4}]},
        {"name": "Hand"}
      ]},
      {"name": "Brain", "components": [
        {"type": "ContentTestThing", "enabled": false, "count": 8, "speed": 0.1, "title": "", "armed": true,
         "home": [0, 0, 0], "tint": [0.5, 0.25, 1, 1], "mood": 1,
         "buddy": "#Rig/Hand", "anchor": "#Rig/Arm", "peer": "#Brain", "crowd": ["#Rig", null, "@Spark"],
         "route": [{"label": "a", "point": "#Rig/Hand:Transform"}],
         "onPoke": [{"target": "#Brain:ContentTestThing", "type": "ContentTestThing", "op": "Poke", "arg": 2},
                    {"target": "#Rig", "type": "GameObject", "op": "SetActive", "arg": true}]},
        {"type": "ContentTestThing"},
        {"type": "MeshModel", "parts": [{"shape": "capsule", "position": [0, 1, 0], "slot": 1, "material": "emissive"}, {}],
         "palette": [[1, 0, 0, 1], [0, 1, 0, 1]], "skins": [[[0, 0, 1, 1]]], "skin": 0}
      ]}
    ]
  })";
  ASSERT_TRUE(OpenAndLoad(scene));
  Json file = Json::parse(scene);
  Json dump = DumpScene();
  EXPECT_EQ(Difference(file, dump, Extra::Allowed), "") << dump.dump(2);
  // What the file left out is written with its default: a reader of the dump needs no list of defaults.
  EXPECT_EQ(Difference(Json::parse(R"({"name": "Hand", "tag": "Untagged", "active": true, "layer": 0,
    "position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1], "components": [], "children": []})"),
                       dump["objects"][1]["children"][1]),
            "");
  // This is the second component on "Brain", written in the file with only its type. Extra keys
  // are refused, so a field added to ContentTestThing must be added to this list too.
  EXPECT_EQ(Difference(Json::parse(R"({"type": "ContentTestThing", "enabled": true, "count": 3, "speed": 1.5,
    "title": "thing", "armed": false, "home": [1, 2, 3], "tint": [1, 1, 1, 1], "mood": 0, "buddy": null,
    "anchor": null, "peer": null, "crowd": [], "route": [], "onPoke": []})"),
                       dump["objects"][2]["components"][1]),
            "");
  // A second load of the dump gives the same dump.
  ASSERT_TRUE(OpenAndLoad(dump.dump(), "Again"));
  // Strict in both directions: neither dump may hold a key the other lacks.
  EXPECT_EQ(Difference(dump, DumpScene()), "");
}

TEST_F(DumpTest, TemplatesDumpWithPathsFromTheirRootAndChangedValuesShow) {
  // "#." is the template's own root and "#Egg" a path below it, while "@Nest/Egg" names the same
  // child by way of the template's name.
  Write("templates/Nest.json", R"({"name": "Nest", "components": [{"type": "ContentTestThing", "buddy": "#.",
    "anchor": "#Egg", "crowd": ["@Nest/Egg"]}], "children": [{"name": "Egg"}]})");
  ASSERT_TRUE(OpenAndLoad(R"({"objects": [{"name": "Hen"}]})"));
  GameObject* nest = Templates::Load("Nest");
  ASSERT_NE(nest, nullptr);
  // The crowd entry differs from the file on purpose: a target inside the dumped template is
  // written as a path from its root, so "@Nest/Egg" comes out as "#Egg".
  Json want = Json::parse(R"({"name": "Nest", "components": [{"type": "ContentTestThing", "buddy": "#.",
    "anchor": "#Egg", "crowd": ["#Egg"]}], "children": [{"name": "Egg"}]})");
  EXPECT_EQ(Difference(want, DumpObject(nest), Extra::Allowed), "") << DumpObject(nest).dump();

  GameObject* hen = GameObject::Find("Hen");
  auto* thing = hen->AddComponent<ContentTestThing>();
  // The template's original lies outside Hen's own tree, so this reference is written with the
  // template's name, "@Nest".
  thing->buddy = nest;
  thing->count = 4;
  // Moves Hen out of the scene's objects and into the persistent ones, where it is the first
  // entry.
  Object::DontDestroyOnLoad(hen);
  Json henDump = DumpPersistent().at(0);
  EXPECT_EQ(Difference(Json::parse(R"({"name": "Hen", "components": [{"type": "ContentTestThing", "count": 4,
    "buddy": "@Nest"}]})"),
                       henDump, Extra::Allowed),
            "")
      << henDump.dump();
  // Hen was the scene's only object and has moved; the loaded template is not counted as a scene
  // object either.
  EXPECT_EQ(DumpScene()["objects"].size(), 0u);
}
