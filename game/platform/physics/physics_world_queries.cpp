// Sweeps: the first collider a convex shape meets on a straight move, for the controller's and the
// bodies' moves and for sphere casts. Against a heightfield a sphere (or an upright capsule's lower
// cap) is swept exactly, triangle by triangle, in place of Bullet's general convex cast.
//
// In this file, in order: the sphere-against-triangle maths, the callbacks that gather Bullet's
// results, SweepFilter::Accepts, PhysicsWorld::SweepQuery, the grid's placing (with each collider's
// core), the first looks kept within a move, PhysicsWorld::BeginSweepScope, PhysicsWorld::Sweep and
// PhysicsWorld::SweepSphereOverTerrain.
#include <algorithm>
#include <cmath>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <LinearMath/btTransformUtil.h>

#include "platform/physics/bullet_math.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/physics_world_internal.h"

namespace engine::detail {
namespace {

// --- sweeping a sphere over a heightfield --------------------------------------------------
// Exact and much cheaper than a general convex cast per triangle. An upright capsule meets a
// heightfield with its lower cap first (the surface has no overhangs), so controllers sweep their
// lower cap's sphere here too.

bool LowestRoot(float a, float b, float c, float maxRoot, float& root) {
  if (std::fabs(a) < 1e-12f) return false;
  float det = b * b - 4.f * a * c;
  if (det < 0) return false;
  float sq = std::sqrt(det);
  float r1 = (-b - sq) / (2.f * a), r2 = (-b + sq) / (2.f * a);
  if (r1 > r2) std::swap(r1, r2);
  if (r1 >= 0 && r1 < maxRoot) {
    root = r1;
    return true;
  }
  if (r2 >= 0 && r2 < maxRoot) {
    root = r2;
    return true;
  }
  return false;
}

bool InsideTriangle(const Vector3& q, const Vector3 v[3], const Vector3& n) {
  for (int i = 0; i < 3; ++i)
    if (Vector3::Dot(Vector3::Cross(v[(i + 1) % 3] - v[i], q - v[i]), n) < -1e-7f) return false;
  return true;
}

// The earliest t in [0, tMax) at which a sphere at `c` moving by `m` touches the triangle's upper
// side; `point` is where.
bool SweepSphereTriangle(const Vector3& c, float r, const Vector3& m, const Vector3 v[3], float tMax, float& t,
                         Vector3& point) {
  Vector3 n = Vector3::Cross(v[1] - v[0], v[2] - v[0]);
  float nl = n.magnitude();
  if (nl < 1e-12f) return false;
  n = n / nl;
  if (n.y < 0) n = -n;
  float dist = Vector3::Dot(c - v[0], n);
  if (dist < 0) return false;  // under the surface: let it come out
  float ndm = Vector3::Dot(n, m);
  if (dist <= r) {
    Vector3 q = c - n * dist;
    if (InsideTriangle(q, v, n)) {
      if (ndm >= 0) return false;
      t = 0;
      point = q;
      return true;
    }
  } else {
    if (ndm >= 0) return false;
    float tFace = (r - dist) / ndm;
    if (tFace >= tMax) return false;
    Vector3 q = c + m * tFace - n * r;
    if (InsideTriangle(q, v, n)) {
      t = tFace;
      point = q;
      return true;
    }
  }
  // Not on the face: an edge or a corner comes first.
  bool found = false;
  float best = tMax;
  const float mm = Vector3::Dot(m, m);
  for (int i = 0; i < 3; ++i) {
    Vector3 toC = c - v[i];
    float cc = Vector3::Dot(toC, toC) - r * r;
    float root;
    if (cc <= 0) {
      if (Vector3::Dot(m, toC) < 0) {  // already touching it, and pressing on
        point = v[i];
        t = 0;
        return true;
      }
    } else if (LowestRoot(mm, 2.f * Vector3::Dot(m, toC), cc, best, root)) {
      best = root;
      point = v[i];
      found = true;
    }
  }
  for (int i = 0; i < 3; ++i) {
    const Vector3& p0 = v[i];
    Vector3 e = v[(i + 1) % 3] - p0;
    Vector3 base = p0 - c;
    float ee = Vector3::Dot(e, e), em = Vector3::Dot(e, m), eb = Vector3::Dot(e, base);
    float a = ee * -mm + em * em;
    float b = ee * (2.f * Vector3::Dot(m, base)) - 2.f * em * eb;
    float cc = ee * (r * r - Vector3::Dot(base, base)) + eb * eb;
    float root;
    if (LowestRoot(a, b, cc, best, root)) {
      float f = (em * root - eb) / ee;
      if (f >= 0 && f <= 1) {
        best = root;
        point = p0 + e * f;
        found = true;
      }
    }
  }
  if (found) t = best;
  return found;
}

struct SingleCallback final : btCollisionWorld::ConvexResultCallback {
  btVector3 motion;
  bool hit = false;
  btVector3 point, normal;
  explicit SingleCallback(float maxFraction) { m_closestHitFraction = maxFraction; }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& res, bool normalInWorldSpace) override {
    btVector3 n = normalInWorldSpace ? res.m_hitNormalLocal
                                     : res.m_hitCollisionObject->getWorldTransform().getBasis() * res.m_hitNormalLocal;
    // A surface the move leaves does not stop it.
    if (n.dot(motion) > 0 || res.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    hit = true;
    m_closestHitFraction = res.m_hitFraction;
    point = res.m_hitPointLocal;
    normal = n;
    return res.m_hitFraction;
  }
};

struct CollectCallback final : btBroadphaseAabbCallback {
  std::vector<ColliderRecord*>* out = nullptr;
  bool process(const btBroadphaseProxy* proxy) override {
    if (auto* r = RecordOf(static_cast<const btCollisionObject*>(proxy->m_clientObject))) out->push_back(r);
    return true;
  }
};

}  // namespace

namespace {

const void* RootOf(const Transform* t) {
  while (const Transform* up = t->parent()) t = up;
  return t;
}

// Whether the box a collider was placed for meets `box`, as the tree's test has it.
bool Meets(const GridPlace& p, const btDbvtVolume& box) {
  const btVector3& lo = box.Mins();
  const btVector3& hi = box.Maxs();
  return p.box[0] <= hi.x() && p.box[3] >= lo.x() && p.box[1] <= hi.y() && p.box[4] >= lo.y() && p.box[2] <= hi.z() &&
         p.box[5] >= lo.z();
}

}  // namespace

bool SweepFilter::Accepts(const ColliderRecord& r, const PhysicsWorld& world) const {
  // What the grid keeps is read first, the record only when that does not settle it.
  const GridPlace& place = r.gridPlace;
  if (place.trigger && !hitTriggers) return false;
  if (layerMask != ~0) {
    int layer = r.collider->gameObject()->layer;
    if (layer < 0 || layer >= 32 || !((unsigned(layerMask) >> unsigned(layer)) & 1u)) return false;
  }
  // Under `self` only if in the same tree.
  if (self && (!place.root || place.root == RootOf(self)) && r.collider->transform()->IsChildOf(self)) return false;
  if (selfId && world.IsIgnored(selfId, r.id)) return false;
  if (skipMovingBodies && r.group == kBodySolid && r.owner) {
    auto* rb = r.owner->GetComponent<Rigidbody>();
    if (rb && !rb->isKinematic && rb->isActiveAndEnabled()) return false;
  }
  return true;
}

// One sweep's shape and motion, and what it does against one collider.
struct PhysicsWorld::SweepQuery {
  const PhysicsWorld& world;
  const btConvexShape* shape;
  const btTransform& from;
  const Vector3& motion;
  bool reuse = false;  // may take the scope's first looks
  btVector3 m;
  btTransform to;
  btVector3 lo, hi;  // the box the shape sweeps through
  // The sphere that stands in for the shape against terrain: a sphere itself, or an upright
  // capsule's lower cap.
  bool probe = false;
  Vector3 probeCentre;
  float probeRadius = 0;
  // A sphere or an upright capsule: a vertical core (a point for the sphere) with a margin of
  // `upright.radius` all round.
  struct Upright {
    float x = 0, z = 0, y0 = 0, y1 = 0, radius = 0;
  };
  bool upright = false;
  Upright self;

