// The collision world's count per object: a table with open addressing, checked against a map
// through adds and removals that crowd the table (removals shift entries back into the gaps).

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "platform/physics/object_counts.h"

using engine::detail::ObjectCounts;

TEST(ObjectCountsTest, AgreesWithAMapThroughAddsAndRemovalsThatCrowdTheTable) {
  static char objects[300];
  std::mt19937 rng(7);
  ObjectCounts counts;
  std::map<const void*, int> expected;
  for (int op = 0; op < 20000; ++op) {
    const void* key = &objects[rng() % 300];
    int delta = int(rng() % 5) - 2;  // -2..2: removals as often as adds
    counts.Add(key, delta);
    int& want = expected[key];
    if (want > 0 || delta > 0) want += delta;
    if (want <= 0) expected.erase(key);
    if (op % 97 == 0) {
      for (const char& o : objects) {
        auto it = expected.find(&o);
        ASSERT_EQ(counts.Get(&o), it == expected.end() ? 0 : it->second) << "op " << op;
      }
      ASSERT_EQ(counts.size(), expected.size());
    }
  }
  counts.Clear();
  EXPECT_EQ(counts.Get(&objects[0]), 0);
  counts.Add(&objects[1], 1);
  EXPECT_EQ(counts.Get(&objects[1]), 1);
  EXPECT_EQ(counts.Get(nullptr), 0);
}
