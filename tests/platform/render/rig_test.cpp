// The legs of rigged creatures: a gait that steps with the ground covered, alternates its legs and
// plants each foot on the ground under it, whatever the slope.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/rig.h"

using namespace engine;

namespace {

// Sloping ground with hills, as steep as the jungle's paths get.
float Height(float x, float z) { return 0.15f * x + 0.5f * std::sin(z * 0.35f) + 0.3f * std::cos(x * 0.4f); }
bool Ground(float x, float z, float& y) {
  y = Height(x, z);
  return true;
}

// A body standing at its plan's height over the ground.
Matrix4x4 BodyAt(const RigPlan& plan, float x, float z, float yawDeg, float scale = 1.f) {
  float stand = -plan.legs[0].foot.y * scale;
  return Matrix4x4::TRS({x, Height(x, z) + stand, z}, Quaternion::Euler(0, yawDeg, 0), {scale, scale, scale});
}

float FlatDistance(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST(RigGait, FeetStayPlantedOnTheGroundAndAlternateWhileTheBodyWalksOverHills) {
  struct Case {
    RigKind kind;
    float scale, speed;
  };
  // A running spider, a queen scorpion's chase, a wandering ant, a beetle.
  for (Case c : {Case{RigKind::Spider, 1.f, 8.f}, Case{RigKind::Scorpion, 1.8f, 3.f}, Case{RigKind::Ant, 1.f, 1.5f},
                 Case{RigKind::Beetle, 1.f, 2.f}}) {
    SCOPED_TRACE(int(c.kind));
    const RigPlan plan = PlanFor(c.kind);
    const size_t n = plan.legs.size();
    Gait gait;
    const float dt = 1.f / 60.f, speed = c.speed;
    std::vector<LegPose> before;
    std::vector<int> steps(n, 0);
    float z = 0.f;
    for (int frame = 0; frame < 240; ++frame) {
      // Walks along a gentle curve.
      float yaw = 20.f * std::sin(float(frame) * 0.01f);
      z += speed * dt;
      gait.Update(plan, BodyAt(plan, 0.3f * z * std::sin(yaw * kDeg2Rad), z, yaw, c.scale), dt, Ground);
      const auto& legs = gait.legs();
      ASSERT_EQ(legs.size(), n);
      size_t planted = 0;
      for (size_t i = 0; i < n; ++i) {
        const LegPose& l = legs[i];
        if (l.planted) {
          ++planted;
          EXPECT_NEAR(l.foot.y, Height(l.foot.x, l.foot.z), 1e-4f) << "leg " << i << " frame " << frame;
          if (!before.empty() && before[i].planted) {
            EXPECT_LT(FlatDistance(l.foot, before[i].foot), 1e-4f) << "a planted foot does not slide";
          }
        } else if (!before.empty() && before[i].planted) {
          ++steps[i];
        }
        // Whatever the foot does, the leg joins up: two segments of their own lengths.
        EXPECT_NEAR((l.knee - l.hip).magnitude(), plan.legs[i].upper * c.scale, 1e-3f);
        EXPECT_NEAR((l.foot - l.knee).magnitude(), plan.legs[i].lower * c.scale, 1e-3f);
      }
      EXPECT_GE(planted, n / 2) << "half the feet are always down";
      for (size_t i = 0; i + 1 < n; i += 2)
        EXPECT_TRUE(legs[i].planted || legs[i + 1].planted) << "the two legs of a pair never lift together";
      before = legs;
    }
    // At walking speed every leg steps about once per stride covered, not barely.
    float cycles = z / (plan.stride * c.scale);
    for (size_t i = 0; i < n; ++i) EXPECT_NEAR(float(steps[i]), cycles, 2.f) << "leg " << i;
  }
}

TEST(RigGait, TheCycleFollowsTheGroundCoveredAndStopsWhenTheBodyDoes) {
  const RigPlan plan = PlanFor(RigKind::Spider);
  Gait slow, fast;
  for (int frame = 1; frame <= 120; ++frame) {
    slow.Update(plan, BodyAt(plan, 0, 2.f * float(frame) / 60.f, 0), 1.f / 60.f, Ground);
    fast.Update(plan, BodyAt(plan, 0, 4.f * float(frame) / 60.f, 0), 1.f / 60.f, Ground);
  }
  EXPECT_NEAR(fast.phase() - 0.45, 2.0 * (slow.phase() - 0.45), 0.1) << "twice the speed, twice the steps";
  EXPECT_NEAR(slow.phase() - 0.45, 4.0 / plan.stride, 0.1);

  // Stopped, the feet settle under the body and then nothing moves, also while paused.
  const Matrix4x4 still = BodyAt(plan, 0, 8.f, 0);
  for (int frame = 0; frame < 120; ++frame) fast.Update(plan, still, 1.f / 60.f, Ground);
  const double settled = fast.phase();
  const std::vector<LegPose> rest = fast.legs();
  for (int frame = 0; frame < 60; ++frame) fast.Update(plan, still, frame % 2 ? 0.f : 1.f / 60.f, Ground);
  EXPECT_EQ(fast.phase(), settled);
  for (size_t i = 0; i < rest.size(); ++i) {
    EXPECT_TRUE(fast.legs()[i].planted);
    EXPECT_LT(FlatDistance(fast.legs()[i].foot, rest[i].foot), 1e-5f);
    EXPECT_LT(FlatDistance(rest[i].foot, still.MultiplyPoint(plan.legs[i].foot)), 0.2f * plan.stride)
        << "leg " << i << " came back under the body";
  }
}

TEST(RigGait, ATeleportStandsTheCreatureAfreshAndAFlyersLegsHang) {
  const RigPlan plan = PlanFor(RigKind::Spider);
  Gait gait;
  gait.Update(plan, BodyAt(plan, 0, 0, 0), 1.f / 60.f, Ground);
  const Matrix4x4 far = BodyAt(plan, 40.f, 60.f, 90.f);
  gait.Update(plan, far, 1.f / 60.f, Ground);
  for (size_t i = 0; i < plan.legs.size(); ++i) {
    Vector3 rest = far.MultiplyPoint(plan.legs[i].foot);
    EXPECT_LT(FlatDistance(gait.legs()[i].foot, rest), 1e-3f) << "leg " << i;
  }

  const RigPlan fly = PlanFor(RigKind::Fly);
  Gait hover;
  const Matrix4x4 high = Matrix4x4::TRS({0, 5, 0}, Quaternion::identity(), Vector3::one());
  hover.Update(fly, high, 1.f / 60.f, Ground);
  for (const LegPose& l : hover.legs()) {
    EXPECT_FALSE(l.planted);
    EXPECT_GT(l.foot.y, 4.f) << "a flyer's legs never reach for the ground";
  }
}

TEST(RigKnee, TwoSegmentsJoinHipToFootBentTheWayAskedAndPullAnOutOfReachFootIn) {
  struct Case {
    Vector3 foot;
    bool reachable;
  };
  const Vector3 hip{0, 1, 0};
  for (Case c : {Case{{0.8f, 0.2f, 0.3f}, true}, Case{{0.2f, 0.9f, 0.1f}, true}, Case{{3.f, -1.f, 0.f}, false}}) {
    Vector3 foot = c.foot;
    Vector3 knee = SolveKnee(hip, foot, 0.7f, 0.8f, Vector3::up());
    EXPECT_NEAR((knee - hip).magnitude(), 0.7f, 1e-4f);
    EXPECT_NEAR((foot - knee).magnitude(), 0.8f, 1e-3f);
    if (c.reachable) {
      EXPECT_LT((foot - c.foot).magnitude(), 1e-5f);
    } else {
      EXPECT_NEAR((foot - hip).normalized().x, (c.foot - hip).normalized().x, 1e-4f) << "pulled in along the leg";
    }
    // The knee is above the straight line from hip to foot.
    Vector3 mid =
        Vector3::Lerp(hip, foot, Vector3::Dot(knee - hip, (foot - hip).normalized()) / (foot - hip).magnitude());
    EXPECT_GT(knee.y, mid.y - 1e-4f);
  }
}

}  // namespace
