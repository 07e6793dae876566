// The spider shop's own scene and the showroom it opens.

#include <gtest/gtest.h>

#include "menus/character_shop.h"
#include "menus/showroom.h"
#include "platform/core/debug.h"
#include "platform/ui/graphics.h"
#include "support/menu_fixture.h"

using namespace engine;
using testing_support::MenuTest;

namespace {
// Ends in a slash, so a path below the canvas is simply appended.
const std::string kUi = "ShopCanvas/";
}

class CharacterShopTest : public MenuTest {
 protected:
  // Saved values a test depends on, such as the stars, are set before this call, so that the shop
  // finds them as it opens. It returns void because the ASSERT macros need that.
  void OpenShop() {
    Open("CharacterShop");
    shop = FindObjectOfType<InAppPurchase>();
    ASSERT_NE(shop, nullptr);
    ASSERT_EQ(shop->Players.size(), 3u);
  }
  static std::string Price() { return Get<Text>(kUi + "PriceTag/Amount")->text; }
  static std::string Cash() { return Get<Text>(kUi + "TopBar/Cash/Amount")->text; }
  // Joins the names of all active spiders. Two shown at once would give "Jungle Spider, Black
  // Widow" and fail the comparison with a single name, so each check also proves that the others
  // are hidden.
  std::string ShownItem() const {
    std::string shown;
    for (const auto& iap : shop->Players)
      if (iap.item->activeSelf()) shown += (shown.empty() ? "" : ", ") + iap.item->name;
    return shown;
  }
  InAppPurchase* shop = nullptr;
};

TEST_F(CharacterShopTest, AFreshInstallOwnsTheFirstSpiderAndHasNoStars) {
  OpenShop();
  EXPECT_EQ(ShownItem(), "Jungle Spider");
  EXPECT_EQ(Int("Jungle Spider"), 1);
  EXPECT_EQ(Price(), "Owned");
  EXPECT_TRUE(Shown(kUi + "PlayButton"));
  EXPECT_FALSE(Shown(kUi + "BuyButton"));
  EXPECT_EQ(Cash(), "0");
}

// With three spiders, stepping back from index 0 lands on 2, and stepping on from 2 lands on 0.
// The index and the model change with the click itself; the price and buttons are read after a
// frame.
TEST_F(CharacterShopTest, TheStepsWrapAroundBothEnds) {
  OpenShop();
  Click(kUi + "PrevButton");
  EXPECT_EQ(shop->PlayerIndex, 2);
  EXPECT_EQ(ShownItem(), "Black Widow");
  Step();
  EXPECT_EQ(Price(), "2000");
  EXPECT_TRUE(Shown(kUi + "BuyButton"));
  EXPECT_FALSE(Shown(kUi + "PlayButton"));
  Click(kUi + "NextButton");
  EXPECT_EQ(shop->PlayerIndex, 0);
  EXPECT_EQ(ShownItem(), "Jungle Spider");
}

// The second spider costs 1000, so the balance ends at exactly 0. Reading it with a default of -1
// tells a stored zero from a missing key. The 300 coins are a separate currency and must come
// through untouched.
TEST_F(CharacterShopTest, AnExactBalanceBuysWithStarsAloneAndLeavesTheCoins) {
  SetInt(SaveKeys::kTotalScore, 1000);
  Currency::Add(SaveKeys::kCoins, 300);
  OpenShop();
  EXPECT_EQ(Cash(), "1000");
  Click(kUi + "NextButton");
  Step();
  Click(kUi + "BuyButton");
  EXPECT_TRUE(Shown(kUi + "BuyCanvas"));
  EXPECT_FALSE(Shown(kUi + "NotEnough"));
  Click(kUi + "BuyCanvas/Box/YesButton");
  EXPECT_EQ(Int(SaveKeys::kTotalScore, -1), 0);
  EXPECT_EQ(Cash(), "0");
  EXPECT_EQ(Int("Great Tarantula"), 1);
  EXPECT_FALSE(Shown(kUi + "BuyCanvas"));
  Step();
  EXPECT_EQ(Price(), "Owned");
  EXPECT_TRUE(Shown(kUi + "PlayButton"));
  EXPECT_EQ(Coins(), 300);
}

