// Content in a nutshell: a folder with a scene list, scene files and templates. Opening it sets the
// scene list; loading a scene builds its objects from the file.

#include "platform/content/content.h"
#include "support/content_fixture.h"
#include "platform/core/engine.h"
#include "platform/render/model.h"

using namespace engine;
using testing_support::ContentTest;

class ContentHelloTest : public ContentTest {};

TEST_F(ContentHelloTest, OpenAFolderAndLoadItsScene) {
  Write("templates/Pebble.json", R"({"name": "Pebble",
    "components": [{"type": "MeshModel", "parts": [{"shape": "sphere", "color": "#808080"}]}]})");
  ASSERT_TRUE(OpenAndLoad(R"({
    "objects": [
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 2, -10]},
      {"name": "Garden", "children": [
        {"template": "@Pebble", "position": [1, 0, 0]},
        {"name": "Thing", "components": [{"type": "ContentTestThing", "count": 7, "buddy": "#Main Camera"}]}
      ]}
    ]
  })"));
  EXPECT_EQ(SceneManager::sceneList(), std::vector<std::string>{"Test"});
  EXPECT_EQ(GameObject::FindWithTag("MainCamera")->transform()->position(), Vector3(0, 2, -10));
  GameObject* pebble = GameObject::Find("Garden/Pebble");
  ASSERT_NE(pebble, nullptr);
  EXPECT_EQ(pebble->GetComponent<MeshModel>()->parts.at(0).shape, PrimitiveShape::Sphere);
  auto* thing = GameObject::Find("Garden/Thing")->GetComponent<ContentTestThing>();
  EXPECT_EQ(thing->count, 7);
  EXPECT_EQ(thing->buddy.get(), GameObject::Find("Main Camera"));

  // Templates load by name at run time too, as originals for Instantiate.
  GameObject* original = Templates::Load("Pebble");
  ASSERT_NE(original, nullptr);
  GameObject* copy = Instantiate(original);
  EXPECT_EQ(copy->name, "Pebble(Clone)");
  EXPECT_NE(copy->GetComponent<MeshModel>(), nullptr);
}
