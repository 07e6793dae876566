// The content check: every scene and template of a folder, every problem reported.

#include <gmock/gmock.h>

#include <sstream>

#include "cli/check_content.h"
#include "support/content_fixture.h"
#include "platform/core/engine.h"
#include "platform/render/model.h"

using namespace engine;
using testing::HasSubstr;
using testing_support::ContentTest;

class CheckContentTest : public ContentTest {};

// The messages are attached to the exit code check, so a failure here prints the content problems
// themselves. The object count shows that a check leaves no scene objects behind.
TEST_F(CheckContentTest, TheGamesOwnContentChecksClean) {
  std::ostringstream out, err;
  EXPECT_EQ(RunCheckContent(std::string(SILKFANG_SOURCE_DIR) + "/content", out, err), 0) << err.str();
  EXPECT_THAT(out.str(), HasSubstr("content OK"));
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(Engine::ObjectCount(), 0u) << "checking builds nothing";
}

TEST_F(CheckContentTest, NoComponentFieldTakesAKeyThatFilesReserve) {
  // A component entry's "type" names its class and "enabled" switches a behaviour, so a field of
  // either name could never be set from a file.
  for (const ClassInfo* info : ClassInfo::All())
    for (const FieldInfo* f : info->AllFields())
      EXPECT_TRUE(f->name != "type" && f->name != "enabled") << info->name << "." << f->name;
}

// Each file has one role: Typo uses a key that is no field, Missing is listed but has no file,
// Stray has a file but is not listed, and Bad points at an object that does not exist. Fine and
// Good are the sound pair, and Fine also proves that a template reference resolves.
TEST_F(CheckContentTest, ReportsEveryBrokenSceneAndTemplate) {
  Write("scenes.json", R"({"scenes": ["Fine", "Typo", "Missing"]})");
  Write("scenes/Fine.json", R"({"objects": [{"template": "@Good"}]})");
  Write("scenes/Typo.json", R"({"objects": [{"name": "A", "components": [{"type": "ContentTestThing", "cont": 1}]}]})");
  Write("scenes/Stray.json", R"({"objects": []})");
  Write("templates/Good.json", R"({"name": "Good"})");
  Write("templates/enemies/Bad.json",
        R"({"name": "Bad", "components": [{"type": "ContentTestThing", "buddy": "#Nope"}]})");
  std::ostringstream out, err;
  EXPECT_EQ(RunCheckContent(dir(), out, err), 1);
  std::string e = err.str();
  EXPECT_THAT(e, HasSubstr(SceneFile("Typo") + ": object \"A\", field \"ContentTestThing.cont\""));
  EXPECT_THAT(e, HasSubstr(SceneFile("Missing") + ": cannot read the scene file"));
  EXPECT_THAT(e, HasSubstr(SceneFile("Stray") + " is not in scenes.json"));
  EXPECT_THAT(e, HasSubstr(TemplateFile("enemies/Bad") +
                           ": object \"Bad\", field \"ContentTestThing.buddy\": no object at \"#Nope\""));
  // The three scenes are the listed ones, of which Typo and Missing fail; Stray is reported but
  // not counted among them. Of the two templates only Bad fails.
  EXPECT_THAT(out.str(), HasSubstr("2 of 3 scenes and 1 of 2 templates have problems"));

  // Without a scene list there is nothing to go through, so the check fails on the list itself.
  std::ostringstream out2, err2;
  EXPECT_EQ(RunCheckContent(dir() + "/nowhere", out2, err2), 1);
  EXPECT_THAT(err2.str(), HasSubstr("cannot read the scene list"));
}

TEST_F(CheckContentTest, TheDefaultFolderIsFound) {
  std::string found = Content::DefaultDir();
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(found) / "scenes.json")) << found;
}

TEST_F(CheckContentTest, TheSandboxLoadsWithItsCameraGroundAndModels) {
  std::string error;
  // Opening and loading use ASSERT because the lookups below mean nothing without a loaded scene.
  ASSERT_TRUE(Content::Open(std::string(SILKFANG_SOURCE_DIR) + "/content", error)) << error;
  // Positions in the scene list matter here: StartUp comes first and MainMenu has index 1.
  EXPECT_EQ(SceneManager::sceneList().front(), "StartUp");
  EXPECT_EQ(SceneManager::IndexOf("MainMenu"), 1);
  ASSERT_TRUE(SceneManager::LoadNow("Sandbox"));
  EXPECT_NE(GameObject::FindWithTag("MainCamera"), nullptr);
  EXPECT_NE(GameObject::Find("Ground"), nullptr);
  // A lower bound, so models added to the sandbox later do not break the test.
  EXPECT_GE(FindObjectsOfType<MeshModel>().size(), 8u);
  EXPECT_EQ(GameObject::Find("Beetles/Gold Beetle")->GetComponent<MeshModel>()->skin, 1);
  EXPECT_NE(GameObject::Find("Beetles/Red Beetle/Legs"), nullptr);
}