  SweepQuery(const PhysicsWorld& w, const btConvexShape* s, const btTransform& f, const Vector3& mo)
      : world(w), shape(s), from(f), motion(mo), m(ToBt(mo)), to(f) {
    to.setOrigin(from.getOrigin() + m);
    btVector3 a, b;
    shape->getAabb(from, a, b);
    lo = a;
    hi = b;
    lo.setMin(a + m);
    hi.setMax(b + m);
    if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
      probe = true;
      probeCentre = FromBt(from.getOrigin());
      probeRadius = static_cast<const btSphereShape*>(shape)->getRadius();
    } else if (shape->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
      const auto* cap = static_cast<const btCapsuleShape*>(shape);
      btVector3 axis = from.getBasis().getColumn(cap->getUpAxis());
      if (axis.y() > 0.9999f) {
        probe = true;
        probeCentre = FromBt(from.getOrigin() - axis * cap->getHalfHeight());
        probeRadius = cap->getRadius();
      }
    }
    upright = Core(shape, from, self);
  }

  // Whether `shape` at `at` is a sphere or a capsule standing exactly upright, and if so its core
  // and margin (Bullet's distances are between the cores, less the margins).
  static bool Core(const btCollisionShape* shape, const btTransform& at, Upright& u) {
    return Core(CoreOf(shape), at, u);
  }
  // The same, with the shape's kind and sizes as CoreOf gives them.
  static bool Core(const ShapeCore& kind, const btTransform& at, Upright& u) {
    float half = 0;
    if (kind.kind == 1) {
      u.radius = kind.radius;
    } else if (kind.kind == 2) {
      const btVector3 axis = at.getBasis().getColumn(kind.axis);
      if (axis.x() != 0 || axis.z() != 0) return false;
      u.radius = kind.radius;
      half = kind.half;
    } else {
      return false;
    }
    u.x = at.getOrigin().x();
    u.z = at.getOrigin().z();
    u.y0 = at.getOrigin().y() - half;
    u.y1 = at.getOrigin().y() + half;
    return std::isfinite(u.x) && std::isfinite(u.z) && std::isfinite(u.y0) && std::isfinite(u.y1) &&
           std::isfinite(u.radius);
  }

