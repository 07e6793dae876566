/*
 * Turns the fly's current move into a wished velocity each frame, lets the real velocity chase it,
 * and writes position, heading and wing angles to the transforms. Start must come first, as it
 * draws the phase, the first goal and the time limit that Update counts down. When a move is over,
 * Update calls NextMove, which sets the next move, goal and timer together. Steering and limits
 * work on the path without its jitter.
 */
#include "web/fly_flight.h"

#include <cmath>

#include "platform/core/random.h"
#include "platform/core/time.h"

using namespace engine;

namespace {
constexpr float kMinHeight = 0.7f;  // a fly never skims lower than this over the ground
}

Vector3 FlyFlight::RandomPoint() const {
  return areaCenter + Vector3{(Random::value() - 0.5f) * areaSize.x, (Random::value() - 0.5f) * areaSize.y,
                              (Random::value() - 0.5f) * areaSize.z};
}

Vector3 FlyFlight::Clamped(Vector3 p) const {
  Vector3 lo = areaCenter - areaSize * 0.5f, hi = areaCenter + areaSize * 0.5f;
  p.x = Mathf::Clamp(p.x, lo.x, hi.x);
  // Both bounds are lifted to the floor, so an area lying wholly below it pins y at 0.7 instead of
  // putting the low bound above the high one.
  p.y = Mathf::Clamp(p.y, std::max(lo.y, kMinHeight), std::max(hi.y, kMinHeight));
  p.z = Mathf::Clamp(p.z, lo.z, hi.z);
  return p;
}

void FlyFlight::Start() {
  // Every fly buzzes and flaps out of step with the others.
  phase_ = Random::value() * 2.f * kPi;
  move_ = Move::Rise;
  goal_ = RandomPoint();
  timer_ = 6.f;
}

// A single draw is spent down the chances in turn. With the defaults, 0.65 misses the hover (0.4),
// leaves 0.25, misses the dart (0.2), leaves 0.05 and so circles.
void FlyFlight::NextMove() {
  const Vector3 pos = transform()->position();
  float r = Random::value();
  if (r < hoverChance) {
    move_ = Move::Hover;
    goal_ = Clamped(pos);
    timer_ = Random::Range(hoverMin, std::max(hoverMin, hoverMax));
  } else if ((r -= hoverChance) < dartChance) {
    move_ = Move::Dart;
    // A dart goes somewhere well away, or it would not look like one.
    goal_ = RandomPoint();
    // At most three redraws, so a small area cannot loop forever. At the default width of 14, a
    // point nearer than 4.9 units is drawn again.
    for (int i = 0; i < 3 && Vector3::Distance(goal_, pos) < areaSize.x * 0.35f; ++i) goal_ = RandomPoint();
    timer_ = 4.f;
  } else if ((r -= dartChance) < circleChance) {
    move_ = Move::Circle;
    float side = Random::value() < 0.5f ? -1.f : 1.f;
    Vector3 across = Vector3::Cross(Vector3::up(), velocity_.sqrMagnitude() > 0.01f ? velocity_ : Vector3::forward());
    goal_ = Clamped(pos + across.normalized() * (circleRadius * side));
    // Starts the angle at the fly's own bearing from the centre, so the circle begins on its side
    // and not across it.
    angle_ = std::atan2(pos.z - goal_.z, pos.x - goal_.x);
    timer_ = Random::Range(1.5f, 3.5f);
  } else {
    move_ = Move::Cruise;
    goal_ = RandomPoint();
    timer_ = 8.f;
  }
}

