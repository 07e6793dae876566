// Cameras: the main camera by tag, and the mapping between the world and the screen.

#include "platform/camera/camera.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "support/world.h"

using namespace engine;
using testing_support::WorldTest;

namespace {

// Places cameras in a small world and checks that world points, screen points, rays and matrices
// agree with one another. Most checks are round trips: a world point is projected to the screen,
// and the ray or point taken back from there must meet it again. The results depend on the global
// screen size, which the fixture puts back after each test. The last test covers how the main
// camera is chosen from tag, active state and enabled state.
Camera* MakeCamera(const char* name, const Vector3& at, const Vector3& euler, bool mainTag = true) {
  GameObject* go = GameObject::Create(name);
  if (mainTag) go->SetTag("MainCamera");
  go->transform()->SetPosition(at);
  go->transform()->SetEulerAngles(euler);
  return go->AddComponent<Camera>();
}

// Distance from a point to a ray.
float DistanceToRay(const Ray& ray, const Vector3& p) {
  // Takes away the part of `d` that runs along the ray and measures what is left. The direction
  // must have unit length. A point behind the origin gives a negative `along`, so this is really
  // the distance to the whole line; callers check separately that the point lies ahead.
  const Vector3 d = p - ray.origin;
  const float along = Vector3::Dot(d, ray.direction);
  return (d - ray.direction * along).magnitude();
}

}  // namespace

class CameraTest : public WorldTest {
 protected:
  // The screen size is static and would leak into later tests, since the round-trip test changes
  // it for each row.
  void TearDown() override {
    Input::screenSize = {1280, 720};
    WorldTest::TearDown();
  }
};

TEST_F(CameraTest, HelloCamera) {
  Input::screenSize = {1280, 720};
  Camera* cam = MakeCamera("Main Camera", {0, 1, -10}, {0, 0, 0});
  EXPECT_EQ(Camera::main(), cam);
  EXPECT_FLOAT_EQ(cam->fieldOfView, 60.f);
  EXPECT_EQ(cam->pixelWidth(), 1280);
  EXPECT_NEAR(cam->aspect(), 16.f / 9.f, 1e-5f);

  // Straight ahead lands in the middle of the screen, z being the distance.
  Vector3 s = cam->WorldToScreenPoint({0, 1, 0});
  EXPECT_NEAR(s.x, 640.f, 1e-3f);
  EXPECT_NEAR(s.y, 360.f, 1e-3f);
  EXPECT_NEAR(s.z, 10.f, 1e-4f);

  // The origin is the top-left, as for the pointer: up is a smaller y, right a larger x.
  Vector3 upRight = cam->WorldToScreenPoint({1, 2, 0});
  EXPECT_GT(upRight.x, 640.f);
  EXPECT_LT(upRight.y, 360.f);
  // Only the sign of z tells a point behind the camera from one in front.
  EXPECT_LT(cam->WorldToScreenPoint({0, 1, -20}).z, 0.f) << "behind the camera";

  // A tap in the middle casts a ray straight ahead.
  Ray ray = cam->ScreenPointToRay(Vector2{640, 360});
  EXPECT_NEAR(Vector3::Dot(ray.direction, Vector3::forward()), 1.f, 1e-5f);
}

