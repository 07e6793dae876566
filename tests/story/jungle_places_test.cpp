// The story's places on the shipped jungle: every spot a quest uses stands on level ground that
// the spider can walk to from where it starts, and no plant grows on it.

#include <cmath>
#include <queue>

#include "platform/physics/collider.h"
#include "platform/render/jungle.h"
#include "support/shipped_story.h"

using namespace engine;

namespace {

using JunglePlaces = ShippedStoryTest;

// Every object under these roots is a place the story sends the spider, or puts a creature.
std::vector<Vector3> StoryPlaces() {
  std::vector<Vector3> places;
  for (GameObject* go : Engine::AllObjects()) {
    const Transform* root = go->transform();
    while (root->parent()) root = root->parent();
    const std::string& top = root->gameObject()->name;
    if (top == "Quests" || top == "Home" || top == "Characters" || top == "Companion" || top == "PlayerSpawn")
      places.push_back(go->transform()->position());
  }
  return places;
}

}  // namespace

TEST_F(JunglePlaces, QuestPlacesAreLevelReachableAndClearOfPlants) {
  StartQuest(0);
  TerrainCollider* terrain = TerrainCollider::Active();
  ASSERT_NE(terrain, nullptr);
  const std::vector<float>& h = terrain->surfaceHeights();
  const int n = terrain->surfaceResolution();
  const Vector3 size = terrain->surfaceSize(), corner = terrain->transform()->position();
  const float cell = size.x / float(n - 1);
  const float level = corner.y + terrain->level * size.y;

  // The whole surface inside the collider's box, which is what keeps the world closed.
  for (float v : h) {
    ASSERT_GE(v, 0.f);
    ASSERT_LE(v, size.y);
  }

  // Walkable ground: neighbouring samples no steeper than 35 degrees, flooded from the spawn.
  const float steep = std::tan(35.f * kDeg2Rad) * cell;
  auto index = [&](float x, float z) {
    int ix = std::clamp(int(std::lround((x - corner.x) / cell)), 0, n - 1);
    int iz = std::clamp(int(std::lround((z - corner.z) / cell)), 0, n - 1);
    return iz * n + ix;
  };
  std::vector<char> reached(size_t(n) * size_t(n), 0);
  std::queue<int> todo;
  todo.push(index(0, 0));
  reached[size_t(todo.front())] = 1;
  while (!todo.empty()) {
    const int i = todo.front();
    todo.pop();
    const int x = i % n, z = i / n;
    const int next[4][2] = {{x + 1, z}, {x - 1, z}, {x, z + 1}, {x, z - 1}};
    for (const auto& q : next) {
      if (q[0] < 0 || q[1] < 0 || q[0] >= n || q[1] >= n) continue;
      const int j = q[1] * n + q[0];
      if (reached[size_t(j)] || std::fabs(h[size_t(j)] - h[size_t(i)]) > steep) continue;
      reached[size_t(j)] = 1;
      todo.push(j);
    }
  }

  const std::vector<Vector3> places = StoryPlaces();
  ASSERT_GT(places.size(), 100u);
  const jungle::Layout layout = terrain->layout();
  const auto plants = jungle::PlaceVegetation(layout, uint32_t(terrain->seed));
  const float midX = corner.x + size.x / 2, midZ = corner.z + size.z / 2;
  for (const Vector3& p : places) {
    SCOPED_TRACE(ToString(p));
    EXPECT_TRUE(reached[size_t(index(p.x, p.z))]) << "cannot walk there from the spawn";
    // Level within a couple of metres around, at the height the content was placed for.
    for (float dx : {-2.f, 0.f, 2.f}) {
      for (float dz : {-2.f, 0.f, 2.f}) {
        EXPECT_NEAR(terrain->SampleHeight({p.x + dx, 0, p.z + dz}), level, 0.05f);
      }
    }
    EXPECT_LT(layout.OpenDistance(p.x - midX, p.z - midZ), -2.f) << "not well inside a clearing or path";
  }
  for (const auto& s : plants) {
    for (const Vector3& p : places) {
      ASSERT_GT(std::hypot(s.x + midX - p.x, s.z + midZ - p.z), jungle::Clearance(s.kind))
          << "a plant on " << ToString(p);
    }
  }
}
