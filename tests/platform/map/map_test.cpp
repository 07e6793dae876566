// The minimap's markers and controller, and the off-screen indicator's placement.

#include <gtest/gtest.h>

#include "platform/camera/camera.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/map/minimap.h"
#include "platform/map/offscreen_indicator.h"
#include "support/world.h"

using namespace engine;

using MapTest = testing_support::WorldTest;

// Covers marker lookup through the object tree, the minimap's place above its target, and where an
// icon lands for targets around the camera. The minimap and icon tests set positions first and
// then call Step, since the placements are read back only after a frame has run.
TEST_F(MapTest, AMarkerIsFoundOnTheObjectItsChildrenOrItsParents) {
  GameObject* top = GameObject::Create("Top");
  GameObject* mid = GameObject::Create("Mid", top->transform());
  GameObject* leaf = GameObject::Create("Leaf", mid->transform());
  EXPECT_EQ(MinimapMarker::FindFor(mid), nullptr);
  auto* below = leaf->AddComponent<MinimapMarker>();
  EXPECT_EQ(MinimapMarker::FindFor(mid), below);
  auto* above = top->AddComponent<MinimapMarker>();
  EXPECT_EQ(MinimapMarker::FindFor(leaf), below);
  EXPECT_EQ(MinimapMarker::FindFor(mid), below) << "children come before parents";
  // Other has no marker on itself or below it, so the search climbs to top. The marker on leaf
  // sits on a sibling branch and is not picked up.
  GameObject* other = GameObject::Create("Other", top->transform());
  EXPECT_EQ(MinimapMarker::FindFor(other), above);
  EXPECT_EQ(MinimapMarker::FindFor(nullptr), nullptr);
}

TEST_F(MapTest, TheMinimapHoversOverWhatItFollows) {
  auto* map = GameObject::Create("MapCam")->AddComponent<MinimapController>();
  GameObject* spider = GameObject::Create("Spider");
  map->SetTarget(spider->transform());
  spider->transform()->SetPosition({4, 1, -3});
  Step(1);
  Vector3 at = map->transform()->position();
  EXPECT_NEAR(at.x, 4.f, 1e-4f);
  // Height counts from the target's own y: a target at 1 puts the map at 1 + height.
  EXPECT_NEAR(at.y, 1.f + map->height, 1e-4f);
  EXPECT_NEAR(at.z, -3.f, 1e-4f);
}

TEST_F(MapTest, AnIndicatorSitsOnItsTargetOnScreenAndOnTheEdgeOtherwise) {
  // The expected pixels follow from this size: the centre is 1280 / 2 = 640 by 720 / 2 = 360, and
  // a margin of 30 puts the right edge at 1280 - 30 = 1250.
  Input::screenSize = {1280, 720};
  GameObject* cam = GameObject::Create("Main Camera");
  cam->SetTag("MainCamera");
  cam->AddComponent<Camera>();
  GameObject* target = GameObject::Create("Target");
  auto* ind = GameObject::Create("Icon")->AddComponent<OffScreenIndicator>();
  ind->target = target->transform();
  ind->offset = {0, 0, 0};
  struct Case {
    Vector3 at;
    bool onScreen;
    float x, y;  // expected screen position (negative: not checked)
  };
  const Case cases[] = {
      {{0, 0, 10}, true, 640, 360},                                      // straight ahead: the centre
      {{100, 0, 10}, false, 1250, 360},                                  // far right: the right edge, margin in
      {{-100, 0, 10}, false, 30, 360},  {{0, 100, 10}, false, 640, 30},  // above: the top edge
      {{30, 0, -10}, false, 1250, -1},  // behind and to the right: still the right edge
  };
  for (const Case& c : cases) {
    target->transform()->SetPosition(c.at);
    // One indicator serves every case, so it has to leave the previous case's edge within this
    // single step.
    Step(1);
    EXPECT_EQ(ind->onScreen, c.onScreen) << c.at.x << "," << c.at.y << "," << c.at.z;
    if (c.x >= 0) {
      EXPECT_NEAR(ind->screenPosition.x, c.x, 1.f) << c.at.x << "," << c.at.y << "," << c.at.z;
    }
    if (c.y >= 0) {
      EXPECT_NEAR(ind->screenPosition.y, c.y, 1.f) << c.at.x << "," << c.at.y << "," << c.at.z;
    }
  }
}