// 999 is one star short of the price. The bonus makes it 1499, enough for the purchase offer, and
// answering No must then leave both the balance and the ownership as they were.
TEST_F(CharacterShopTest, TooFewStarsOfferTheBonusWhichPays500AtOnce) {
  SetInt(SaveKeys::kTotalScore, 999);
  OpenShop();
  Click(kUi + "NextButton");
  Step();
  Click(kUi + "BuyButton");
  EXPECT_TRUE(Shown(kUi + "NotEnough"));
  EXPECT_FALSE(Shown(kUi + "BuyCanvas"));
  Click(kUi + "NotEnough/Box/WatchButton");
  EXPECT_EQ(Int(SaveKeys::kTotalScore), 1499);
  EXPECT_EQ(Cash(), "1499");
  EXPECT_FALSE(Shown(kUi + "NotEnough"));
  EXPECT_FALSE(Shown(kUi + "BuyButton"));
  Step();  // the buttons follow the shown spider's ownership every frame
  Click(kUi + "BuyButton");
  EXPECT_TRUE(Shown(kUi + "BuyCanvas"));
  Click(kUi + "BuyCanvas/Box/NoButton");
  EXPECT_EQ(Int(SaveKeys::kTotalScore), 1499);
  EXPECT_EQ(Int("Great Tarantula"), 0);
  EXPECT_EQ(Coins(), 0);
}

TEST_F(CharacterShopTest, PlayOpensTheShowroomWithTheShownSpiderAndBothWaysLeadHome) {
  OpenShop();
  Click(kUi + "NextButton");
  // Ownership is saved under the spider's name, so writing 1 here stands in for a purchase; the
  // next frame brings up the play button.
  SetInt("Great Tarantula", 1);
  Step();
  Click(kUi + "PlayButton");
  EXPECT_EQ(Int(SaveKeys::kPlayerIndex, -1), 1) << "stored before the next scene starts";
  Step();
  EXPECT_EQ(Scene(), "MainScene");
  EXPECT_EQ(Get<Text>("ShowroomCanvas/Header/Title")->text, "GREAT TARANTULA");
  auto* data = FindObjectOfType<InAppPlyersData>();
  ASSERT_NE(data, nullptr);
  // A character can have several models: all those of index 1 must be active and those of the
  // others hidden.
  for (size_t c = 0; c < data->playerData.size(); ++c)
    for (const auto& model : data->playerData[c].player) EXPECT_EQ(model->activeSelf(), c == 1) << model->name;

  Click("ShowroomCanvas/ShopButton");
  Step();
  EXPECT_EQ(Scene(), "CharacterShop");
  Click(kUi + "TopBar/HomeButton");
  Step();
  EXPECT_EQ(Scene(), "MainMenu");
  // Goes straight to the showroom, since the first way home led through the shop and this one
  // tests its own button.
  SceneManager::LoadScene("MainScene");
  Step();
  Click("ShowroomCanvas/HomeButton");
  Step();
  EXPECT_EQ(Scene(), "MainMenu");
}

// Index 7 lies outside the list of characters, so the showroom falls back to 0 and logs the index
// it could not find.
TEST_F(CharacterShopTest, AShowroomIndexFromABrokenSaveShowsTheFirstSpider) {
  SetInt(SaveKeys::kPlayerIndex, 7);
  Open("MainScene");
  EXPECT_EQ(FindObjectOfType<Showroom>()->shown, 0);
  EXPECT_EQ(Get<Text>("ShowroomCanvas/Header/Title")->text, "JUNGLE SPIDER");
  EXPECT_TRUE(Debug::Contains("Showroom: no character 7"));
}