  // A fraction of the motion before which the convex cast against `r` provably finds nothing: 2
  // when it finds nothing at all, 0 when nothing is known. The cast (conservative advancement)
  // gives up at once when the motion does not close the gap along the normal between the cores at
  // the start, and otherwise reports a hit only once the shapes come within a millimetre: not
  // before the gap between them, measured here exactly, first comes within two. The margins kept
  // here are far above the cast's own error.
  float Earliest(const ColliderRecord& r) const {
    Upright o;
    if (!upright || !PlacedCore(r, o)) return 0.f;
    const float mx = float(m.x()), my = float(m.y()), mz = float(m.z());
    const float dx = self.x - o.x, dz = self.z - o.z;
    // From the other's core to the mover's, at the start.
    const float dy = self.y0 > o.y1 ? self.y0 - o.y1 : (o.y0 > self.y1 ? self.y1 - o.y0 : 0.f);
    const float dd = dx * dx + dy * dy + dz * dz;
    const float mm = mx * mx + mz * mz;
    const float away = mx * dx + my * dy + mz * dz;
    // Cores this close leave the cast's normal not to be guessed.
    if (dd > 0.01f && away > 0 && away * away > 0.0025f * dd * (mm + my * my)) return 2.f;
    const double t = FirstWithin(self, o, m, double(self.radius) + double(o.radius) + 0.002);
    return t > 1 ? 2.f : std::max(0.f, float(t) - 1e-4f);
  }

