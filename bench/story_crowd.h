#pragma once
// The story scene past its tutorial, with a crowd around an immortal spider: `insects` wandering
// and `enemies` closing in. Shared by the story-frame benchmarks.

#include <cmath>
#include <string>

#include "platform/content/content.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/save/save_store.h"
#include "state/save_keys.h"
#include "world/status_c.h"

namespace bench_support {

using namespace engine;

inline bool BuildStoryCrowd(int insects, int enemies) {
  Engine::Reset();
  Save::OpenInMemory();
  Settings::SetInt(SaveKeys::kTutorial, 1);
  Random::InitState(7);
  std::string error;
  if (!Content::Open(std::string(SILKFANG_SOURCE_DIR) + "/content", error)) return false;
  auto build = Content::source()->Prepare("GamePlay", error);
  if (!build) return false;
  SceneManager::RegisterBuilder("GamePlay", build);
  if (!SceneManager::LoadNow("GamePlay")) return false;
  Engine::Frame(1.f / 60.f);
  GameObject* spider = GameObject::FindWithTag("Player");
  if (!spider) return false;
  spider->GetComponent<StatusC>()->immortal = true;  // the crowd bites for as long as the run lasts
  GameObject* insect = Templates::Load("Insect");
  GameObject* enemy = Templates::Load("Enemy");
  if (!insect || !enemy) return false;
  for (int i = 0; i < insects; ++i) {
    float a = float(i) * 2.399f, r = 8.f + float(i % 40) * 2.5f;
    Instantiate(insect, {r * std::cos(a), 1.6f, r * std::sin(a)}, Quaternion::identity());
  }
  for (int i = 0; i < enemies; ++i) {
    float a = float(i) * 0.7f, r = 6.f + float(i % 5) * 1.5f;
    Instantiate(enemy, {r * std::cos(a), 1.6f, r * std::sin(a)}, Quaternion::identity());
  }
  // Let the crowd settle and close in, so the measured frames are the busy ones.
  for (int i = 0; i < 120; ++i) Engine::Frame(1.f / 60.f);
  return true;
}

}  // namespace bench_support