void FlyFlight::Update() {
  const float dt = Time::deltaTime;
  if (dt <= 0.f) return;
  age_ += dt;
  timer_ -= dt;
  Transform* t = transform();
  // Takes off last frame's jitter to get back to the path; left in, the offsets would add up and
  // push the fly astray.
  Vector3 pos = t->position() - buzz_;
  Vector3 wish;
  switch (move_) {
    case Move::Hover: {
      Vector3 bob{std::sin(age_ * 1.7f + phase_) * 0.3f, std::sin(age_ * 2.3f + phase_) * 0.25f,
                  std::cos(age_ * 1.3f + phase_) * 0.3f};
      wish = Vector3::ClampMagnitude((goal_ + bob - pos) * 2.5f, speed);
      if (timer_ <= 0.f) NextMove();
      break;
    }
    case Move::Rise:
    case Move::Cruise:
    case Move::Dart: {
      Vector3 to = goal_ - pos;
      float d = to.magnitude();
      float v = move_ == Move::Dart ? dartSpeed : speed;
      // Slows into its point rather than overshooting it.
      wish = to.normalized() * (v * Mathf::Clamp(d / 1.2f, 0.25f, 1.f));
      if (d < 0.35f || timer_ <= 0.f) NextMove();
      break;
    }
    case Move::Circle: {
      angle_ += circleRate * kDeg2Rad * dt;
      Vector3 on = goal_ + Vector3{std::cos(angle_) * circleRadius, std::sin(angle_ * 0.5f) * 0.3f,
                                   std::sin(angle_) * circleRadius};
      // The point on the circle itself moves at 1.5 units times 120 degrees, about 3.1 units per
      // second by default, which is more than `speed`. The cap of 1.3 times that lets the fly keep
      // up and close a gap.
      wish = Vector3::ClampMagnitude((on - pos) * 4.f, std::max(speed, circleRadius * circleRate * kDeg2Rad) * 1.3f);
      if (timer_ <= 0.f) NextMove();
      break;
    }
  }
  // The exponential keeps the turn much the same at any frame rate: agility 3 closes about 5% of
  // the gap in 1/60 second, and a long frame never overshoots.
  velocity_ = Vector3::Lerp(velocity_, wish, 1.f - std::exp(-agility * dt));
  pos += velocity_ * dt;
  // A rising fly may start outside the area, and clamping it would make it jump to the edge.
  if (move_ != Move::Rise) pos = Clamped(pos);
  pos.y = std::max(pos.y, kMinHeight);
  buzz_ = Vector3{std::sin(age_ * 23.f + phase_), std::sin(age_ * 31.f + phase_ * 2.f),
                  std::sin(age_ * 19.f + phase_ * 3.f)} *
          buzz;
  t->SetPosition(pos + buzz_);

  Vector3 flat{velocity_.x, 0.f, velocity_.z};
  if (flat.sqrMagnitude() > 0.04f) {
    // Nose a little down into a fast move, as flies lean into their flight.
    Vector3 facing = flat.normalized() + Vector3::down() * Mathf::Clamp(velocity_.magnitude() * 0.04f, 0.f, 0.3f);
    t->SetRotation(Quaternion::RotateTowards(t->rotation(), Quaternion::LookRotation(facing), 540.f * dt));
  }
  for (size_t i = 0; i < wings.size(); ++i) {
    Transform* w = wings[i].get();
    if (!w) continue;
    float beat = std::sin(age_ * flapRate * 2.f * kPi + phase_) * flapAngle;
    // Odd entries mirror even ones, so the two wings of a pair need places of different parity in
    // the list.
    w->SetLocalRotation(Quaternion::Euler(0.f, 0.f, i % 2 ? -beat : beat));
  }
}

ENGINE_DESCRIBE(FlyFlight, engine::Behaviour) {
  using C = FlyFlight;
  d.Field("speed", &C::speed);
  d.Field("dartSpeed", &C::dartSpeed);
  d.Field("agility", &C::agility);
  d.Field("hoverChance", &C::hoverChance);
  d.Field("dartChance", &C::dartChance);
  d.Field("circleChance", &C::circleChance);
  d.Field("hoverMin", &C::hoverMin);
  d.Field("hoverMax", &C::hoverMax);
  d.Field("circleRadius", &C::circleRadius);
  d.Field("circleRate", &C::circleRate);
  d.Field("buzz", &C::buzz);
  d.Field("areaCenter", &C::areaCenter);
  d.Field("areaSize", &C::areaSize);
  d.Field("wings", &C::wings);
  d.Field("flapRate", &C::flapRate);
  d.Field("flapAngle", &C::flapAngle);
}
