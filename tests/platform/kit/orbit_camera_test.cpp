// The orbit camera as the player meets it: the stick moves the spider relative to the camera
// whatever the spider's heading, the camera turns only when turned, swings back behind when left
// alone, keeps out of walls and the ground, and pulls back to keep the nearest enemy in view.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/camera/camera.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/kit/character_motor.h"
#include "platform/kit/orbit_camera.h"
#include "platform/physics/physics.h"
#include "platform/save/player_options.h"
#include "platform/save/save_store.h"
#include "support/world.h"

using namespace engine;

namespace {

// Spider builds the player and the camera that orbits it and fills the motor, camera and orbit
// pointers, so a test calls it before using them and again after an Engine::Reset. The tests then
// push the stick, drag or place obstacles and enemies, let time run, and compare the camera's yaw,
// pitch, distance and view with values taken beforehand. Player options come from the save store,
// so SetUp and TearDown each open an empty in-memory store first and reload the options second;
// otherwise sensitivity or inversion set by one test would reach the next.
class OrbitCameraTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Save::OpenInMemory();
    PlayerOptions::Reload();
    // Drags depend on the side of the screen they start on: with a width of 1280 the middle is
    // 640, so x = 1000 lies on the right and x = 300 on the left.
    Input::screenSize = {1280, 720};
  }
  void TearDown() override {
    Input::Reset();
    WorldTest::TearDown();
    Save::OpenInMemory();
    PlayerOptions::Reload();
  }
  static void Ground() {
    GameObject* g = GameObject::Create("Ground");
    g->AddComponent<BoxCollider>()->size = {400, 1, 400};
    g->transform()->SetPosition({0, -0.5f, 0});
  }
  // The spider facing `heading` degrees, and the main camera orbiting it.
  GameObject* Spider(float heading) {
    GameObject* p = GameObject::Create("Spider");
    p->SetTag("Player");
    p->transform()->SetPosition({0, 0.6f, 0});
    p->transform()->SetEulerAngles({0, heading, 0});
    auto* cc = p->AddComponent<CharacterController>();
    cc->height = 1.f;
    cc->radius = 0.55f;
    motor = p->AddComponent<CharacterMotorC>();
    p->AddComponent<PlayerInputControllerC>();
    GameObject* cam = GameObject::Create("Main Camera");
    cam->SetTag("MainCamera");
    camera = cam->AddComponent<Camera>();
    orbit = cam->AddComponent<OrbitCameraC>();
    // The camera is given no target; these frames let it find the spider by its tag and take its
    // place behind it.
    Step(2);
    return p;
  }
  static float Heading(const GameObject* g) {
    Vector3 f = g->transform()->forward();
    // With x as the first argument, 0 degrees is +z and 90 is +x, matching the yaw in the Euler
    // angles. The result lies between -180 and 180, so headings are best compared through
    // DeltaAngle.
    return std::atan2(f.x, f.z) * kRad2Deg;
  }
  static Vector3 Flat(Vector3 v) { return {v.x, 0.f, v.z}; }

  CharacterMotorC* motor = nullptr;
  Camera* camera = nullptr;
  OrbitCameraC* orbit = nullptr;
};