  // The core of `r` as the grid last placed it (as it stands when not placed), if it has one.
  static bool PlacedCore(const ColliderRecord& r, Upright& o) {
    const GridPlace& p = r.gridPlace;
    if (!p.placed) return Core(r.shape.get(), r.object.getWorldTransform(), o);
    if (!p.upright) return false;
    o = {p.core[0], p.core[1], p.core[2], p.core[3], p.core[4]};
    return true;
  }

  // The squared distance between two cores as they stand.
  static double GapSquared(const Upright& a, const Upright& b) {
    const double dx = double(a.x) - b.x, dz = double(a.z) - b.z;
    const double lo = double(a.y0) - b.y1, hi = double(a.y1) - b.y0;  // a's height less b's
    const double dy = lo > 0 ? lo : (hi < 0 ? -hi : 0.0);
    return dx * dx + dy * dy + dz * dz;
  }

  // The first fraction of the motion `m` of the core `a` at which it comes within `reach` of the
  // core `b`, or 2 when it does not. Both cores are vertical segments (or points), so the gap
  // between them is that between the point (a.x - b.x, a.z - b.z) moving in x and z and a vertical
  // segment moving in y: squared, a quadratic in the fraction over each stretch where the segments
  // lie above one another, overlap in height, or lie below.
  static double FirstWithin(const Upright& a, const Upright& b, const btVector3& m, double reach) {
    const double mx = m.x(), my = m.y(), mz = m.z();
    const double dx = double(a.x) - b.x, dz = double(a.z) - b.z;
    const double lo = double(a.y0) - b.y1, hi = double(a.y1) - b.y0;  // a's height less b's: [lo, hi]
    double cuts[4] = {0, 1, 1, 1};
    int n = 1;
    if (my != 0)
      for (double c : {-lo / my, -hi / my})
        if (c > 0 && c < 1) cuts[n++] = c;
    if (n == 3 && cuts[2] < cuts[1]) std::swap(cuts[1], cuts[2]);
    const double rr = reach * reach;
    for (int i = 0; i < n; ++i) {
      const double t0 = cuts[i], t1 = cuts[i + 1], mid = 0.5 * (t0 + t1);
      double qa = mx * mx + mz * mz, qb = 2 * (dx * mx + dz * mz), qc = dx * dx + dz * dz - rr;
      const double above = lo + mid * my, below = hi + mid * my;
      if (above > 0 || below < 0) {
        const double v = above > 0 ? lo : hi;
        qa += my * my;
        qb += 2 * v * my;
        qc += v * v;
      }
      if (qc + t0 * (qb + t0 * qa) <= 0) return t0;
      const double disc = qb * qb - 4 * qa * qc;
      if (!(qa > 0) || disc < 0) continue;
      const double root = (-qb - std::sqrt(disc)) / (2 * qa);
      if (root >= t0 && root <= t1) return root;
    }
    return 2;
  }

