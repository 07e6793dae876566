#include "platform/render/rig.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

Vector3 Column(const Matrix4x4& m, int c) { return {m.at(0, c), m.at(1, c), m.at(2, c)}; }
Vector3 Flat(Vector3 v) { return {v.x, 0.f, v.z}; }
float Frac(double v) { return float(v - std::floor(v)); }
float Smooth(float t) { return t * t * (3.f - 2.f * t); }

// Adds a leg on the right (+x) and its mirror on the left, half a cycle apart.
void Pair(RigPlan& p, Vector3 hip, Vector3 foot, float upper, float lower, float phase) {
  p.legs.push_back({{-hip.x, hip.y, hip.z}, {-foot.x, foot.y, foot.z}, upper, lower, phase});
  p.legs.push_back({hip, foot, upper, lower, Frac(phase + 0.5)});
}

RigPlan BasePlan(RigKind kind) {
  RigPlan p;
  switch (kind) {
    case RigKind::None: break;
    case RigKind::Spider: {
      // Eight legs round the front of the body, the first and third of each side stepping with
      // the second and fourth of the other.
      const float hz[4] = {0.61f, 0.51f, 0.40f, 0.30f};
      const float fx[4] = {0.95f, 1.15f, 1.15f, 0.9f};
      const float fz[4] = {1.4f, 0.8f, 0.1f, -0.55f};
      for (int i = 0; i < 4; ++i) Pair(p, {0.2f, 0.05f, hz[i]}, {fx[i], -0.55f, fz[i]}, 0.8f, 0.9f, i % 2 ? 0.5f : 0.f);
      p.stride = 0.9f;
      p.lift = 0.2f;
      p.bob = 0.045f;
      p.upperWidth = 0.11f;
      p.lowerWidth = 0.075f;
      break;
    }
    case RigKind::Scorpion: {
      const float hz[4] = {0.35f, 0.12f, -0.1f, -0.32f};
      const float fx[4] = {0.95f, 1.05f, 1.05f, 0.95f};
      const float fz[4] = {0.65f, 0.25f, -0.2f, -0.6f};
      for (int i = 0; i < 4; ++i)
        Pair(p, {0.3f, -0.1f, hz[i]}, {fx[i], -0.5f, fz[i]}, 0.52f, 0.62f, i % 2 ? 0.5f : 0.f);
      p.stride = 0.6f;
      p.lift = 0.14f;
      p.bob = 0.03f;
      p.upperWidth = 0.09f;
      p.lowerWidth = 0.065f;
      break;
    }
    case RigKind::Ant: {
      // Six legs in two tripods: the front and back of one side with the middle of the other.
      const float hz[3] = {0.22f, 0.1f, -0.02f};
      const float fx[3] = {0.42f, 0.48f, 0.42f};
      const float fz[3] = {0.45f, 0.1f, -0.22f};
      for (int i = 0; i < 3; ++i)
        Pair(p, {0.1f, -0.03f, hz[i]}, {fx[i], -0.3f, fz[i]}, 0.32f, 0.4f, i % 2 ? 0.5f : 0.f);
      p.stride = 0.4f;
      p.swing = 0.45f;
      p.lift = 0.08f;
      p.bob = 0.015f;
      p.upperWidth = 0.035f;
      p.lowerWidth = 0.028f;
      break;
    }
    case RigKind::Beetle: {
      const float hz[3] = {0.2f, 0.f, -0.2f};
      const float fx[3] = {0.55f, 0.62f, 0.55f};
      const float fz[3] = {0.42f, 0.f, -0.35f};
      for (int i = 0; i < 3; ++i)
        Pair(p, {0.18f, -0.05f, hz[i]}, {fx[i], -0.35f, fz[i]}, 0.36f, 0.44f, i % 2 ? 0.5f : 0.f);
      p.stride = 0.45f;
      p.swing = 0.45f;
      p.lift = 0.09f;
      p.bob = 0.02f;
      p.upperWidth = 0.05f;
      p.lowerWidth = 0.04f;
      break;
    }
    case RigKind::Fly: {
      const float hz[3] = {0.1f, 0.f, -0.1f};
      for (int i = 0; i < 3; ++i) Pair(p, {0.06f, -0.08f, hz[i]}, {0.2f, -0.3f, hz[i] * 2.f}, 0.15f, 0.18f, 0.f);
      p.hovers = true;
      p.upperWidth = 0.03f;
      p.lowerWidth = 0.022f;
      break;
    }
  }
  return p;
}

}  // namespace

RigPlan PlanFor(RigKind kind, float size) {
  RigPlan p = BasePlan(kind);
  if (!(size > 0.f) || size == 1.f) return p;
  for (RigLeg& l : p.legs) {
    l.hip = l.hip * size;
    l.foot = l.foot * size;
    l.upper *= size;
    l.lower *= size;
  }
  p.stride *= size;
  p.lift *= size;
  p.bob *= size;
  p.upperWidth *= size;
  p.lowerWidth *= size;
  return p;
}