TEST_F(OrbitCameraTest, TheStickMovesTheSpiderRelativeToTheCameraWhateverItsHeading) {
  struct Case {
    float heading;     // the spider's, before the push
    float cameraTurn;  // how far the player turned the camera first
    float h, v;        // the stick
  };
  // The first row worked through: heading 0 puts the camera behind, looking along +z, so stick
  // right means +x and the spider should end up facing 90. In the second row heading 90 makes the
  // camera look along +x, and stick right becomes -z, a heading of 180. The 0.7, 0.7 rows have a
  // length of 0.99, close to a full push.
  const Case cases[] = {{0, 0, 1, 0},      {90, 0, 1, 0},      {180, 0, 1, 0},        {-135, 0, 1, 0}, {30, 70, 1, 0},
                        {-60, -120, 1, 0}, {0, 0, 0.7f, 0.7f}, {150, 40, 0.7f, 0.7f}, {45, 0, -1, 0},  {-90, 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "heading " << c.heading << ", camera turned " << c.cameraTurn << ", stick "
                                    << c.h << "," << c.v);
    Engine::Reset();
    Ground();
    GameObject* p = Spider(c.heading);
    orbit->Turn(c.cameraTurn, 0.f);
    // The turn must reach the camera's transform before its right and forward are read below.
    Step(1);
    const float yaw = orbit->yaw();
    // Where the stick points on screen, in the world: right is the camera's right, up its flat forward.
    const Vector3 right = Flat(camera->transform()->right()).normalized();
    const Vector3 ahead = Flat(camera->transform()->forward()).normalized();
    const Vector3 want = (right * c.h + ahead * c.v).normalized();
    const Vector3 from = p->transform()->position();
    TouchInput::SetAxis("Horizontal", c.h);
    TouchInput::SetAxis("Vertical", c.v);
    RunFor(1.f);
    // The run is split so that the first second may include the spider's turn. Its limit of 0.98
    // allows about 11 degrees off course; the last two seconds get 0.995, about 6 degrees.
    const Vector3 mid = p->transform()->position();
    RunFor(2.f);
    const Vector3 to = p->transform()->position();
    TouchInput::SetAxis("Horizontal", 0.f);
    TouchInput::SetAxis("Vertical", 0.f);
    EXPECT_GT(Vector3::Dot(Flat(mid - from).normalized(), want), 0.98f) << "it goes where the stick points on screen";
    EXPECT_GT(Vector3::Dot(Flat(to - mid).normalized(), want), 0.995f) << "and keeps a straight line: no circles";
    // Three seconds of walking in a straight line; a curved path would end nearer to its start.
    EXPECT_NEAR(Flat(to - from).magnitude(), 3.f * motor->walkSpeed, 0.5f);
    EXPECT_NEAR(Mathf::DeltaAngle(orbit->yaw(), yaw), 0.f, 0.5f) << "the camera does not follow the heading";
    EXPECT_NEAR(Mathf::DeltaAngle(Heading(p), std::atan2(want.x, want.z) * kRad2Deg), 0.f, 3.f)
        << "it faces the way it goes";
  }
}

TEST_F(OrbitCameraTest, ALightTapBarelyTurnsTheSpiderAndAHeldPushTurnsItRound) {
  Ground();
  GameObject* p = Spider(0);
  TouchInput::SetAxis("Horizontal", 1.f);
  RunFor(0.1f);
  TouchInput::SetAxis("Horizontal", 0.f);
  RunFor(0.5f);
  EXPECT_LT(std::fabs(Heading(p)), 15.f) << "a 0.1 s tap";
  EXPECT_GT(std::fabs(Heading(p)), 1.f) << "but it does turn";
  TouchInput::SetAxis("Horizontal", 1.f);
  RunFor(0.5f);
  TouchInput::SetAxis("Horizontal", 0.f);
  // Screen right is 90 only because the camera still looks along +z, so this also depends on the
  // tap not having moved the camera.
  EXPECT_NEAR(Heading(p), 90.f, 3.f) << "held for half a second it faces screen right";
}

