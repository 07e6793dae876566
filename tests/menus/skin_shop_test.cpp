// The skin shop of the shipped menu scene, reached as a player reaches it: play, a character, a
// mode.

#include <gtest/gtest.h>

#include "menus/main_menu.h"
#include "menus/skin_shop.h"
#include "platform/camera/camera.h"
#include "platform/core/time.h"
#include "platform/ui/graphics.h"
#include "support/menu_fixture.h"

using namespace engine;
using testing_support::MenuTest;

namespace {
const std::string kShop = "ShopCanvas/";
const char* const kSpiderSkins[] = {"Spider Shadow", "Spider Royal", "Spider Ember"};
}  // namespace

class SkinShopTest : public MenuTest {
 protected:
  // The shop of character `card` (1 to 3), after its first frame.
  void OpenShop(int card = 1) {
    // With the tutorial done, Play shows the character cards, which lead through the modes to the
    // shop. Any mode card would open it; the story card is used here.
    SetInt(SaveKeys::kTutorial, 1);
    Open("MainMenu");
    Click("MenuCanvas/MainPanel/PlayButton");
    Click("MenuCanvas/ChoosePlayerPnl/Card" + std::to_string(card));
    Click("MenuCanvas/chooseGame/StoryCard");
    // The shop sets itself up in its first frame after its canvas is shown. Without this step the
    // skins, buttons and balance would be read too early.
    Step();
    shop = FindObjectOfType<inappurchase>();
    ASSERT_NE(shop, nullptr);
  }
  // Reads the label on the screen and not the stored coins. The two can differ: after a purchase
  // the label keeps the old amount until the player moves to another skin.
  static std::string Balance() { return Get<Text>(kShop + "TopBar/Coins/Amount")->text; }
  // Buying and Playing both require one group shown and the other hidden. If both groups or
  // neither were visible, both would be false, so a half-done switch fails a test.
  static bool Buying() { return Shown(kShop + "BuyGroup") && !Shown(kShop + "PlayGroup"); }
  static bool Playing() { return Shown(kShop + "PlayGroup") && !Shown(kShop + "BuyGroup"); }
  // Lists the visible objects whose grandparent is named "Skins". Both ancestors are checked for
  // null first, since a root object has no parent. Being active in the hierarchy is required, so a
  // skin under a hidden character does not count. Tests compare with a one-name list, which also
  // proves that no second skin is showing.
  static std::vector<std::string> ShownSkins() {
    std::vector<std::string> out;
    for (GameObject* go : Engine::AllObjects())
      if (go->activeInHierarchy() && go->transform()->parent() && go->transform()->parent()->parent() &&
          go->transform()->parent()->parent()->gameObject()->name == "Skins")
        out.push_back(go->name);
    return out;
  }
  // Set by OpenShop once the shop's first frame has run; it is null until then.
  inappurchase* shop = nullptr;
};

TEST_F(SkinShopTest, AfterTheLastQuestTheShopResetsTheSkinsAndTheStoryButNotTheCoins) {
  // A skin's name is also its settings key, and 1 means owned. The list mixes first skins with
  // later ones, because the reset treats them differently.
  for (const char* skin : {"Spider Shadow", "Spider Royal", "Tarantula Bark", "Tarantula Gold", "Widow Venom"})
    SetInt(skin, 1);
  SetInt(SaveKeys::kGameEnd, 1);
  SetInt(SaveKeys::kScore, 77);
  SetInt(SaveKeys::kCurrentQuest, 12);
  Currency::Add(SaveKeys::kCoins, 1000);
  OpenShop(2);
  // Second and third skins of all three characters, though the shop was opened for character 2
  // alone. Ember, Frost and Ghost were not stored above, so the fallback of -1 shows that the
  // reset writes a 0 for them too.
  for (const char* skin :
       {"Spider Royal", "Spider Ember", "Tarantula Frost", "Tarantula Gold", "Widow Venom", "Widow Ghost"})
    EXPECT_EQ(Int(skin, -1), 0) << skin;
  EXPECT_EQ(Int("Spider Shadow"), 1) << "first skins keep what they had";
  EXPECT_EQ(Int("Tarantula Bark"), 1);
  EXPECT_EQ(Int(SaveKeys::kCurrentQuest, -1), 0);
  EXPECT_EQ(Int(SaveKeys::kGameEnd, -1), 0);
  EXPECT_EQ(Int(SaveKeys::kScore, -1), 0);
  EXPECT_EQ(Coins(), 1000);
}

