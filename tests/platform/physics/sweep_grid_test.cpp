// The sweeps' grid: whatever has been placed, moved and removed, a search visits every box that
// meets the searched one, each once, and nothing removed.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "platform/physics/sweep_grid.h"

using engine::detail::ColliderRecord;
using engine::detail::GridPlace;
using engine::detail::SweepGrid;

namespace {
struct Box {
  btVector3 lo, hi;
};
bool Meets(const Box& a, const Box& b) {
  return a.lo.x() <= b.hi.x() && a.hi.x() >= b.lo.x() && a.lo.z() <= b.hi.z() && a.hi.z() >= b.lo.z();
}
}  // namespace

TEST(SweepGridTest, ASearchVisitsEveryPlacedBoxThatMeetsItOnceAndNoRemovedOne) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> at(-60.f, 60.f), size(0.1f, 6.f);
  static char records[120];  // stand-ins: the grid never looks inside a record
  auto record = [](int i) { return reinterpret_cast<ColliderRecord*>(&records[i]); };
  GridPlace places[120];
  std::map<int, Box> placed;
  SweepGrid grid;
  for (int op = 0; op < 3000; ++op) {
    const int i = int(rng() % 120);
    if (rng() % 5 == 0) {
      grid.Remove(record(i), places[i]);
      placed.erase(i);
    } else {
      // Mostly small moves, now and then a jump or a box wider than the grid takes.
      Box b;
      float x = at(rng), z = at(rng);
      if (placed.count(i) && rng() % 3) {
        x = placed[i].lo.x() + 0.3f;
        z = placed[i].lo.z() - 0.2f;
      }
      float w = rng() % 40 ? size(rng) : 90.f;
      b.lo = btVector3(x, 0, z);
      b.hi = btVector3(x + w, 2, z + size(rng));
      grid.Place(record(i), places[i], b.lo, b.hi);
      placed[i] = b;
    }
    Box query;
    query.lo = btVector3(at(rng), 0, at(rng));
    query.hi = query.lo + btVector3(size(rng), 1, size(rng));
    std::multiset<ColliderRecord*> seen;
    ASSERT_TRUE(grid.Search(query.lo, query.hi, [&](ColliderRecord* r) { seen.insert(r); }));
    for (ColliderRecord* r : seen) {
      ASSERT_EQ(seen.count(r), 1u) << "op " << op;
      ASSERT_TRUE(placed.count(int(reinterpret_cast<char*>(r) - records))) << "a removed box, op " << op;
    }
    for (const auto& [j, b] : placed) {
      if (!Meets(b, query)) continue;
      ASSERT_EQ(seen.count(record(j)), 1u) << "box " << j << " missed, op " << op;
    }
  }
  // A search wider than the grid takes is left to the caller.
  EXPECT_FALSE(grid.Search(btVector3(-100, 0, -100), btVector3(100, 1, 100), [](ColliderRecord*) {}));
}
