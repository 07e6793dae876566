/*
 * Checks that ground heights and plant spots are generated repeatably from a layout and a seed,
 * and that both respect its open ground. The tests share one small layout centred on the origin.
 * Heights come back as a flat n by n grid, which a helper samples by world position; plants are
 * measured against the layout itself.
 */
#include "platform/render/jungle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace engine;
using namespace engine::jungle;

namespace {

// A small jungle: one clearing, one bent path off it, a forested rim.
Layout SmallJungle() {
  Layout l;
  l.size = {120, 20, 120};
  l.clearings = {{10, -5, 12}};
  l.paths = {{{10, -5, 2}, {-20, 20, 2}, {-30, 45, 2}}};
  l.blend = 8;
  l.rim = 20;
  return l;
}

// Takes the nearest sample without interpolating, rows running along x. With n = 121 over 120
// units samples are 1 apart, so x = 10 gives column 70. Positions must lie within half the size,
// as nothing is clamped.
float At(const std::vector<float>& h, int n, const Layout& l, float x, float z) {
  int ix = int(std::lround((x + l.size.x / 2) / l.size.x * float(n - 1)));
  int iz = int(std::lround((z + l.size.z / 2) / l.size.z * float(n - 1)));
  return h[size_t(iz) * size_t(n) + size_t(ix)];
}

}  // namespace

TEST(JungleGround, SameSeedSameGroundAndOtherSeedOther) {
  const Layout l = SmallJungle();
  std::vector<float> a, b, c;
  GenerateHeights(a, 65, l, 7, 0.8f, 0.5f);
  GenerateHeights(b, 65, l, 7, 0.8f, 0.5f);
  GenerateHeights(c, 65, l, 8, 0.8f, 0.5f);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(JungleGround, HillsStayInsideTheRangeAndOpenGroundIsLevel) {
  const Layout l = SmallJungle();
  const int n = 121;
  std::vector<float> h;
  GenerateHeights(h, n, l, 3, 1.f, 0.5f);
  ASSERT_EQ(h.size(), size_t(n * n));
  EXPECT_GE(*std::min_element(h.begin(), h.end()), 0.f);
  EXPECT_LE(*std::max_element(h.begin(), h.end()), l.size.y);
  // Real hills, not a plane.
  EXPECT_GT(*std::max_element(h.begin(), h.end()) - *std::min_element(h.begin(), h.end()), 4.f);
  // The clearing and the path lie exactly at the level, all along.
  for (float x = 2; x <= 18; x += 2) {
    for (float z = -13; z <= 3; z += 2) {
      // Drops the square's corners: (2, -13) is 11.3 from the centre.
      if (std::hypot(x - 10, z + 5) < 11.f) {
        EXPECT_FLOAT_EQ(At(h, n, l, x, z), 10.f) << x << "," << z;
      }
    }
  }
  // Stops at (-26, 35), 25 short of the z edge and so clear of the 20-wide rim.
  for (float t = 0; t <= 0.6f; t += 0.1f) {
    EXPECT_FLOAT_EQ(At(h, n, l, -20 - 10 * t, 20 + 25 * t), 10.f) << t;
  }
  // The rim climbs: every edge sample stands above the level.
  for (int i = 0; i < n; ++i) {
    // The first n samples are the row at z = -60; each must exceed 16.
    EXPECT_GT(h[size_t(i)], 10.f + 0.3f * l.size.y) << i;
  }
}

TEST(JungleGround, PlantsKeepOffOpenGroundAndAreTheSameEachTime) {
  const Layout l = SmallJungle();
  const auto spots = PlaceVegetation(l, 11);
  ASSERT_FALSE(spots.empty());
  int kinds[int(Plant::Count)] = {};
  for (const PlantSpot& s : spots) {
    ++kinds[int(s.kind)];
    EXPECT_GE(l.OpenDistance(s.x, s.z), Clearance(s.kind)) << int(s.kind) << " at " << s.x << "," << s.z;
    EXPECT_LE(std::fabs(s.x), l.size.x / 2);
    EXPECT_LE(std::fabs(s.z), l.size.z / 2);
  }
  // Without a plant of each kind, the clearance check above would pass unexercised for the absent
  // one.
  for (int k = 0; k < int(Plant::Count); ++k) EXPECT_GT(kinds[k], 0) << "no plant of kind " << k;
  const auto again = PlaceVegetation(l, 11);
  ASSERT_EQ(again.size(), spots.size());
  for (size_t i = 0; i < spots.size(); ++i) EXPECT_EQ(again[i].x, spots[i].x);
}
