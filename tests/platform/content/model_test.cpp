// Models: a part's colour comes from the chosen skin, the base palette or the part itself.

#include <gtest/gtest.h>

#include "platform/render/model.h"

using namespace engine;

TEST(MeshModelTest, PartColourFollowsSkinThenPaletteThenItsOwn) {
  const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, own{0.5f, 0.5f, 0.5f, 1};
  MeshModel m;
  m.palette = {red, green};
  m.skins = {{blue}};
  struct Case {
    int skin;
    int slot;
    Color want;
  } cases[] = {
      {-1, -1, own},  // no slot: the part's own colour
      {-1, 0, red},   // no skin: the base palette
      {0, 0, blue},   // the skin's colour
      {0, 1, green},  // the skin lacks slot 1: the base palette's
      {0, 5, own},    // no palette has slot 5
      {3, 1, green},  // a skin out of range shows the base palette
  };
  for (const Case& c : cases) {
    m.skin = c.skin;
    ModelPart part;
    part.color = own;
    part.slot = c.slot;
    EXPECT_EQ(m.PartColor(part), c.want) << "skin " << c.skin << ", slot " << c.slot;
  }
}
