#pragma once
// The character controller: an upright capsule moved by code with collide-and-slide.
//
// Move sweeps the capsule along the motion, stops within `skinWidth` of what it meets, slides the
// rest of the motion along the surface, and repeats a few times. A surface within `slopeLimit` of
// flat is ground: it stops the fall without sliding the controller down, and walking on it follows
// its slope. Steeper surfaces are walls. A controller that was on the ground stays on it over
// bumps and down slopes (it snaps down by up to max(stepOffset, the slope limit's drop)), and
// steps up ledges no higher than `stepOffset`.
//
// The controller is a collider too: triggers see it come and go (as a moving body), rays hit it,
// moving bodies stop at it. Triggers never block it. It ignores the colliders of its own object
// and of the objects below it. Each thing it runs into raises OnControllerColliderHit on the
// behaviours of its object, after the move (ground included, once per collider per move).
//
// Disabled, or on an inactive object, it is out of the world and Move does nothing.

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/physics/collider.h"

namespace engine {

class CharacterController;

enum class CollisionFlags : int { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) { return CollisionFlags(int(a) | int(b)); }
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) { return CollisionFlags(int(a) & int(b)); }
inline CollisionFlags& operator|=(CollisionFlags& a, CollisionFlags b) { return a = a | b; }
// True when any flag is set: Any(controller->Move(m) & CollisionFlags::Below).
constexpr bool Any(CollisionFlags f) { return f != CollisionFlags::None; }

struct ControllerColliderHit {
  Ref<CharacterController> controller;
  Ref<Collider> collider;
  Vector3 point;
  // The surface's normal at the point, facing the controller.
  Vector3 normal;
  // The direction of the whole motion that was asked for, unit length.
  Vector3 moveDirection;
  // How far the controller had travelled in this move when it hit.
  float moveLength = 0.f;
  GameObject* gameObject() const;
  Transform* transform() const;
  Rigidbody* rigidbody() const;
};

class CharacterController final : public Collider {
  ENGINE_COMPONENT(CharacterController)
 public:
  // End to end, caps included, along the object's up axis; below 2 × radius it is a sphere.
  ShapeField<float> height{2.f};
  ShapeField<float> radius{0.5f};
  // Steepest walkable ground, in degrees.
  float slopeLimit = 45.f;
  // Highest ledge it steps onto, and how far it snaps down to keep ground contact.
  float stepOffset = 0.3f;
  // How far short of what it meets it stops (along the motion: the gap across a surface met at a
  // slant is smaller, never below 0).
  float skinWidth = 0.08f;

  // Moves by `motion` (world units, this call) with collide-and-slide. Returns where it touched.
  CollisionFlags Move(const Vector3& motion);
  // Moves at `speed` (units per second; its y is ignored) for this frame's deltaTime, under
  // gravity: the controller keeps its own falling speed, which ground contact resets. Returns
  // whether it is on the ground.
  bool SimpleMove(const Vector3& speed);

  bool isGrounded() const { return grounded_; }
  // The last move's flags.
  CollisionFlags collisionFlags() const { return flags_; }
  // The last move's displacement over its deltaTime (zero when deltaTime was 0).
  Vector3 velocity() const { return velocity_; }

 protected:
  detail::ShapeDesc Shape() const override;

 private:
  friend class detail::PhysicsWorld;
  bool grounded_ = false;
  CollisionFlags flags_ = CollisionFlags::None;
  Vector3 velocity_{};
  float fallSpeed_ = 0.f;
};

}  // namespace engine