  // The convex cast's answer when the shapes touch at the start, worked out from its first look
  // (kept for the other sweeps of the move): 1 a hit, 0 none, -1 when they do not touch (or the
  // look cannot be kept) and the cast must run. The cast (conservative advancement) looks at the
  // closest points at the start; with no answer it finds nothing; within a millimetre it meets
  // there, at 0, unless the motion leaves along the normal; the hit goes in as the collision
  // world hands it on.
  int Touching(ColliderRecord* r, float limit, SweepHit& hit) const {
    Upright o;
    if (!upright || !PlacedCore(*r, o) || !r->shape->isConvex()) return -1;
    // Clearly apart at the start (by more than the cast's millimetre and a margin): no first look.
    const double reach = double(self.radius) + double(o.radius) + 0.002;
    if (GapSquared(self, o) > reach * reach) return -1;
    const auto* other = static_cast<const btConvexShape*>(r->shape.get());
    const btTransform& at = r->object.getWorldTransform();
    const PhysicsWorld::FirstLook& look = world.FirstLookAt(r, shape, from, other);
    btVector3 linA, angA, linB, angB;
    btTransformUtil::calculateVelocity(from, to, btScalar(1.), linA, angA);
    btTransformUtil::calculateVelocity(at, at, btScalar(1.), linB, angB);
    const btScalar angular =
        angA.length() * shape->getAngularMotionDisc() + angB.length() * other->getAngularMotionDisc();
    const btVector3 rel = linB - linA;
    if (rel.length() + angular == 0.f) return 0;
    if (!look.found) return 0;
    if (!(look.distance <= btScalar(0.001))) return -1;  // apart: the cast steps towards it
    if (rel.dot(look.normal) + angular <= SIMD_EPSILON) return 0;
    btVector3 n = look.normal;
    if (!(n.length2() > btScalar(0.0001)) || !(0.f < limit)) return 0;
    n.normalize();
    if (n.dot(m) > 0) return 0;  // a surface the move leaves does not stop it
    hit = {r, FromBt(look.point), FromBt(n).normalized(), 0.f};
    return 1;
  }

  // Where the shape first meets `r`, if before `limit` (a fraction of the motion). What it finds
  // does not depend on `limit` beyond that, so colliders can be tried in any order.
  bool Against(ColliderRecord* r, float limit, SweepHit& hit) const { return Against(r, limit, hit, Earliest(*r)); }
  // The same, with Earliest(*r) known.
  bool Against(ColliderRecord* r, float limit, SweepHit& hit, float earliest) const {
    if (r->terrain && probe) {
      Vector3 point;
      float t;
      if (!world.SweepSphereOverTerrain(*r, probeCentre, probeRadius, motion, limit, t, point)) return false;
      Vector3 n = (probeCentre + motion * t - point).normalized();
      if (Vector3::Dot(n, motion) > 0) return false;
      hit = {r, point, n, t};
      return true;
    }
    if (earliest >= limit) return false;
    if (int touching = reuse ? Touching(r, limit, hit) : -1; touching >= 0) return touching != 0;
    SingleCallback cb(limit);
    cb.motion = m;
    btCollisionWorld::objectQuerySingle(shape, from, to, &r->object, r->shape.get(), r->object.getWorldTransform(), cb,
                                        0.f);
    if (!cb.hit || !(cb.m_closestHitFraction < limit)) return false;
    hit = {r, FromBt(cb.point), FromBt(cb.normal).normalized(), cb.m_closestHitFraction};
    return true;
  }
};

ShapeCore PhysicsWorld::CoreOf(const btCollisionShape* shape) {
  ShapeCore core;
  const int type = shape->getShapeType();
  if (type == SPHERE_SHAPE_PROXYTYPE) {
    core.kind = 1;
    core.radius = static_cast<const btSphereShape*>(shape)->getRadius();
  } else if (type == CAPSULE_SHAPE_PROXYTYPE) {
    const auto* cap = static_cast<const btCapsuleShape*>(shape);
    core.kind = 2;
    core.axis = int8_t(cap->getUpAxis());
    core.radius = cap->getRadius();
    core.half = cap->getHalfHeight();
  }
  return core;
}

void PhysicsWorld::PlaceQueued() const {
  for (ColliderRecord* r : unplaced_) {
    GridPlace& place = r->gridPlace;
    place.queued = false;
    const auto* proxy = static_cast<const btDbvtProxy*>(r->object.getBroadphaseHandle());
    if (!proxy) continue;
    grid_.Place(r, place, proxy->leaf->volume.Mins(), proxy->leaf->volume.Maxs());
    SweepQuery::Upright core;
    place.upright = SweepQuery::Core(place.shape, r->object.getWorldTransform(), core);
    if (place.upright) {
      place.core[0] = core.x;
      place.core[1] = core.z;
      place.core[2] = core.y0;
      place.core[3] = core.y1;
      place.core[4] = core.radius;
    }
  }
  unplaced_.clear();
}

