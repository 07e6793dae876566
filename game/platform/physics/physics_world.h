#pragma once
// The collision world behind the physics layer's face. Internal to game/platform/physics/.
//
// Ownership: a record exists exactly while its collider is in the world; the collider leaves in
// OnDisable, OnDestroy or, at the latest, its destructor, so a record's raw collider pointer is
// always alive. Everything kept across calls that may run game code (pairs, events) holds Ref<>
// handles and registration ids, and is re-checked before use.
//
// The members are defined by concern in physics_world*.cpp; physics_world.cpp lists them.

#include <btBulletCollisionCommon.h>

#include <memory>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/physics/object_counts.h"
#include "platform/physics/physics.h"
#include "platform/physics/sweep_grid.h"

namespace engine::detail {

// Collision filter groups. Pairs that can never raise an event are kept out of the broadphase:
// static against static, and a controller against solids (it keeps its skin off them).
enum FilterGroup : int {
  kStaticSolid = 1 << 0,
  kStaticTrigger = 1 << 1,
  kControllerSolid = 1 << 2,  // controllers, and solids under a controller
  kBodySolid = 1 << 3,        // solids under a rigid body
  kBodyTrigger = 1 << 4,      // triggers under a rigid body or a controller
  kAllGroups = 0x1f,
};

// An object and its place in the object table: like a Ref, it reads as empty once the object is
// gone, but it is read against a table the caller looked up once.
struct Handle {
  Object* object = nullptr;
  uint32_t slot = 0, generation = 0;
  Handle() = default;
  explicit Handle(Object* o) : object(o), slot(o->slotIndex()), generation(o->slotGeneration()) {}
  Object* Get(const std::vector<Slot>& slots) const {
    return slot < slots.size() && slots[slot].generation == generation ? object : nullptr;
  }
};

// A behaviour that takes physics callbacks, with the kinds it takes (ClassInfo::callbacks).
struct Receiver {
  Handle handle;
  uint32_t callbacks = 0;
};

// The behaviours on a collider's object that take a trigger, collision or controller callback, in
// component order, as they stood at the object's components version `version` (none built while
// `object` is null). Kept in the collider's record, the first few in place, so a delivery reads
// them from there.
class Receivers {
 public:
  const GameObject* object = nullptr;
  uint32_t version = 0;

  const Receiver* begin() const { return size_ > kInline ? more_.data() : inline_; }
  const Receiver* end() const { return begin() + size_; }
  void clear() {
    size_ = 0;
    more_.clear();
  }
  void push_back(const Receiver& r) {
    if (size_ < kInline) {
      inline_[size_++] = r;
      return;
    }
    if (size_ == kInline) more_.assign(inline_, inline_ + kInline);
    more_.push_back(r);
    ++size_;
  }

 private:
  static constexpr uint32_t kInline = 3;
  uint32_t size_ = 0;
  Receiver inline_[kInline];
  std::vector<Receiver> more_;  // all of them, once there are more than kInline
};

// A delivery's own copy of the receivers of one kind of callback, taken before any callback runs,
// so that callbacks may change the list (or remove its collider) while the delivery goes on
// through the copy. A behaviour that does not take the kind is left out: its call would do nothing.
class ReceiverCopy {
 public:
  ReceiverCopy(const Receivers& list, uint32_t kind) {
    for (const Receiver& r : list) {
      if (!(r.callbacks & kind)) continue;
      if (size_ < kInline) room_.inline_[size_] = r.handle;
      else if (size_ == kInline) more_.assign(room_.inline_, room_.inline_ + kInline);
      if (size_ >= kInline) more_.push_back(r.handle);
      ++size_;
    }
  }
  const Handle* begin() const { return size_ > kInline ? more_.data() : room_.inline_; }
  const Handle* end() const { return begin() + size_; }

