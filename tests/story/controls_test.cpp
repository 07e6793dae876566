// The story's controls as a player meets them: a drag on the open right half of the screen turns
// the camera while a press on a button there does not, and the spider's jump clears a fallen log.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/camera/camera.h"
#include "platform/kit/orbit_camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui.h"
#include "support/story_scene_fixture.h"

using namespace engine;

namespace {

void Drag(Vector2 from, Vector2 to) {
  Input::SetPointer(from);
  Input::SetMouseButton(0, true);
  Engine::Frame(1.f / 60.f);
  for (int i = 1; i <= 4; ++i) {
    Input::SetPointer(from + (to - from) * (float(i) / 4.f));
    Engine::Frame(1.f / 60.f);
  }
  Input::SetMouseButton(0, false);
  Engine::Frame(1.f / 60.f);
}

TEST_F(StorySceneTest, ADragOnTheOpenRightHalfTurnsTheCameraAndAButtonPressDoesNot) {
  OpenQuest(1);
  Play("", 1.f);
  auto* orbit = Camera::main()->GetComponent<OrbitCameraC>();
  ASSERT_NE(orbit, nullptr);
  const Vector2 open{1000, 420}, jump = [] {
    Rect r = UI::FindByPath("HUD/Controls/JumpButton")->GetComponent<RectTransform>()->screenRect();
    return Vector2{r.x + r.width / 2, r.y + r.height / 2};
  }();
  ASSERT_EQ(UI::HitTest(open), nullptr) << "nothing of the interface there";
  float yaw = orbit->yaw();
  Drag(open, open + Vector2{120, 0});
  EXPECT_GT(Mathf::DeltaAngle(yaw, orbit->yaw()), 10.f);
  yaw = orbit->yaw();
  Drag(jump, jump + Vector2{120, 0});
  EXPECT_NEAR(Mathf::DeltaAngle(yaw, orbit->yaw()), 0.f, 0.01f);
}

TEST_F(StorySceneTest, TheSpidersJumpRisesAboutOneAndAThirdMetres) {
  OpenQuest(1);
  Play("", 1.f);
  GameObject* spider = UI::FindByPath("Characters/Spider");
  const float rest = spider->transform()->position().y;
  float top = rest;
  Input::SetKey(KeyCode::Space, true);
  for (int i = 0; i < 60; ++i) {
    Engine::Frame(1.f / 60.f);
    if (i == 1) Input::SetKey(KeyCode::Space, false);
    top = std::max(top, spider->transform()->position().y);
  }
  EXPECT_NEAR(top - rest, 1.3f, 0.1f);
  EXPECT_NEAR(spider->transform()->position().y, rest, 0.05f) << "and lands";
}

}  // namespace