Vector3 SolveKnee(const Vector3& hip, Vector3& foot, float upper, float lower, const Vector3& bend) {
  Vector3 d = foot - hip;
  float len = d.magnitude();
  if (len < 1e-5f) return hip + bend.normalized() * upper;
  const float reach = (upper + lower) * 0.999f;
  if (len > reach) {
    foot = hip + d * (reach / len);
    len = reach;
  }
  Vector3 dir = d / d.magnitude();
  float a = (upper * upper - lower * lower + len * len) / (2.f * len);
  float h = std::sqrt(std::max(0.f, upper * upper - a * a));
  Vector3 b = bend - dir * Vector3::Dot(bend, dir);
  if (b.sqrMagnitude() < 1e-8f) b = Vector3::Cross(dir, std::fabs(dir.y) < 0.9f ? Vector3::up() : Vector3::right());
  return hip + dir * a + b.normalized() * h;
}

float Gait::LegCycle(const RigPlan& plan, size_t i) const {
  return i < plan.legs.size() ? Frac(phase_ + double(plan.legs[i].phase)) : 0.f;
}

void Gait::Update(const RigPlan& plan, const Matrix4x4& body, float dt, const Ground& ground) {
  const size_t n = plan.legs.size();
  legs_.resize(n);
  const Vector3 pos = Column(body, 3);
  const Vector3 right = Column(body, 0), up = Column(body, 1), fwd = Column(body, 2);
  float scale = right.magnitude();
  if (!(scale > 1e-6f)) scale = 1.f;
  const Vector3 rightN = right / scale, upN = up.normalized(), fwdN = fwd.normalized();
  Vector3 flatFwd = Flat(fwdN);
  const float yaw = flatFwd.sqrMagnitude() > 1e-8f ? std::atan2(flatFwd.x, flatFwd.z) * kRad2Deg : lastYaw_;
  const float stride = std::max(plan.stride * scale, 1e-3f);

  auto groundAt = [&](const Vector3& p, float fallback) {
    float y = 0.f;
    if (ground && ground(p.x, p.z, y)) return y;
    return fallback;
  };
  // Where each foot rests under the body now, on the ground.
  rest_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    Vector3 r = body.MultiplyPoint(plan.legs[i].foot);
    r.y = groundAt(r, r.y);
    rest_[i] = r;
  }
  auto restOf = [&](size_t i) { return rest_[i]; };

  Vector3 moved = Flat(pos - lastPos_);
  float dist = moved.magnitude();
  // A jump across the map (a respawn, a teleport) stands the creature afresh where it landed.
  if (started_ && feet_.size() == n && dist > 4.f * stride + 2.f) started_ = false;
  if (!started_ || feet_.size() != n) {
    feet_.assign(n, Foot{});
    for (size_t i = 0; i < n; ++i) feet_[i].at = restOf(i);
    lastPos_ = pos;
    lastYaw_ = yaw;
    speed_ = turnRate_ = 0.f;
    tilted_ = false;
    // A moment of the cycle with every foot down.
    phase_ = 0.45;
    started_ = true;
    dist = 0.f;
    moved = {};
  }
  float turn = yaw - lastYaw_;
  while (turn > 180.f) turn -= 360.f;
  while (turn < -180.f) turn += 360.f;
  lastPos_ = pos;
  lastYaw_ = yaw;
  if (dt > 0.f) {
    float k = std::min(1.f, dt * 10.f);
    speed_ += (dist / dt - speed_) * k;
    turnRate_ += (turn / dt - turnRate_) * k;
  }

  if (plan.hovers) {
    // Legs hang from the body and sway a little as it flies.
    phase_ += double(dt) * 0.8;
    for (size_t i = 0; i < n; ++i) {
      const RigLeg& l = plan.legs[i];
      float sway = 0.1f * std::sin(float(phase_) * 2.f * kPi + float(i));
      Vector3 hip = body.MultiplyPoint(l.hip);
      Vector3 foot = body.MultiplyPoint(l.foot + Vector3{0, 0, sway * l.lower});
      Vector3 knee = SolveKnee(hip, foot, l.upper * scale, l.lower * scale, upN);
      legs_[i] = {hip, knee, foot, false};
    }
    lift_ = {};
    tilt_ = Quaternion::identity();
    return;
  }

  float reach = 0.f;
  for (const RigLeg& l : plan.legs) reach += Flat(l.foot).magnitude();
  reach = n ? reach * scale / float(n) : 0.f;
  float travel = dist + std::fabs(turn) * kDeg2Rad * reach * 0.5f;
  if (travel < 1e-5f && dt > 0.f) {
    // At rest, a foot still in the air or left behind steps back under the body.
    bool settle = false;
    for (size_t i = 0; i < n && !settle; ++i)
      settle = feet_[i].swinging || Flat(feet_[i].at - restOf(i)).magnitude() > 0.2f * stride;
    if (settle) travel = stride * 1.5f * dt;
  }
  phase_ += double(travel / stride);

  const Vector3 dir = dist > 1e-5f ? moved / dist : Vector3{};
  // A foot lands ahead of its rest by half the ground the body covers while it stands, so it
  // passes under its rest in the middle of its stance.
  const float lead = (1.f - plan.swing) * 0.5f * stride;
  for (size_t i = 0; i < n; ++i) {
    const float c = LegCycle(plan, i);
    Vector3 rest = restOf(i);
    Vector3 target = rest + dir * lead;
    target.y = groundAt(target, rest.y);
    Foot& f = feet_[i];
    if (c < plan.swing) {
      f.swinging = true;
      float s = c / plan.swing, t = Smooth(s);
      Vector3 p = Vector3::Lerp(f.at, target, t);
      p.y = f.at.y + (target.y - f.at.y) * t + plan.lift * scale * std::sin(kPi * s);
      legs_[i].foot = p;
      legs_[i].planted = false;
    } else {
      if (f.swinging) f.at = target;
      f.swinging = false;
      // Dragged far from where it stood (knocked back, pushed): it catches up rather than stretch.
      if (Flat(f.at - target).magnitude() > 1.5f * stride) f.at = target;
      f.at.y = groundAt(f.at, f.at.y);
      legs_[i].foot = f.at;
      legs_[i].planted = true;
    }
  }

  // The body rises twice a cycle, once for each half of its feet, and only as much as it walks.
  float walking = std::clamp(speed_ / (stride * 2.f), 0.f, 1.f);
  lift_ = {0.f, plan.bob * walking * (0.5f - 0.5f * std::cos(float(phase_) * 4.f * kPi)), 0.f};
  // Over a dip the body sinks towards its feet, so they reach the ground.
  float sag = 0.f;
  for (size_t i = 0; i < n; ++i) sag += restOf(i).y - body.MultiplyPoint(plan.legs[i].foot).y;
  if (n) lift_.y += std::clamp(sag / float(n) * 0.7f / scale, -0.35f * std::fabs(plan.legs[0].foot.y), 0.f);

  // Tilt along the ground under the feet: front against back, right against left.
  float front = 0, back = 0, rightH = 0, leftH = 0, spanZ = 0, spanX = 0;
  int nf = 0, nb = 0, nr = 0, nl = 0;
  for (size_t i = 0; i < n; ++i) {
    const RigLeg& l = plan.legs[i];
    float h = restOf(i).y;
    if (l.foot.z >= 0.f) front += h, ++nf, spanZ += l.foot.z;
    else back += h, ++nb, spanZ -= l.foot.z;
    if (l.foot.x >= 0.f) rightH += h, ++nr, spanX += l.foot.x;
    else leftH += h, ++nl, spanX -= l.foot.x;
  }
  Vector3 normal = upN;
  if (nf && nb && nr && nl && spanZ > 0.f && spanX > 0.f) {
    float dz = 2.f * spanZ / float(n) * scale, dx = 2.f * spanX / float(n) * scale;
    float sz = (front / float(nf) - back / float(nb)) / dz, sx = (rightH / float(nr) - leftH / float(nl)) / dx;
    normal = (Vector3::up() - Flat(fwdN).normalized() * sz - Flat(rightN).normalized() * sx).normalized();
  }
  Vector3 local{Vector3::Dot(normal, rightN), Vector3::Dot(normal, upN), Vector3::Dot(normal, fwdN)};
  Quaternion slope = Quaternion::identity();
  Vector3 axis = Vector3::Cross(Vector3::up(), local);
  float angle = std::min(Vector3::Angle(Vector3::up(), local), 25.f);
  if (axis.sqrMagnitude() > 1e-8f && angle > 0.01f) slope = Quaternion::AngleAxis(angle, axis.normalized());
  // Into a turn the body rolls towards its inside.
  float lean = std::clamp(-turnRate_ * 0.05f, -12.f, 12.f) * walking;
  Quaternion goal = slope * Quaternion::AngleAxis(lean, Vector3::forward());
  if (!tilted_) tilt_ = goal;
  else if (dt > 0.f) tilt_ = Quaternion::Slerp(tilt_, goal, std::min(1.f, dt * 8.f));
  tilted_ = true;

  const Matrix4x4 posed = body * Matrix4x4::TRS(lift_, tilt_, Vector3::one());
  const Vector3 bend = Column(posed, 1).normalized();
  for (size_t i = 0; i < n; ++i) {
    const RigLeg& l = plan.legs[i];
    Vector3 hip = posed.MultiplyPoint(l.hip);
    legs_[i].hip = hip;
    legs_[i].knee = SolveKnee(hip, legs_[i].foot, l.upper * scale, l.lower * scale, bend);
  }
}

}  // namespace engine