 private:
  static_assert(std::is_trivially_copyable_v<Handle> && std::is_trivially_destructible_v<Handle>);
  static constexpr size_t kInline = 12;
  size_t size_ = 0;
  // Left unset past size_: a delivery makes one for each side of every touching pair each step.
  union Room {
    Room() {}
    Handle inline_[kInline];
  } room_;
  std::vector<Handle> more_;
};

// The concrete collider class, for reading its shape fields without a call.
enum class ColliderType : uint8_t { Box, Sphere, Capsule, Controller, Terrain, Other };

// The fields every sync, move and pair reads come first, before the Bullet object (whose pose
// follows them), so a moved collider's record is taken in from few cache lines.
struct ColliderRecord {
  Collider* collider = nullptr;
  Transform* transform = nullptr;             // the collider's
  CharacterController* controller = nullptr;  // when the collider is one
  TerrainCollider* terrain = nullptr;         // when the collider is one
  ColliderType type = ColliderType::Other;
  bool trigger = false;
  bool basisValid = false;
  bool ownerHasRigidbody = false;
  uint32_t id = 0;  // registration serial, never reused
  int group = 0;
  size_t index = 0;           // in PhysicsWorld::records_
  uint64_t changedRound = 0;  // see PhysicsWorld::Touched
  // The nearest object at or above the collider's that carries a body; cached against the body
  // epoch and the collider's parent.
  GameObject* owner = nullptr;
  uint64_t ownerEpoch = ~uint64_t(0);
  const Transform* ownerParent = nullptr;
  Vector3 position;
  Quaternion rotation;
  Vector3 scale{1, 1, 1};
  Vector3 center;
  Quaternion basisFrom;  // the rotation the Bullet object's basis was made from
  ShapeCore core;        // the shape's kind and sizes, as CoreOf gives them
  std::unique_ptr<btCollisionShape> shape;
  // Its pose (after its table pointer) fills one cache line (checked beside RecordHolding).
  btCollisionObject object;
  ShapeDesc desc;
  std::vector<uint32_t> ignored;  // partners of ignored pairs
  // On a line of its own, so a delivery reads the list's head and first two in one.
  alignas(64) Receivers receivers;
  // The transforms above the collider's own, as the last read found them.
  std::vector<const Transform*> ancestors;
  // A trigger on a body is kept in the broadphase by a box a little larger than itself, so a
  // small move leaves the tree as it is (see PhysicsWorld::PlaceInBroadphase).
  bool stretched = false;
  btVector3 stretchLo, stretchHi, tightLo;
  GridPlace gridPlace;
};

// What a sync looks at to tell that a collider is as the last read of it saw it, kept densely
// beside PhysicsWorld::records_ (same index): its transform and whether it has a parent (those
// above it are in the record), and its shape fields. `settled` is false until the first read, and
// while a value read compares unequal to itself (NaN), which makes every sync read it again.
struct SyncSnapshot {
  const Collider* collider = nullptr;
  const Transform* transform = nullptr;
  Vector3 center;
  // The type's own fields: a box's size; a sphere's radius; a capsule's or a controller's
  // radius and height (and the capsule's direction).
  float shape[3] = {};
  int8_t direction = 0;
  ColliderType type = ColliderType::Other;
  bool trigger = false;
  bool settled = false;
  bool parented = false;
};

struct SweepHit {
  ColliderRecord* record = nullptr;
  Vector3 point;
  Vector3 normal;  // facing the moving shape
  float fraction = 1.f;
};

// Which colliders a sweep may stop at.
struct SweepFilter {
  const Transform* self = nullptr;  // colliders at or below it are skipped
  uint32_t selfId = 0;              // for ignored pairs
  bool skipMovingBodies = false;    // rigid-body moves pass through non-kinematic bodies
  bool hitTriggers = false;
  int layerMask = ~0;
  bool Accepts(const ColliderRecord& r, const PhysicsWorld& world) const;
};

class PhysicsWorld {
 public:
  static PhysicsWorld& Get();

  void Register(Collider* c);
  // Raises the trigger exits that are due unless `silent` (used from destructors).
  void Unregister(Collider* c, bool silent);
  void RegisterBody(Rigidbody* rb);
  void UnregisterBody(Rigidbody* rb);

  void FixedStep();
  void Reset();

  // Makes the world match the transforms before a query (cheap when nothing moved).
  void SyncForQuery();
  // Re-reads one collider now.
  void SyncRecord(ColliderRecord& r);
  // True when the shape fields SyncRecord reads are as it last saw them for record `index`.
  bool ShapeUnchanged(size_t index) const;
  // After the layer itself moved `t`: re-reads the colliders at and below it. `stampBefore` is
  // Transform::changeStamp() before the move; when the world was in step then, it stays so.
  // `own` (when given) is a collider on t's object that the move was made for.
  void AfterOwnMove(Transform* t, uint64_t stampBefore, ColliderRecord* own = nullptr);
  void RefreshTerrain(const TerrainCollider* t);

  // The first collider the shape meets moving from `from` by `motion` (no rotation). Surfaces the
  // motion leaves are not hits.
  bool Sweep(const btConvexShape* shape, const btTransform& from, const Vector3& motion, const SweepFilter& filter,
             SweepHit& hit) const;
  // A controller's move sweeps several times from about the same place with one filter: the
  // colliders it accepts whose leaf box meets [lo, hi] are gathered once, and each sweep with that
  // filter whose box lies inside picks from them. Nothing in the world may change until the scope
  // ends (no game code runs between a move's sweeps); a sweep outside the box searches as usual.
  void BeginSweepScope(const btVector3& lo, const btVector3& hi, const SweepFilter& filter);
  void EndSweepScope() {
    scope_.active = false;
    firstLooks_.clear();
  }
  const std::vector<std::unique_ptr<ColliderRecord>>& records() const { return records_; }
  btCollisionWorld& world() { return *world_; }
  // The world's box, grown by `pad`; false when the world is empty.
  bool WorldBounds(Vector3& lo, Vector3& hi, float pad) const;

