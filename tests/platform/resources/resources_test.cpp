// Resources by path and the scene's sky.

#include "platform/resources/resources.h"

#include <nlohmann/json.hpp>

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "support/world.h"

using namespace engine;
using testing_support::WorldTest;

class ResourcesTest : public WorldTest {};

TEST_F(ResourcesTest, HelloSkyMaterials) {
  // Load hands out a pointer to the stored material, not a copy, so pointers can be compared for
  // identity further down.
  Material* day = Resources::Load<Material>("skybox/day");
  Material* sunDown = Resources::Load<Material>("skybox/sunDown");
  ASSERT_NE(day, nullptr);
  ASSERT_NE(sunDown, nullptr);
  EXPECT_EQ(day->name, "day");
  EXPECT_EQ(day->path(), "skybox/day");
  EXPECT_NE(day->skyHorizon, sunDown->skyHorizon) << "two different looks";

  // Both settings are moved off their reset values first; otherwise the checks after Engine::Reset
  // would pass even if it left the render settings alone.
  RenderSettings::skybox = day;
  RenderSettings::fog = true;
  EXPECT_EQ(Resources::Load<Material>("skybox/day"), RenderSettings::skybox) << "the same resource each time";
  Engine::Reset();
  EXPECT_EQ(RenderSettings::skybox, nullptr);
  EXPECT_FALSE(RenderSettings::fog);
}

TEST_F(ResourcesTest, AnUnknownPathGivesNullAndSaysWhatExists) {
  EXPECT_EQ(Resources::Load("skybox/night"), nullptr);
  // The log line names the path as asked for, and the known paths are listed too, so a typo can be
  // spotted from the log.
  EXPECT_TRUE(Debug::Contains("Resources::Load(\"skybox/night\") found nothing"));
  EXPECT_TRUE(Debug::Contains("skybox/sunDown"));
}

TEST_F(ResourcesTest, RegisteringAgainUpdatesInPlace) {
  Material* day = Resources::Load<Material>("skybox/day");
  // A copy of the material itself, not of the pointer: Register overwrites what day points to, so
  // a second pointer would lose the old look.
  const Material before = *day;
  Material look = before;
  look.skyTop = Color{0, 0, 1, 1};
  EXPECT_EQ(Resources::Register("skybox/day", look), day) << "pointers held by the game stay valid";
  EXPECT_EQ(day->skyTop, (Color{0, 0, 1, 1}));
  // Puts the stored look back, so that the blue sky top does not reach whatever loads this path
  // next.
  Resources::Register("skybox/day", before);

  Material* jungle = Resources::Register("materials/jungleFloor", Material{});
  // The name is the part of the path after the last slash, although the Material passed in was not
  // given one.
  EXPECT_EQ(jungle->name, "jungleFloor");
  EXPECT_TRUE(Resources::Exists("materials/jungleFloor"));
}

TEST_F(ResourcesTest, MaterialFieldsReadAResourcePath) {
  // A minimal reader that keeps the error messages for counting. ReadRef can stay empty because a
  // material field is read from a path string.
  struct Reader : FieldReader {
    std::vector<std::string> errors;
    void ReadRef(RefBase&, const Json&, const TypeOps&) override {}
    void Error(const std::string& m) override { errors.push_back(m); }
  } r;
  Material* m = nullptr;
  EXPECT_TRUE(TypeOf<Material*>().read(&m, Json("skybox/sunDown"), r));
  EXPECT_EQ(m, Resources::Load<Material>("skybox/sunDown"));
  // An unknown path and a value that is not a string both fail and add one error each, hence the
  // two errors below; m must keep the material from the good read.
  EXPECT_FALSE(TypeOf<Material*>().read(&m, Json("skybox/none"), r));
  EXPECT_FALSE(TypeOf<Material*>().read(&m, Json(3), r));
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_NE(r.errors[0].find("known paths"), std::string::npos);
  EXPECT_EQ(m, Resources::Load<Material>("skybox/sunDown")) << "a bad value leaves the field";
}

TEST_F(ResourcesTest, ASceneLookColoursItsPicturesAndKeepsTheRestOfAKnownLook) {
  Material* sunDown = Resources::Load<Material>("skybox/sunDown");
  const Material before = *sunDown;
  GameObject* g = GameObject::Create("Look");
  // The object is inactive while the component is added, so the list of pictures is complete
  // before activation applies it.
  g->SetActive(false);
  g->AddComponent<SceneLook>()->pictures = {
      {"hud/test_bar", Color{1, 0, 0, 1}}, {"skybox/sunDown", Color{0, 1, 0, 1}}, {"", Color{}}};
  g->SetActive(true);
  Material* bar = Resources::Load<Material>("hud/test_bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(sunDown->color, (Color{0, 1, 0, 1}));
  // Skybox/sunDown was known before, so its colour changes to green while its sky stays;
  // hud/test_bar is made new.
  EXPECT_EQ(sunDown->skyTop, before.skyTop) << "only the colour is the picture's";
  Resources::Register("skybox/sunDown", before);
}