TEST_F(SkinShopTest, TheShopOpensOnTheChosenCharactersFirstSkinOwnedAndPlayable) {
  // A leftover choice of 2 must go back to 0, because opening the shop selects the first skin.
  SetInt(SaveKeys::kSetTexture, 2);  // chosen in an earlier visit
  OpenShop(3);
  EXPECT_EQ(shop->p, 2);
  EXPECT_EQ(ShownSkins(), std::vector<std::string>{"Widow Night"});
  // The test did not store this key: opening the shop grants the first skin, so there is something
  // to play without paying.
  EXPECT_EQ(Int("Widow Night"), 1);
  EXPECT_EQ(Int(SaveKeys::kSetTexture, -1), 0);
  EXPECT_TRUE(Playing());
  EXPECT_FALSE(Shown(kShop + "PrevButton"));
  EXPECT_TRUE(Shown(kShop + "NextButton"));
  Transform* cam = Camera::main()->transform();
  EXPECT_LT(Vector3::Distance(cam->position(), shop->camPos[0]->position()), 0.05f);
  EXPECT_EQ(Balance(), "0");
}

TEST_F(SkinShopTest, OnlyAnOwnedSkinCanBePlayedOrBecomesTheChosenSkin) {
  // Owning the third skin but not the second lets the test step across an unowned skin in both
  // directions.
  SetInt("Spider Ember", 1);
  OpenShop();
  Click(kShop + "NextButton");  // Royal, not owned: looked at, offered, not chosen
  EXPECT_EQ(ShownSkins(), std::vector<std::string>{"Spider Royal"});
  EXPECT_TRUE(Buying());
  // The price appears on the tag and in the confirmation box, and both have to follow the shown
  // skin.
  EXPECT_EQ(Get<Text>(kShop + "BuyGroup/PriceTag/Amount")->text, "300");
  EXPECT_EQ(Get<Text>(kShop + "BuyPnl/Box/Price")->text, "$: 300");
  EXPECT_EQ(Int(SaveKeys::kSetTexture, -1), 0);
  Click(kShop + "NextButton");  // Ember, owned
  EXPECT_TRUE(Playing());
  EXPECT_EQ(Int(SaveKeys::kSetTexture, -1), 2);
  EXPECT_FALSE(Shown(kShop + "NextButton")) << "the last skin";
  Click(kShop + "PrevButton");  // back to Royal: the chosen skin stays the owned one
  EXPECT_TRUE(Buying());
  // The shown skin and the chosen skin are separate: Royal, number 1, is on display while the
  // stored choice stays 2.
  EXPECT_EQ(Int(SaveKeys::kSetTexture, -1), 2);
  EXPECT_EQ(Int("Spider Royal"), 0);
}

TEST_F(SkinShopTest, BuyingWithEnoughCoinsSpendsThePriceAndTheShownBalanceFollowsAtTheNextStep) {
  Currency::Add(SaveKeys::kCoins, 1000);
  OpenShop();
  EXPECT_EQ(Balance(), "1000");
  Click(kShop + "NextButton");
  Click(kShop + "BuyGroup/BuyButton");
  EXPECT_TRUE(Shown(kShop + "BuyPnl"));
  Click(kShop + "BuyPnl/Box/ConfirmButton");
  // 1000 less the price of 300.
  EXPECT_EQ(Coins(), 700);
  EXPECT_EQ(Int("Spider Royal"), 1);
  EXPECT_EQ(Int(SaveKeys::kSetTexture, -1), 1) << "the bought skin is the one played";
  EXPECT_FALSE(Shown(kShop + "BuyPnl"));
  EXPECT_TRUE(Playing());
  EXPECT_EQ(Balance(), "1000") << "not refreshed by the purchase";
  Click(kShop + "NextButton");
  // Moving to another skin is what writes the balance label again.
  EXPECT_EQ(Balance(), "700");
}

TEST_F(SkinShopTest, TooFewCoinsBuyNothingAndShowTheBuyControlsAgain) {
  // One coin below the price of 300, the largest balance that must still be refused.
  Currency::Add(SaveKeys::kCoins, 299);
  OpenShop();
  Click(kShop + "NextButton");
  Click(kShop + "BuyGroup/BuyButton");
  Click(kShop + "BuyPnl/Box/ConfirmButton");
  EXPECT_EQ(Coins(), 299);
  EXPECT_EQ(Int("Spider Royal"), 0);
  EXPECT_FALSE(Shown(kShop + "BuyPnl"));
  EXPECT_TRUE(Buying());
  EXPECT_EQ(Int(SaveKeys::kSetTexture, -1), 0);
}

TEST_F(SkinShopTest, AVideoForCoinsPaysExactly500WhenItClosesAndIsLoggedEvenWithoutAVideo) {
  // Starting from 120 shows that the video adds to the balance: 120 + 500 = 620. From 0,
  // overwriting the amount would look the same.
  Currency::Add(SaveKeys::kCoins, 120);
  OpenShop();
  Click(kShop + "NextButton");
  Click(kShop + "BuyGroup/CoinsButton");
  EXPECT_TRUE(Shown(kShop + "WatchVideoPanel"));
  Click(kShop + "WatchVideoPanel/Box/WatchButton");
  // Logged at the click, before the video has closed or paid.
  EXPECT_EQ(EventCount("ShopWatchVideo"), 1u);
  EXPECT_EQ(Coins(), 120) << "paid when the video closes";
  CloseAdEarly();  // an interstitial pays on its close
  EXPECT_EQ(Coins(), 620);
  EXPECT_EQ(Balance(), "620");
  EXPECT_FALSE(Shown(kShop + "WatchVideoPanel"));
  EXPECT_TRUE(Buying());

  // With no network there is no video to close, so nothing is paid, yet the click is still counted
  // as a second event.
  Device::SetInternetReachability(NetworkReachability::NotReachable);
  Click(kShop + "BuyGroup/CoinsButton");
  Click(kShop + "WatchVideoPanel/Box/WatchButton");
  Step();
  EXPECT_EQ(EventCount("ShopWatchVideo"), 2u);
  EXPECT_EQ(Coins(), 620);
  // The panel is closed by the end of a video, and none ran, so the player leaves it with the No
  // button.
  Click(kShop + "WatchVideoPanel/Box/NoButton");
  EXPECT_FALSE(Shown(kShop + "WatchVideoPanel"));
  EXPECT_TRUE(Buying());
}