TEST_F(OrbitCameraTest, DragsTheMouseAndTheRightStickTurnTheCameraAsThePlayerSetIt) {
  Ground();
  Spider(0);
  auto drag = [](Vector2 from, Vector2 by, int button = 0) {
    // The pointer is placed before the button goes down and gets a frame of its own, so the jump
    // from the previous drag's end does not count as motion. Only the second move turns the
    // camera.
    Input::SetPointer(from);
    Input::SetMouseButton(button, true);
    Step(1);
    Input::SetPointer(from + by);
    Step(1);
    Input::SetMouseButton(button, false);
    Step(1);
  };
  struct Case {
    const char* what;
    float sensitivity;
    bool invert;
    std::function<void()> input;
    // These are the turns at sensitivity 1; the checks multiply them by the case's sensitivity.
    // The row with sensitivity 2 therefore lists 40 * k and expects 80 * k.
    float yaw, pitch;  // the turn it makes, degrees
  };
  // Drags turn by degrees per unit of pointer travel, whereas the stick turns by degrees per
  // second: half a second at full push gives 0.5 * s. Stick up at 0.2 for the same time lowers the
  // pitch by 0.1 * s.
  const float k = orbit->dragSpeed, s = orbit->stickSpeed;
  const Case cases[] = {
      {"a drag on the right half", 1, false,
       [&] {
         drag({1000, 300}, {40, 20});
       },
       40 * k, 20 * k},
      {"a drag on the left half is the stick's", 1, false,
       [&] {
         drag({300, 300}, {40, 20});
       },
       0, 0},
      {"the right button drags anywhere", 1, false,
       [&] {
         drag({300, 300}, {-40, 0}, 1);
       },
       -40 * k, 0},
      {"sensitivity scales it", 2, false,
       [&] {
         drag({1000, 300}, {40, 0});
       },
       40 * k, 0},
      {"invert flips up and down", 1, true,
       [&] {
         drag({1000, 300}, {0, 20});
       },
       0, -20 * k},
      {"a locked mouse's motion", 1, false,
       [&] {
         Input::AddLookDelta({-30, 10});
         Step(1);
       },
       -30 * k, 10 * k},
      {"the right stick, for half a second", 1, false,
       [&] {
         TouchInput::SetAxis("LookHorizontal", 1.f);
         TouchInput::SetAxis("LookVertical", 0.2f);
         RunFor(0.5f);
         TouchInput::SetAxis("LookHorizontal", 0.f);
         TouchInput::SetAxis("LookVertical", 0.f);
       },
       0.5f * s, -0.1f * s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerOptions o = PlayerOptions::Current();
    o.cameraSensitivity = c.sensitivity;
    o.invertCamera = c.invert;
    PlayerOptions::Apply(o);
    // The camera is not put back between cases, so each turn is measured from where the last one
    // left it.
    const float yaw = orbit->yaw(), pitch = orbit->pitch();
    c.input();
    EXPECT_NEAR(Mathf::DeltaAngle(yaw, orbit->yaw()), c.yaw * c.sensitivity, 0.6f);
    EXPECT_NEAR(orbit->pitch() - pitch, c.pitch * c.sensitivity, 0.6f);
  }

  // Paused, nothing turns it; left alone it swings back behind the spider.
  Time::timeScale = 0.f;
  const float turned = orbit->yaw();
  drag({1000, 300}, {80, 0});
  EXPECT_FLOAT_EQ(orbit->yaw(), turned);
  Time::timeScale = 1.f;
  // The cases leave the yaw at 50 * k + 0.5 * s in total. Unless that is well away from the
  // spider's heading of 0, the swing back checked below would prove nothing.
  ASSERT_GT(std::fabs(Mathf::DeltaAngle(turned, 0.f)), 10.f);
  RunFor(orbit->recentreDelay * 0.8f);
  EXPECT_FLOAT_EQ(orbit->yaw(), turned) << "not at once";
  RunFor(orbit->recentreDelay + 2.f);
  EXPECT_NEAR(Mathf::DeltaAngle(orbit->yaw(), 0.f), 0.f, 2.f);
}

TEST_F(OrbitCameraTest, ItKeepsOutOfWallsAndTheGroundButLooksPastCreatures) {
  Ground();
  GameObject* p = Spider(0);
  // Without easing, two frames are enough for the camera to take its new place after each change.
  orbit->followSpeed = 0.f;
  const float rest = orbit->currentDistance();
  // A creature right behind the spider does not push the camera in.
  GameObject* beetle = GameObject::Create("Beetle");
  beetle->transform()->SetPosition({0, 1.5f, -3});
  beetle->AddComponent<CharacterController>()->radius = 0.8f;
  Step(2);
  EXPECT_NEAR(orbit->currentDistance(), rest, 0.05f);
  // A wall does.
  GameObject* wall = GameObject::Create("Wall");
  wall->AddComponent<BoxCollider>()->size = {10, 10, 0.4f};
  wall->transform()->SetPosition({0, 2, -4});
  Step(2);
  const Vector3 c = camera->transform()->position();
  // The wall is 0.4 thick and centred at z = -4, so its near face is at -3.8; the camera must be
  // on the spider's side of that.
  EXPECT_GT(c.z, -4.f + 0.2f) << "in front of the wall";
  EXPECT_LT(orbit->currentDistance(), rest - 1.f);
  // Turned to look up from below, it stays above the ground.
  wall->SetActive(false);
  // The wall is switched off first, leaving the ground as the only thing that holds the camera up
  // here.
  orbit->Turn(0.f, -90.f);
  Step(2);
  EXPECT_GT(camera->transform()->position().y, orbit->clearance);
  EXPECT_LT(orbit->pitch(), 0.f);
  (void)p;
}

TEST_F(OrbitCameraTest, InAFightItPullsBackSoTheNearestEnemyStaysInViewAndNeverSitsInThePile) {
  Ground();
  GameObject* p = Spider(0);
  orbit->followSpeed = 0.f;
  const float rest = orbit->currentDistance();
  // A pile round the spider, and the nearest of the rest out to the side.
  std::vector<GameObject*> pile;
  const Vector3 around[] = {{1.6f, 0.6f, 0}, {-1.6f, 0.6f, 0.3f}, {0, 0.6f, -1.8f}, {0.8f, 1.4f, -1.2f}};
  for (const Vector3& at : around) {
    GameObject* e = GameObject::Create("Ant");
    e->SetTag("Enemy");
    e->transform()->SetPosition(at);
    pile.push_back(e);
  }
  auto inView = [&](const GameObject* g) {
    // Viewport x and y run from 0 to 1 across the screen. The depth in z has to be tested as well,
    // because a point behind the lens can also project into that range.
    Vector3 v = camera->WorldToViewportPoint(g->transform()->position());
    return v.z > camera->nearClipPlane && v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1;
  };
  RunFor(1.f);
  for (GameObject* e : pile) {
    EXPECT_TRUE(inView(e)) << e->transform()->position().x;
    // The ants stand within about 2 units of the spider, so a camera more than 3 away from each of
    // them is outside the pile.
    EXPECT_GT(Vector3::Distance(camera->transform()->position(), e->transform()->position()), 3.f);
  }
  // With the pile gone the scorpion is the nearest enemy, and so the one the camera has to frame.
  for (GameObject* e : pile) e->SetActive(false);
  GameObject* side = GameObject::Create("Scorpion");
  side->SetTag("Enemy");
  // The camera looks along +z, so an enemy 9 to the right and only 1 ahead falls outside the view
  // at the resting distance.
  side->transform()->SetPosition({9, 0.6f, 1});
  RunFor(3.f);
  EXPECT_TRUE(inView(side));
  EXPECT_TRUE(inView(p));
  EXPECT_GT(orbit->currentDistance(), rest + 1.f);
  side->SetActive(false);
  RunFor(3.f);
  EXPECT_NEAR(orbit->currentDistance(), rest, 0.1f) << "and comes back once the fight is over";
  // One far behind the lens cannot be framed by pulling back: left alone, it turns to the fight.
  GameObject* behind = GameObject::Create("Beetle");
  behind->SetTag("Enemy");
  // The camera sits on the -z side of the spider looking towards +z, which puts this enemy at its
  // back.
  behind->transform()->SetPosition({0, 0.6f, -13});
  Step(1);
  EXPECT_FALSE(inView(behind));
  // The stick and the camera are left untouched for the whole recentring delay, and the extra 3 s
  // give the turn time to finish.
  RunFor(orbit->recentreDelay + 3.f);
  EXPECT_TRUE(inView(behind));
  EXPECT_TRUE(inView(p));
}

}  // namespace