  bool IsIgnored(uint32_t a, uint32_t b) const {
    return !ignoredPairs_.empty() && ignoredPairs_.count(PairKey(a, b)) != 0;
  }
  void SetIgnored(ColliderRecord& a, ColliderRecord& b, bool ignore);
  // Appends the objects with a controller or a rigid body in the world, in no particular order.
  void AppendBodyObjects(std::vector<Physics::ObjectMovers>& out);
  static uint64_t PairKey(uint32_t a, uint32_t b) { return a < b ? (uint64_t(a) << 32 | b) : (uint64_t(b) << 32 | a); }

  // Raises the controller's hits on the behaviours of its object.
  void RaiseControllerHits(CharacterController* cc, std::vector<ControllerColliderHit>& hits);
  // Lists for the hits of one move, kept for their room; a move inside a hit callback takes another.
  std::vector<ControllerColliderHit> TakeHitList() {
    if (spareHitLists_.empty()) return {};
    std::vector<ControllerColliderHit> list = std::move(spareHitLists_.back());
    spareHitLists_.pop_back();
    return list;
  }
  void GiveBackHitList(std::vector<ControllerColliderHit>&& list) {
    list.clear();
    spareHitLists_.push_back(std::move(list));
  }

  GameObject* OwnerOf(ColliderRecord& r);
  // The receivers on `go` kept in `slot`, brought up to date first. The list is good until the
  // next call with the same slot.
  static const Receivers& ReceiversOf(Receivers& slot, const GameObject* go);
  ColliderRecord* ById(uint32_t id) const;

 private:
  struct PairState {
    uint64_t key = 0;
    Ref<Collider> a, b;  // a has the lower id
    uint32_t idA = 0, idB = 0;
    bool trigger = false;
    // Its enter has gone out: only then does it owe an exit.
    bool announced = false;
    // False once it has ended between two steps (a side left the world, the pair is ignored).
    bool live = true;
  };
  struct Touch {
    uint64_t key = 0;
    ColliderRecord* a = nullptr;
    ColliderRecord* b = nullptr;
    bool trigger = false;
    // A solid pair's contacts, in contacts_: normals from b towards a.
    uint32_t firstContact = 0, contactCount = 0;
    uint32_t order = 0;  // the manifold's place among this step's
  };
  struct SweepContact {
    ContactPoint contact;  // normal from b towards a, as in Touch
    uint32_t idA = 0, idB = 0;
  };
  enum class EventKind { Enter, Stay, Exit, CollisionEnter };
  struct Event {
    EventKind kind = EventKind::Enter;
    uint32_t pair = 0;  // in pairs_, for all but exits
    Ref<Collider> a, b;
    std::vector<ContactPoint> contacts;
  };
  struct SweepQuery;
  PhysicsWorld();
  // Reads again every collider whose transform (or one above it) moved or whose shape changed.
  void FullSync(bool refreshTerrains);
  // Whether record `index`'s transform, or one above it, changed after `stamp`.
  bool MovedSince(size_t index, uint64_t stamp) const;
  void BuildShape(ColliderRecord& r, const ShapeDesc& desc, const Vector3& scale);
  // What the sweeps need of the shape to reckon its core.
  static ShapeCore CoreOf(const btCollisionShape* shape);
  void PlaceObject(ColliderRecord& r);
  void PlaceInBroadphase(ColliderRecord& r);
  void UpdateGroup(ColliderRecord& r, bool inWorld);
  int GroupOf(ColliderRecord& r);
  void MoveBodies();
  Vector3 SweepBody(const ColliderRecord& sweeper, const Transform* t, const Vector3& motion, Vector3& v);
  // Runs the narrow phase for the pairs it has to (see Narrowphase) and gathers what touches.
  Touch NewTouch(ColliderRecord* r0, ColliderRecord* r1) const;
  void Detect();
  void Narrowphase();
  void Diff();
  void Dispatch();
  // The pair an event was made for still stands (both sides alive and in the world, not ignored).
  bool PairLive(uint32_t pair) const {
    // Its sides need no look-up: a collider that leaves the world or goes ends its pairs first.
    return pair < pairs_.size() && pairs_[pair].live;
  }
  // Marks the record for the next step's narrow phase: its Bullet object changed.
  void Touched(ColliderRecord& r);
  static constexpr uint32_t kNoPair = ~uint32_t(0);
  // `pair` is checked before each callback (kNoPair: not at all). `list` is the receiver's
  // record's list, or one kept for a receiver that has left the world.
  void DeliverTrigger(EventKind kind, Collider* receiver, Collider* other, uint32_t pair, Receivers* list = nullptr);
  void DeliverCollision(const Event& e, bool toA);
  // Places the record in grid_ by its leaf box in the tree (after the world changed the box):
  // at the next search, so a collider that moves many times between sweeps is placed once.
  void PlaceInGrid(ColliderRecord& r);
  void PlaceQueued() const;
  void RemoveRecordPairs(uint32_t id, std::vector<PairState>& out);
  Vector3 VelocityOf(Collider* c) const;
  bool SweepSphereOverTerrain(const ColliderRecord& r, const Vector3& c, float radius, const Vector3& m, float tMax,
                              float& t, Vector3& point) const;

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btCollisionWorld> world_;