const PhysicsWorld::FirstLook& PhysicsWorld::FirstLookAt(const ColliderRecord* r, const btConvexShape* shape,
                                                         const btTransform& from, const btConvexShape* other) const {
  for (const FirstLook& look : firstLooks_)
    if (look.record == r && look.shape == shape && look.origin == from.getOrigin()) return look;
  // As the cast looks: GJK from a cleared simplex, with the shapes' own margins.
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver penetration;
  simplex.reset();
  btGjkPairDetector gjk(shape, other, shape->getShapeType(), other->getShapeType(), shape->getMargin(),
                        other->getMargin(), &simplex, &penetration);
  btGjkPairDetector::ClosestPointInput input;
  input.m_transformA = from;
  input.m_transformB = r->object.getWorldTransform();
  btPointCollector points;
  gjk.getClosestPoints(input, points, nullptr);
  firstLooks_.push_back({r, shape, from.getOrigin(), points.m_hasResult, points.m_distance, points.m_normalOnBInWorld,
                         points.m_pointInWorld});
  return firstLooks_.back();
}

void PhysicsWorld::BeginSweepScope(const btVector3& lo, const btVector3& hi, const SweepFilter& filter) {
  SweepScope& s = scope_;
  firstLooks_.clear();
  s.active = false;
  s.candidates.clear();
  PlaceQueued();
  const btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
  bool finite = true;
  const bool gridded = grid_.Search(lo, hi, [&](ColliderRecord* r) {
    const GridPlace& place = r->gridPlace;
    finite = finite && place.finite;
    if (Meets(place, box) && filter.Accepts(*r, *this)) s.candidates.push_back(r);
  });
  s.active = gridded && finite && std::isfinite(lo.length2()) && std::isfinite(hi.length2());
  s.filter = &filter;
  s.lo = lo;
  s.hi = hi;
}

bool PhysicsWorld::Sweep(const btConvexShape* shape, const btTransform& from, const Vector3& motion,
                         const SweepFilter& filter, SweepHit& hit) const {
  if (motion.sqrMagnitude() < 1e-12f) return false;
  SweepQuery q(*this, shape, from, motion);
  std::vector<ColliderRecord*>& candidates = sweepCandidates_;
  candidates.clear();

  // The colliders whose leaf box in the broadphase tree meets the swept box, from the grid (or
  // the move's own gathering), tried in any order: the first met is the one with the least
  // fraction...
  const btDbvtVolume box = btDbvtVolume::FromMM(q.lo, q.hi);
  auto closest = [&](bool accepted) {
    // Those that cannot be met early go last, and need no cast once something nearer was met.
    std::vector<Candidate>& order = sweepOrder_;
    order.clear();
    for (ColliderRecord* r : candidates)
      if (accepted || filter.Accepts(*r, *this))
        if (const float earliest = q.Earliest(*r); earliest <= 1.f) order.push_back({earliest, r});
    std::sort(order.begin(), order.end(),
              [](const Candidate& a, const Candidate& b) { return a.earliest < b.earliest; });
    bool found = false, tied = false;
    for (const Candidate& c : order) {
      if (found && c.earliest > hit.fraction) break;
      SweepHit h;
      if (!q.Against(c.record, found ? std::nextafter(hit.fraction, 2.f) : 1.f, h, c.earliest)) continue;
      if (found && h.fraction == hit.fraction) {
        tied = true;
        continue;
      }
      hit = h;
      found = true;
      tied = false;
    }
    return tied ? -1 : int(found);
  };
  const SweepScope& s = scope_;
  q.reuse = s.active && s.filter == &filter;
  if (s.active && s.filter == &filter && unplaced_.empty() && s.lo.x() <= q.lo.x() && s.lo.y() <= q.lo.y() &&
      s.lo.z() <= q.lo.z() && q.hi.x() <= s.hi.x() && q.hi.y() <= s.hi.y() && q.hi.z() <= s.hi.z()) {
    for (ColliderRecord* r : s.candidates)
      if (Meets(r->gridPlace, box)) candidates.push_back(r);
    const int found = closest(true);
    if (found >= 0) return found != 0;
    candidates.clear();
  } else {
    PlaceQueued();
    bool finite = true;  // a box with NaN in it is left to the tree's own test
    const bool gridded = grid_.Search(q.lo, q.hi, [&](ColliderRecord* r) {
      const GridPlace& place = r->gridPlace;
      finite = finite && place.finite;
      if (Meets(place, box)) candidates.push_back(r);
    });
    if (gridded && finite) {
      const int found = closest(false);
      if (found >= 0) return found != 0;
      candidates.clear();
    }
  }

  // ...unless two are met at the same fraction: then it is the first of them in the tree's order,
  // so the sweep goes through the tree.
  CollectCallback collect;
  collect.out = &candidates;
  broadphase_->aabbTest(q.lo, q.hi, collect);
  bool found = false;
  for (ColliderRecord* r : candidates) {
    if (!filter.Accepts(*r, *this)) continue;
    SweepHit h;
    if (!q.Against(r, found ? hit.fraction : 1.f, h)) continue;
    hit = h;
    found = true;
  }
  return found;
}

