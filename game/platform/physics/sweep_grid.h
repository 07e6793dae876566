#pragma once
// A coarse grid over x and z of the boxes the broadphase tree keeps for its leaves, so that a short
// sweep finds the colliders whose leaf box meets its own box without walking the tree. Colliders
// with a wide box (the terrain, large zones) are kept in one list. Internal to
// game/platform/physics/.
//
// The grid only narrows the search: a cell lists every collider whose leaf box reached it when
// last placed, and a leaf box only grows when the world updates it (then it is placed again), so
// the grid never misses one. The caller tests each leaf box as the tree does.

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace engine::detail {

struct ColliderRecord;

// What the sweeps need of a collider's shape to reckon its core: a sphere (kind 1) or a capsule
// along `axis` (kind 2), else nothing (0).
struct ShapeCore {
  int8_t kind = 0;
  int8_t axis = 1;
  float radius = 0, half = 0;
};

// Where a collider was placed in the grid, and what a sweep's search reads of it: the fields up to
// `root` share one cache line, so looking a crowd through does not go to every collider's record.
struct alignas(64) GridPlace {
  // The box it was placed for, which holds its leaf box (a leaf box only shrinks in between):
  // lo x, y, z, hi x, y, z.
  float box[6] = {};
  uint32_t mark = 0;    // the last search that saw it
  bool finite = false;  // the box has nothing but finite numbers in it
  bool queued = false;  // to be placed again before the next search
  // Kept by the physics world: whether the collider is a trigger; whether it is a sphere or an
  // upright capsule, and if so its core (x, z, lowest and highest y) and the margin round it.
  bool trigger = false;
  bool upright = false;
  float core[5] = {};
  const void* root = nullptr;  // the top of the collider's transform tree, as last read
  ShapeCore shape;             // kept by the physics world
  bool placed = false;
  bool wide = false;                     // in the list of wide ones
  int x0 = 0, x1 = -1, z0 = 0, z1 = -1;  // else these cells, inclusive
};

class SweepGrid {
 public:
  static constexpr float kCell = 4.f;
  static constexpr int kMaxCells = 16;  // a box over more cells than this is wide

  // (Re)places `r` for the box [lo, hi]; `place` is r's own and lives as long as r.
  void Place(ColliderRecord* r, GridPlace& place, const btVector3& lo, const btVector3& hi) {
    int x0 = 0, x1 = -1, z0 = 0, z1 = -1;
    const bool wide = !Cells(lo, hi, x0, x1, z0, z1);
    place.box[0] = float(lo.x());
    place.box[1] = float(lo.y());
    place.box[2] = float(lo.z());
    place.box[3] = float(hi.x());
    place.box[4] = float(hi.y());
    place.box[5] = float(hi.z());
    place.finite = std::isfinite(lo.length2()) && std::isfinite(hi.length2());
    if (place.placed && place.wide == wide &&
        (wide || (x0 == place.x0 && x1 == place.x1 && z0 == place.z0 && z1 == place.z1)))
      return;
    Remove(r, place);
    place.placed = true;
    place.wide = wide;
    const Entry entry{r, &place};
    if (wide) {
      wide_.push_back(entry);
      return;
    }
    place.x0 = x0;
    place.x1 = x1;
    place.z0 = z0;
    place.z1 = z1;
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) Bucket(x, z).push_back(entry);
  }

  void Remove(ColliderRecord* r, GridPlace& place) {
    if (!place.placed) return;
    if (place.wide) {
      Erase(wide_, r);
    } else {
      for (int z = place.z0; z <= place.z1; ++z)
        for (int x = place.x0; x <= place.x1; ++x) Erase(Bucket(x, z), r);
    }
    place.placed = false;
  }

  void Clear() {
    for (auto& b : buckets_) b.clear();
    wide_.clear();
  }

  // Calls `visit(r)` once for each collider whose leaf box may meet [lo, hi] (its box when placed
  // does, in x and z); false, with no calls, when the box is too wide for the grid to help.
  template <class Visit>
  bool Search(const btVector3& lo, const btVector3& hi, Visit&& visit) {
    int x0 = 0, x1 = -1, z0 = 0, z1 = -1;
    if (!Cells(lo, hi, x0, x1, z0, z1)) return false;
    if (++mark_ == 0) mark_ = 1;
    const float box[4] = {float(lo.x()), float(lo.z()), float(hi.x()), float(hi.z())};
    auto meets = [&box](const GridPlace& p) -> size_t {
      return size_t(p.box[0] <= box[2]) & size_t(p.box[3] >= box[0]) & size_t(p.box[2] <= box[3]) &
             size_t(p.box[5] >= box[1]);
    };
    for (const Entry& e : wide_) visit(e.record);
    // The box test first, over each cell without a branch (in a crowd about one in four passes,
    // past any guess); then the ones that passed, once each, in the order the cells list them.
    size_t n = 0;
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) {
        const std::vector<Entry>& bucket = Bucket(x, z);
        if (passed_.size() < n + bucket.size()) passed_.resize(n + bucket.size());
        for (const Entry& e : bucket) {
          passed_[n] = e;
          n += meets(*e.place);
        }
      }
    for (size_t i = 0; i < n; ++i) {
      const Entry& e = passed_[i];
      if (e.place->mark == mark_) continue;
      e.place->mark = mark_;
      visit(e.record);
    }
    return true;
  }

 private:
  struct Entry {
    ColliderRecord* record;
    GridPlace* place;
  };
  static constexpr size_t kBuckets = 4096;  // cells share buckets; the box test sorts them out

  static bool Cells(const btVector3& lo, const btVector3& hi, int& x0, int& x1, int& z0, int& z1) {
    const float limit = 1e6f;
    if (!(lo.x() > -limit && hi.x() < limit && lo.z() > -limit && hi.z() < limit)) return false;
    x0 = int(std::floor(lo.x() / kCell));
    x1 = int(std::floor(hi.x() / kCell));
    z0 = int(std::floor(lo.z() / kCell));
    z1 = int(std::floor(hi.z() / kCell));
    return x1 >= x0 && z1 >= z0 && (x1 - x0 + 1) * (z1 - z0 + 1) <= kMaxCells;
  }
  std::vector<Entry>& Bucket(int x, int z) {
    if (buckets_.empty()) buckets_.resize(kBuckets);
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(z) * 19349663u;
    return buckets_[h & (kBuckets - 1)];
  }
  // Every entry of `r` in the list (cells that share a bucket list it more than once).
  static void Erase(std::vector<Entry>& list, const ColliderRecord* r) {
    for (size_t i = 0; i < list.size();)
      if (list[i].record == r) {
        list[i] = list.back();
        list.pop_back();
      } else {
        ++i;
      }
  }

  std::vector<std::vector<Entry>> buckets_;
  std::vector<Entry> wide_;
  std::vector<Entry> passed_;  // a search's, kept for its room
  uint32_t mark_ = 0;
};

}  // namespace engine::detail