  std::vector<std::unique_ptr<ColliderRecord>> records_;
  std::vector<SyncSnapshot> snapshots_;  // by record index
  std::vector<Rigidbody*> bodies_;
  std::vector<TerrainCollider*> terrains_;  // in the order they entered
  // Bodies per object: rigid bodies and controllers.
  struct BodyCount {
    int rigidbodies = 0;
    int controllers = 0;
    // The last controller and body among the object's components, as they stood at `version`.
    bool looked = false;
    uint32_t version = 0;
    CharacterController* controller = nullptr;
    Rigidbody* body = nullptr;
  };
  std::unordered_map<const GameObject*, BodyCount> bodyCounts_;
  // Colliders in the world per object, so a walk down a moved tree looks only at objects with one.
  ObjectCounts collidersOn_;
  std::vector<Transform*> walk_;  // AfterOwnMove's, which runs no game code
  std::vector<std::vector<ControllerColliderHit>> spareHitLists_;
  uint64_t bodyEpoch_ = 0;
  uint32_t nextId_ = 0;
  uint64_t syncedStamp_ = ~uint64_t(0);
  uint64_t syncedEpoch_ = ~uint64_t(0);  // the body epoch at the last full sync
  uint64_t syncedShapeWrites_ = ~uint64_t(0);
  // Every collider was as last read when Transform::changeStamp() was this.
  uint64_t readStamp_ = 0;
  std::unordered_map<uint32_t, ColliderRecord*> byId_;
  mutable std::vector<ColliderRecord*> sweepCandidates_;
  struct Candidate {
    float earliest;  // see SweepQuery::Earliest
    ColliderRecord* record;
  };
  mutable std::vector<Candidate> sweepOrder_;
  // Within a sweep scope (one controller move), the closest points between the moving shape at a
  // start and a collider, as the convex cast first finds them: a move's sweeps often start where
  // the last one stopped, against the same neighbours.
  struct FirstLook {
    const ColliderRecord* record;
    const btCollisionShape* shape;
    btVector3 origin;
    bool found;
    float distance;
    btVector3 normal, point;
  };
  mutable std::vector<FirstLook> firstLooks_;
  // The first look of the moving `shape` at `from` at r's `other`, taken now or earlier in the scope.
  const FirstLook& FirstLookAt(const ColliderRecord* r, const btConvexShape* shape, const btTransform& from,
                               const btConvexShape* other) const;
  struct SweepScope {
    bool active = false;
    const SweepFilter* filter = nullptr;
    btVector3 lo, hi;
    std::vector<ColliderRecord*> candidates;  // accepted by the filter
  };
  SweepScope scope_;
  mutable SweepGrid grid_;
  mutable std::vector<ColliderRecord*> unplaced_;

  // The touching pairs, sorted by key; rebuilt by each step's Diff, and only marked ended between.
  std::vector<PairState> pairs_;
  std::vector<PairState> nextPairs_;
  // One step's findings, kept for their room.
  std::vector<Touch> touches_;
  // Pairs of spheres with a trigger among them that Narrowphase found touching by itself.
  std::vector<std::pair<ColliderRecord*, ColliderRecord*>> sphereTouches_;
  std::vector<ContactPoint> contacts_;
  std::vector<ContactPoint> mergedContacts_;
  std::vector<Event> events_;
  btManifoldArray manifolds_;
  // Counts narrow phases; a record changed since the last one carries the current count. The body
  // epoch at the last one.
  uint64_t narrowRound_ = 1;
  uint64_t narrowEpoch_ = ~uint64_t(0);
  std::unordered_set<uint64_t> ignoredPairs_;
  std::unordered_map<uint64_t, SweepContact> sweepContacts_;

  friend class engine::TerrainCollider;
  friend class engine::Physics;
};

}  // namespace engine::detail