bool PhysicsWorld::SweepSphereOverTerrain(const ColliderRecord& r, const Vector3& c, float radius, const Vector3& m,
                                          float tMax, float& t, Vector3& point) const {
  const TerrainCollider* terrain = r.terrain;
  const int n = r.desc.samples;
  const Vector3 corner = r.position;
  const float dx = r.desc.size.x / float(n - 1), dz = r.desc.size.z / float(n - 1);
  const Vector3 end = c + m;
  const float loX = std::min(c.x, end.x) - radius - corner.x, hiX = std::max(c.x, end.x) + radius - corner.x;
  const float loZ = std::min(c.z, end.z) - radius - corner.z, hiZ = std::max(c.z, end.z) + radius - corner.z;
  const float loY = std::min(c.y, end.y) - radius - corner.y;
  if (hiX < 0 || hiZ < 0 || loX > r.desc.size.x || loZ > r.desc.size.z) return false;
  const int x0 = std::clamp(int(std::floor(loX / dx)), 0, n - 2), x1 = std::clamp(int(std::floor(hiX / dx)), 0, n - 2);
  const int z0 = std::clamp(int(std::floor(loZ / dz)), 0, n - 2), z1 = std::clamp(int(std::floor(hiZ / dz)), 0, n - 2);
  const std::vector<float>& h = terrain->samples_;
  auto vertex = [&](int ix, int iz) {
    return Vector3(corner.x + float(ix) * dx, corner.y + h[size_t(iz) * size_t(n) + size_t(ix)],
                   corner.z + float(iz) * dz);
  };
  bool found = false;
  for (int iz = z0; iz <= z1; ++iz)
    for (int ix = x0; ix <= x1; ++ix) {
      const size_t row = size_t(iz) * size_t(n), next = row + size_t(n);
      float top =
          std::max({h[row + size_t(ix)], h[row + size_t(ix) + 1], h[next + size_t(ix)], h[next + size_t(ix) + 1]});
      if (top < loY) continue;  // the whole sweep passes above this cell
      // The cell's two triangles, split as the collision shape splits them.
      const Vector3 a = vertex(ix, iz), b = vertex(ix + 1, iz), cz = vertex(ix, iz + 1), d = vertex(ix + 1, iz + 1);
      const Vector3 tris[2][3] = {{a, cz, b}, {b, cz, d}};
      for (const auto& tri : tris) {
        float tt;
        Vector3 p;
        if (SweepSphereTriangle(c, radius, m, tri, tMax, tt, p)) {
          tMax = tt;
          t = tt;
          point = p;
          found = true;
        }
      }
    }
  return found;
}

}  // namespace engine::detail
