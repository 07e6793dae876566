#pragma once
// The collision world's face: queries, gravity, ignored pairs, and the records that collision
// callbacks and queries hand out.
//
// Each fixed step, after FixedUpdate: colliders follow their transforms, rigid bodies move, then
// contacts are found and the callbacks run on the behaviours of both colliders' objects (disabled
// behaviours included, as long as the object is active):
//  - OnTriggerEnter(other) when a pair with a trigger starts touching; OnTriggerStay(other) at
//    every step it touches, the first one included; OnTriggerExit(other) when it stops, or when
//    one side leaves the world (then only to receivers whose object is still active).
//  - OnCollisionEnter(collision) when two solid colliders start touching; one of them must be on a
//    rigid body (a controller keeps its skin off solids and reports them as controller hits).
// Events need one side to carry a rigid body or a character controller on the collider's object
// or above it; colliders under the same body never pair. Callbacks may disable, destroy or move
// anything: an event whose pair has ended meanwhile is skipped. At time scale 0 there are no fixed
// steps, so no events.
//
// Queries see colliders where their transforms are now. Layer masks test GameObject::layer.
// Hit records hold handles: they read as empty once their collider is gone.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace engine {

struct ContactPoint {
  Vector3 point;
  // Facing the receiver of the callback: from the other collider towards this one.
  Vector3 normal;
  // Negative when the shapes overlap.
  float separation = 0.f;
};

struct Collision {
  // The other side.
  Ref<Collider> collider;
  Ref<GameObject> gameObject;
  Ref<Transform> transform;
  Ref<Rigidbody> rigidbody;
  // This side's velocity minus the other side's, just before they met.
  Vector3 relativeVelocity;
  std::vector<ContactPoint> contacts;
};

struct RaycastHit {
  Vector3 point;
  // The surface's normal, facing the ray.
  Vector3 normal;
  // From the origin to the point (ray) or to the sphere's centre at the hit (sphere cast).
  float distance = 0.f;
  Ref<Collider> collider;
  Transform* transform() const;
  Rigidbody* rigidbody() const;
};

class Physics {
 public:
  static constexpr int AllLayers = ~0;
  // Back to (0, -9.81, 0) when the world resets.
  static inline Vector3 gravity{0.f, -9.81f, 0.f};

  // The closest hit along the ray within maxDistance. A zero or non-finite direction hits nothing.
  static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                      float maxDistance = Mathf::Infinity, int layerMask = AllLayers, bool hitTriggers = false);
  static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Mathf::Infinity, int layerMask = AllLayers,
                      bool hitTriggers = false);
  // Every collider along the ray, nearest first, one hit each.
  static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                            float maxDistance = Mathf::Infinity, int layerMask = AllLayers,
                                            bool hitTriggers = false);
  static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = Mathf::Infinity,
                                            int layerMask = AllLayers, bool hitTriggers = false);
  // Sweeps a sphere from `origin` along `direction`: the first collider it would touch. One that
  // the sphere already overlaps at the origin is hit at distance 0 when the sweep presses into it,
  // and not at all when the sweep leaves it.
  static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance = Mathf::Infinity, int layerMask = AllLayers, bool hitTriggers = false);
  // Colliders touching or inside the sphere, in the order they entered the world. The pointers are
  // for this call only.
  static std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int layerMask = AllLayers,
                                              bool hitTriggers = false);
  static bool CheckSphere(const Vector3& center, float radius, int layerMask = AllLayers, bool hitTriggers = false);

  // Stops (or restores) the events between two colliders, and their blocking of each other's
  // moves. Both must be in the world; the setting is dropped when either leaves it. Ignoring a
  // touching pair ends it without exit events.
  static void IgnoreCollision(Collider* a, Collider* b, bool ignore = true);
  static bool GetIgnoreCollision(const Collider* a, const Collider* b);

  // An object with a character controller or a rigid body in the collision world, with the last
  // controller and the last rigid body among its components (in the world or not; null for none).
  struct ObjectMovers {
    GameObject* object = nullptr;
    CharacterController* controller = nullptr;
    Rigidbody* body = nullptr;
  };
  // The last controller and the last rigid body among the object's components.
  static ObjectMovers MoversOf(GameObject& object);
  // Puts in `out` every object with a character controller or a rigid body in the collision world
  // (enabled, on an active object), each once and in the order Engine::AllObjects lists them.
  static void ObjectsWithMovers(std::vector<ObjectMovers>& out);
};

}  // namespace engine
