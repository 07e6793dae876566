#pragma once
// How a rigged creature's legs move. A plan lays out the legs of a body plan at its own size;
// a gait walks them: the step cycle advances with the distance the body covers (and with its
// turning), each leg lifts in its share of the cycle and, once down, stays planted where it
// landed, on the ground under it, until its turn comes again. Legs on either side and next to
// each other step in turn, so the body always stands on half of its feet.
//
// Pure maths on positions: the front end poses with it, and it never touches the world.

#include <functional>
#include <vector>

#include "platform/render/model.h"

namespace engine {

struct RigLeg {
  Vector3 hip;                       // where the leg joins the body, model space
  Vector3 foot;                      // where its foot rests when the body stands on level ground, model space
  float upper = 0.5f, lower = 0.5f;  // lengths of the two segments
  float phase = 0.f;                 // where in the step cycle it starts, 0 to 1
};

struct RigPlan {
  std::vector<RigLeg> legs;
  float stride = 1.f;  // distance the body covers in one step cycle
  float swing = 0.4f;  // share of the cycle a foot is in the air
  float lift = 0.15f;  // how high a stepping foot rises
  float bob = 0.04f;   // how far the body rises and falls with the steps
  float upperWidth = 0.08f, lowerWidth = 0.06f;
  bool hovers = false;  // the legs hang under a flying body and never touch the ground
};

// The plan of a body plan at `size` times its own scale; empty for RigKind::None.
RigPlan PlanFor(RigKind kind, float size = 1.f);

struct LegPose {
  Vector3 hip, knee, foot;  // world space
  bool planted = true;
};

class Gait {
 public:
  // The ground's height at x, z; false where there is none (the foot then rests where the plan
  // puts it against the body).
  using Ground = std::function<bool(float x, float z, float& y)>;

  // Walks the legs to where the body now is. `body` is the body's world matrix as the game placed
  // it; `dt` the game time since the last update (0 while paused: nothing moves).
  void Update(const RigPlan& plan, const Matrix4x4& body, float dt, const Ground& ground);
  // Forgets the feet; the next update stands the creature afresh (after a teleport or respawn).
  void Reset() { started_ = false; }

  // Cycles walked so far (only the fraction matters for the pose).
  double phase() const { return phase_; }
  const std::vector<LegPose>& legs() const { return legs_; }
  // Metres a second over the ground, smoothed, and degrees a second of turning (positive: right).
  float speed() const { return speed_; }
  float turnRate() const { return turnRate_; }
  // The body's own motion on top of its placement, in its local space: the rise and fall of the
  // steps, a lean into turns and a tilt along the ground under its feet.
  Vector3 bodyLift() const { return lift_; }
  Quaternion bodyTilt() const { return tilt_; }
  // Where in its own cycle leg `i` is: 0 to 1, in the air below the plan's swing share.
  float LegCycle(const RigPlan& plan, size_t i) const;

 private:
  struct Foot {
    Vector3 at;  // where it is planted, or where it left the ground
    bool swinging = false;
  };
  bool started_ = false;
  double phase_ = 0.0;
  Vector3 lastPos_;
  float lastYaw_ = 0.f;
  float speed_ = 0.f, turnRate_ = 0.f;
  Vector3 lift_;
  Quaternion tilt_;
  bool tilted_ = false;
  std::vector<Foot> feet_;
  std::vector<Vector3> rest_;
  std::vector<LegPose> legs_;
};

// The knee of a two-segment leg from hip to foot, bent towards `bend` (usually up). A foot out of
// reach is pulled in along the leg, so the result always joins up; returns the foot it reached.
Vector3 SolveKnee(const Vector3& hip, Vector3& foot, float upper, float lower, const Vector3& bend);

}  // namespace engine
