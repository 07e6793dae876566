#include "story/in_game_shop.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "services/ads_manager.h"
#include "services/analytics_manager.h"
#include "state/save_keys.h"
#include "story/quest_manager.h"

using namespace engine;

void InGameShop::OnEnable() { ShowBalance(); }

void InGameShop::ShowBalance() {
  if (Text* t = scoretxt.get()) t->text = std::to_string(Currency::Balance(SaveKeys::kCoins));
}

void InGameShop::watchVideo() {
  Ref<InGameShop> self(this);
  AdsManager::Ins()->ShowInterstitialAd([self] {
    if (InGameShop* s = self.get()) s->ifVideoWatched();
  });
  if (auto* a = FindObjectOfType<AnalyticsManager>()) a->LogEvent("ShopWatchVideo");
}

void InGameShop::ifVideoWatched() {
  int balance = Currency::Add(SaveKeys::kCoins, videoCoins, "shop video");
  if (QuestManager* q = QuestManager::ins.get()) q->TotalScore = balance;
  ShowBalance();
}

void InGameShop::BackToGame() {
  gameObject()->SetActive(false);
  QuestManager* q = QuestManager::ins.get();
  if (!q) return;
  if (q->MainCanvas) q->MainCanvas->SetActive(true);
  if (q->mapPnl) q->mapPnl->SetActive(true);
  if (GameObject* c = q->ChosenCharacter(); c && c->activeSelf()) q->TagPlayer(true);
}

ENGINE_DESCRIBE(InGameShop, engine::Behaviour) {
  using C = InGameShop;
  d.Field("scoretxt", &C::scoretxt);
  d.Field("videoCoins", &C::videoCoins);
  d.Op("watchVideo", &C::watchVideo);
  d.Op("ifVideoWatched", &C::ifVideoWatched);
  d.Op("BackToGame", &C::BackToGame);
}