TEST_F(SkinShopTest, AVideoForTheShownSkinMakesItOwnedAndPlayedWithoutCoins) {
  // 50 coins are far below the 400 that Tarantula Frost costs, so ownership can come from the
  // video alone.
  Currency::Add(SaveKeys::kCoins, 50);
  OpenShop(2);
  Click(kShop + "NextButton");
  Click(kShop + "BuyGroup/VideoButton");
  CloseAdEarly();
  EXPECT_EQ(Int("Tarantula Frost"), 1);
  EXPECT_EQ(Int(SaveKeys::kSetTexture, -1), 1);
  EXPECT_TRUE(Playing());
  EXPECT_EQ(Coins(), 50);
}

TEST_F(SkinShopTest, TheCameraTurnsAtOnceAndEasesToTheShownSkinsPose) {
  OpenShop();
  Transform* cam = Camera::main()->transform();
  Click(kShop + "NextButton");
  // Poses are in skin order, so index 1 belongs to the second skin, the one just shown.
  Transform* pose = shop->camPos[1].get();
  EXPECT_LT(Quaternion::Angle(cam->rotation(), pose->rotation()), 0.01f);
  const Vector3 before = cam->position();
  Step();
  // Repeats the shop's easing: each frame covers a share of the remaining distance, 2.5 times the
  // frame time and at most 1, so that a long frame cannot overshoot. A frame of 0.02 s gives 0.05,
  // a twentieth of the way. It is worked out after the step because it needs that frame's
  // deltaTime.
  const float k = std::min(1.f, Time::deltaTime * 2.5f);
  EXPECT_LT(Vector3::Distance(cam->position(), Vector3::Lerp(before, pose->position(), k)), 1e-3f);
  // With frames of 0.02 s, 150 frames leave 0.95 to the power of 150, less than a thousandth of
  // the distance.
  RunFor(3.f);
  EXPECT_LT(Vector3::Distance(cam->position(), pose->position()), 0.01f);
}

TEST_F(SkinShopTest, TheShopReadsTheCharacterOnlyWhenItFirstStartsInALoadOfTheMenu) {
  OpenShop(1);
  // Goes back to the title without loading the scene again, so the same shop object remains and
  // its start does not run a second time.
  FindObjectOfType<gameStartPoint>()->gotoMainMenu();
  MainMenu* menu = FindObjectOfType<MainMenu>();
  menu->ChoosePlayer3();
  menu->PlayGame();
  Step();
  EXPECT_EQ(Int(SaveKeys::kPlayer), 2);
  // The stored player is now 2, but the shop still shows character 0, which it read when it
  // started.
  EXPECT_EQ(shop->p, 0);
  EXPECT_EQ(ShownSkins(), std::vector<std::string>{"Spider Shadow"});
  Click(kShop + "TopBar/HomeButton");
  Step();
  EXPECT_EQ(Scene(), "MainMenu");
  EXPECT_TRUE(Shown("MenuCanvas/MainPanel/PlayButton"));
}

TEST_F(SkinShopTest, WithOneSkinOnlyTheStepsAreHiddenAndDoNothing) {
  GameObject* back = GameObject::Create("Back");
  GameObject* forward = GameObject::Create("Forward");
  GameObject* skin = GameObject::Create("Lonely Skin");
  {
    // The fields are filled inside this scope, before the first step, so the shop starts with its
    // lists in place.
    ConstructionScope scope;
    auto* one = GameObject::Create("Shop")->AddComponent<inappurchase>();
    // The order matters: the step back comes first and the step forward second.
    one->otherThings = {back, forward};
    one->playerData = {playerSetting{{skin}, {0}}};
  }
  Step();
  auto* one = FindObjectOfType<inappurchase>();
  EXPECT_FALSE(forward->activeSelf());
  // The single skin is both first and last, so neither call may move the index away from 0, the
  // one valid position in the list.
  one->nexttextures();
  one->bcktextures();
  EXPECT_EQ(one->textureNo, 0);
  EXPECT_TRUE(skin->activeSelf());
  // Ownership is stored under the object's name, so a skin made in the test is granted like the
  // shipped ones.
  EXPECT_EQ(Int("Lonely Skin"), 1);
}
