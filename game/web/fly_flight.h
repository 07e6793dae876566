#pragma once
// How a fly of the gallery flies. It rises from where it was made into its flight area and then
// goes from move to move: it hovers on the spot, bobbing, for a while; cruises to a new point of
// the area; darts there fast; or circles round a point beside it. Which move comes next is drawn
// at random with the chances below (what is left of 1 cruises). Its velocity follows the wish of
// the move at `agility`, so a nimble fly turns sharp and a heavy one swings wide; a little buzz
// on top keeps even a hovering fly restless. It flaps its wings and turns to face where it goes.
//
// The area is in world units, a box round `areaCenter` of size `areaSize`, and is set on the
// template to fit the gallery's view. Motion is game time: a frozen game holds every fly.

#include <vector>

#include "platform/core/describe.h"

class FlyFlight : public engine::Behaviour {
  ENGINE_COMPONENT(FlyFlight)
 public:
  enum class Move { Rise, Hover, Cruise, Dart, Circle };

  float speed = 2.f;      // cruising, units per second
  float dartSpeed = 6.f;  // darting
  float agility = 3.f;    // how fast its velocity follows the wish, per second
  float hoverChance = 0.4f;
  float dartChance = 0.2f;
  float circleChance = 0.1f;
  float hoverMin = 0.8f;  // seconds of a hover, drawn between these
  float hoverMax = 2.f;
  float circleRadius = 1.5f;
  float circleRate = 120.f;  // degrees per second round the circle
  float buzz = 0.06f;        // the restless jitter, in units
  engine::Vector3 areaCenter{0, 3.5f, 11};
  engine::Vector3 areaSize{14, 4, 8};
  std::vector<engine::Ref<engine::Transform>> wings;  // flapped about their forward axis, in turn
  float flapRate = 14.f;                              // beats a second
  float flapAngle = 40.f;

  Move move() const { return move_; }
  const engine::Vector3& velocity() const { return velocity_; }
  // Where the current move is headed: its point for a cruise or dart, its anchor for a hover, the
  // centre for a circle.
  const engine::Vector3& goal() const { return goal_; }

  void Start() override;
  void Update() override;

 private:
  void NextMove();
  engine::Vector3 RandomPoint() const;
  engine::Vector3 Clamped(engine::Vector3 p) const;

  Move move_ = Move::Rise;
  engine::Vector3 goal_{};
  engine::Vector3 velocity_{};
  engine::Vector3 buzz_{};
  float timer_ = 0.f;
  float angle_ = 0.f;
  float age_ = 0.f;
  float phase_ = 0.f;
};