TEST_F(CameraTest, ARayThroughAnObjectsScreenPointPassesThroughTheObject) {
  struct Case {
    Vector3 camPos, camEuler, target;
    float fov;
    bool ortho;
    Vector2 screen;
  };
  const Case cases[] = {
      {{0, 1, -10}, {0, 0, 0}, {3, 2, 5}, 60.f, false, {1280, 720}},
      {{5, 8, -4}, {35, -20, 0}, {2, 0.5f, 6}, 45.f, false, {1920, 1080}},
      {{-3, 2, 2}, {10, 120, 5}, {4, 1, -2}, 75.f, false, {720, 1280}},  // portrait, tilted
      {{0, 20, 0}, {90, 0, 0}, {4, 0, 3}, 60.f, false, {800, 600}},      // looking down
      {{0, 5, -10}, {20, 0, 0}, {-2, 1, 3}, 60.f, true, {1280, 720}},
  };
  for (const Case& c : cases) {
    // Drops the previous row's camera and target before the next row is built.
    Engine::Reset();
    Input::screenSize = c.screen;
    Camera* cam = MakeCamera("Cam", c.camPos, c.camEuler);
    cam->fieldOfView = c.fov;
    cam->orthographic = c.ortho;
    GameObject* fly = GameObject::Create("Fly");
    fly->transform()->SetPosition(c.target);

    const Vector3 s = cam->WorldToScreenPoint(fly->transform()->position());
    SCOPED_TRACE(ToString(c.target) + " seen at " + ToString(s));
    ASSERT_GT(s.z, 0.f);
    EXPECT_TRUE(s.x >= 0 && s.x <= c.screen.x && s.y >= 0 && s.y <= c.screen.y) << "on screen";
    // Only x and y go into the ray; the distance is left out, so the ray must find the target
    // without it.
    const Ray ray = cam->ScreenPointToRay(Vector2{s.x, s.y});
    EXPECT_NEAR(ray.direction.magnitude(), 1.f, 1e-5f);
    EXPECT_LT(DistanceToRay(ray, c.target), 1e-3f);
    EXPECT_GT(Vector3::Dot(c.target - ray.origin, ray.direction), 0.f) << "ahead of the ray";

    // And back: the screen point at that distance is the object.
    EXPECT_LT(Vector3::Distance(cam->ScreenToWorldPoint(s), c.target), 1e-3f);
  }
}

TEST_F(CameraTest, TheMatricesAgreeWithTheScreenMapping) {
  Camera* cam = MakeCamera("Cam", {2, 3, -6}, {15, 30, 0});
  const Vector3 p{1, 0.5f, 4};
  // Matrices apply right to left: world to camera first, then the projection.
  const Matrix4x4 vp = cam->projectionMatrix() * cam->worldToCameraMatrix();
  const Vector3 ndc = vp.MultiplyPoint(p);
  const Vector3 v = cam->WorldToViewportPoint(p);
  // Maps -1..1 onto 0..1, so an ndc x of 0 becomes 0.5.
  EXPECT_NEAR((ndc.x + 1) / 2, v.x, 1e-5f);
  // The same mapping with y flipped: an ndc y of 1, the top edge, becomes 0.
  EXPECT_NEAR((1 - ndc.y) / 2, v.y, 1e-5f) << "viewport y grows downwards";
  EXPECT_TRUE(ndc.z > -1 && ndc.z < 1) << "between the clip planes";
}

TEST_F(CameraTest, TheMainCameraFollowsTheTag) {
  EXPECT_EQ(Camera::main(), nullptr) << "no camera at all";
  Camera* other = MakeCamera("Minimap", {0, 50, 0}, {90, 0, 0}, false);
  EXPECT_EQ(Camera::main(), nullptr) << "an untagged camera is not the main one";

  Camera* first = MakeCamera("First", {}, {});
  Camera* second = MakeCamera("Second", {}, {});
  // Both carry the tag; the one created first wins.
  EXPECT_EQ(Camera::main(), first);
  first->gameObject()->SetActive(false);
  // A camera on an inactive object is passed over, and so is a disabled one just below.
  EXPECT_EQ(Camera::main(), second);
  second->SetEnabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
  second->SetEnabled(true);
  // Swapping the tags takes effect on the next call, so the choice cannot be fixed when a camera
  // is created.
  second->gameObject()->SetTag("Untagged");
  other->gameObject()->SetTag("MainCamera");
  EXPECT_EQ(Camera::main(), other);

  GameObject* tagOnly = GameObject::Create("Empty");
  tagOnly->SetTag("MainCamera");  // tagged, but carries no camera
  EXPECT_EQ(Camera::main(), other);
  // Minimap and Second count, whatever their tags; First is left out because its object is
  // inactive, and "Empty" has no camera.
  EXPECT_EQ(Camera::allCameras().size(), 2u);
}
