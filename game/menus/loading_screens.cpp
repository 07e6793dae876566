/*
 * Runs the waiting screens on coroutines or timers begun in Start, then hands over to
 * SceneManager. Venmor::loading divides its work: StartLoading begins the load and holds back the
 * switch, while Update fills the bar and lifts the hold, with the async field linking the two. The
 * scene to open comes from the save, under kMode for Venmor::loading and kWebMode for loading.
 */
#include "menus/loading_screens.h"

#include <nlohmann/json.hpp>

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "services/ads_manager.h"
#include "state/save_keys.h"

using namespace engine;

namespace engine {

// Writes a snapshot for reading only: Read takes nothing but null, so this object cannot be loaded
// back. The "failed" entry appears only when the load has failed.
void Codec<std::shared_ptr<AsyncOperation>>::Write(const std::shared_ptr<AsyncOperation>& v, Json& out, RefWriter&) {
  if (!v) {
    out = nullptr;
    return;
  }
  Json& j = out;
  j = Json::object();
  j["scene"] = v->sceneName();
  j["progress"] = v->progress();
  j["allowSceneActivation"] = v->allowSceneActivation;
  j["isDone"] = v->isDone();
  if (v->failed()) j["failed"] = true;
}

bool Codec<std::shared_ptr<AsyncOperation>>::Read(std::shared_ptr<AsyncOperation>& v, const Json& j, FieldReader& r) {
  if (!j.is_null()) {
    // A running load cannot be rebuilt from data. On this path v keeps its old value.
    r.Error("a scene load is started while the game runs; leave this field out or null");
    return false;
  }
  v.reset();
  return true;
}

}  // namespace engine

ENGINE_DESCRIBE(loadingbeforeMenu, Behaviour) {
  d.Field("tipsPnl", &loadingbeforeMenu::tipsPnl);
  d.Field("Tips", &loadingbeforeMenu::Tips);
  d.Op("showTips", &loadingbeforeMenu::showTips);
}

ENGINE_DESCRIBE(Venmor::loading, Behaviour) {
  d.Field("async", &Venmor::loading::async);
  d.Field("imgLoadingFill", &Venmor::loading::imgLoadingFill);
  d.Field("fillSpeed", &Venmor::loading::fillSpeed);
  d.Field("txtTip", &Venmor::loading::txtTip);
  d.Field("tips", &Venmor::loading::tips);
  d.Op("StartLoading", &Venmor::loading::StartLoading);
}

ENGINE_DESCRIBE(loading, Behaviour) {
  d.Field("tipsPnl", &loading::tipsPnl);
  d.Field("Tips", &loading::Tips);
  d.Op("showTips", &loading::showTips);
  d.Op("StartLoading", &loading::StartLoading);
}

ENGINE_DESCRIBE(loadingPanel, Behaviour) {}

void ShowRandomTip(GameObject* panel, const std::vector<std::string>& tips) {
  if (tips.empty() || !panel) return;
  auto* image = panel->GetComponent<Image>();
  if (!image) return;
  // Relies on Range leaving out its upper bound: three tips need an index from 0 to 2. The same
  // picture may come up twice in a row.
  image->sprite = tips[size_t(Random::Range(0, int(tips.size())))];
}

// --- the start-up screen -------------------------------------------------------------------------

void loadingbeforeMenu::showTips() { ShowRandomTip(tipsPnl.get(), Tips); }

void loadingbeforeMenu::Start() {
  Time::timeScale = 1.f;
  StartCoroutine(WaitThenMenu());
}

Routine loadingbeforeMenu::WaitThenMenu() {
  co_await WaitForSeconds(10.f);
  SceneManager::LoadScene(1);
}

// --- the loading screen --------------------------------------------------------------------------

void Venmor::loading::Start() {
  Time::timeScale = 1.f;
  AdsManager::Ins()->DestroyBannerAd();
  // The fill is also the timer that Update reads, so it has to begin at 0.
  if (imgLoadingFill) imgLoadingFill->fillAmount = 0.f;
  else
    Debug::LogError(name() +
                    ": Venmor.loading has no imgLoadingFill, so its bar never fills and the mode's scene "
                    "never opens; set it to the bar's Image in the scene.");
  StartCoroutine(StartLoading());
}

Routine Venmor::loading::StartLoading() {
  co_await WaitForEndOfFrame();
  const std::string mode = Settings::GetString(SaveKeys::kMode);
  // Kept for "Story", "Free" and an empty mode, which all open this scene.
  std::string scene = "GamePlay";
  if (mode == "Boss") {
    Debug::Log("Boss Mode is activating");
    scene = "Boss Mode";
  } else if (mode == "Web") {
    Debug::Log("Web Mode is activating");
    scene = "WebThrow";
  } else {
    Debug::Log("gameplay Mode is activating");
  }
  async = SceneManager::LoadSceneAsync(scene);
  // Set before the coroutine gives up control, so that a quick load cannot switch scenes under a
  // half-filled bar.
  async->allowSceneActivation = false;
}

void Venmor::loading::Update() {
  Image* bar = imgLoadingFill.get();
  if (!bar) return;
  // The bar follows time, not the load's progress: at a fillSpeed of 0.1, a frame of 0.02 seconds
  // adds 0.002.
  if (bar->fillAmount < 0.99f) {
    bar->fillAmount += Time::deltaTime * fillSpeed;
  } else {
    bar->fillAmount = 1.f;
    // Repeated every frame once the bar is full, so a load that begins late is still let through.
    if (async) async->allowSceneActivation = true;
  }
}

// --- the simple loading screen -------------------------------------------------------------------

void loading::showTips() { ShowRandomTip(tipsPnl.get(), Tips); }

void loading::Start() { StartCoroutine(StartLoading()); }

Routine loading::StartLoading() {
  co_await WaitForSeconds(1.f);
  AdsManager::Ins()->DestroyBannerAd();
  // A missing setting reads as 0 and opens GamePlay.
  const int web = Settings::GetInt(SaveKeys::kWebMode, 0);
  if (web == 1) SceneManager::LoadScene("WebThrow");
  else if (web == 0) SceneManager::LoadScene("GamePlay");
}

// --- the self-removing panel ---------------------------------------------------------------------

void loadingPanel::Start() {
  Time::timeScale = 1.f;
  Object::Destroy(gameObject(), 7.f);
}
