#pragma once
// The orbit camera: circles its target at its own yaw and pitch, `distance` behind and `height`
// above it at rest, looking at the point `targetHeight` above it. It turns only when the player
// turns it (a drag on the right half of the screen, a mouse drag or a locked mouse, the right
// stick), never with the target's heading, so walking sideways walks across the screen instead
// of round in circles. Left alone (no turning and no walking) for `recentreDelay` seconds, it
// swings back behind the target. It keeps out of the terrain and obstacles (creatures do not
// count: it looks past them), and with an enemy close by it pulls back, up to `maxDistance`, so
// the target and the nearest enemy stay on screen; left alone with an enemy it cannot frame that
// way (one behind the lens), it swings round to the fight instead of behind the target.
//
// With lock-on it stays behind the target's heading and looks where the target looks. Without a
// target it takes the object tagged "Player", and without one it stays where it is. Nothing
// turns it while the game is paused.

#include "platform/core/describe.h"

namespace engine {

class OrbitCameraC : public Behaviour {
  ENGINE_COMPONENT(OrbitCameraC)
 public:
  Ref<Transform> target;
  float targetHeight = 1.6f;
  float distance = 6.f;
  float height = 3.f;
  float followSpeed = 8.f;  // how fast it catches up, per second; 0 snaps
  bool lockOn = false;
  // Turning speeds before the player's sensitivity: degrees per pixel of a drag or a mouse
  // motion, and degrees per second of a full right stick.
  float dragSpeed = 0.25f;
  float stickSpeed = 150.f;
  float minPitch = -10.f;  // degrees above the target's horizon
  float maxPitch = 70.f;
  float recentreDelay = 1.5f;  // seconds left alone before it swings back behind
  float recentreSpeed = 2.5f;  // how fast it swings back, per second
  float clearance = 0.35f;     // kept between the lens and the terrain or an obstacle
  float fightRange = 15.f;     // an enemy this close is kept in view
  float maxDistance = 16.f;    // how far it pulls back for one

  void LateUpdate() override;
  // Puts the camera where it wants to be now, behind the target, without catching up.
  void Snap();
  // Turns it as the player's input does, in degrees (right and down positive).
  void Turn(float yawDegrees, float pitchDegrees);

  float yaw() const { return yaw_; }      // the way it looks, degrees clockwise from +z
  float pitch() const { return pitch_; }  // degrees it looks down
  // How far it now is from the target's feet (after pulling back and keeping out of things).
  float currentDistance() const { return shown_; }

 private:
  void ReadPlayerInput(float dt);
  float RestPitch() const;
  float RestRadius() const;
  // How far back to stand so the nearest enemy is in view; when no distance will do, the yaw
  // that would see it goes to `lookToward`.
  float FightRadius(const Transform& t, float* lookToward) const;
  float ClearLength(const Transform& t, const Vector3& from, const Vector3& dir, float len) const;

  bool placed_ = false;
  float yaw_ = 0.f, pitch_ = 0.f;
  Vector3 pivot_{};
  float radius_ = 0.f;  // wanted, before obstacles
  float clear_ = 0.f;   // how far it may go before an obstacle, eased out after one
  float shown_ = 0.f;
  float idleFor_ = 0.f;
  bool dragging_ = false;
  int dragButton_ = 0;
  Vector2 dragFrom_{};
};

}  // namespace engine
