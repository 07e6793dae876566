#pragma once
// A fresh in-memory save and the shipped scenes, for the ways into and out of the modes.

#include <gtest/gtest.h>

#include <string>

#include "platform/ads/ad_config.h"
#include "platform/ads/ad_network.h"
#include "platform/analytics/analytics.h"
#include "platform/content/content.h"
#include "platform/core/engine.h"
#include "platform/core/event_list.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui.h"
#include "support/world.h"

namespace testing_support {

// The shipped scenes from the content folder with the shipped ad settings, played from the start
// scene through the menu as a player goes: buttons are found by what they call, not by where they
// sit.
class PathTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::Save::OpenInMemory();
    const std::string content = std::string(SILKFANG_SOURCE_DIR) + "/content";
    std::string error;
    ASSERT_TRUE(engine::Content::Open(content, error)) << error;
    for (const std::string& name : engine::SceneManager::sceneList()) {
      auto build = engine::Content::source()->Prepare(name, error);
      ASSERT_TRUE(build) << error;
      engine::SceneManager::RegisterBuilder(name, build);
    }
    engine::AdNetworkConfig ads;
    ASSERT_TRUE(engine::LoadAdNetworkConfig(content + "/ads.json", {}, ads, error)) << error;
    engine::AdNetwork::Configure(ads);
  }
  void TearDown() override {
    WorldTest::TearDown();
    engine::Save::OpenInMemory();
  }

  static std::string Scene() { return engine::SceneManager::GetActiveScene().name(); }
  // Presses the active button whose click calls `op` of `type`, as a tap on it would.
  static void Press(const std::string& type, const std::string& op) {
    for (engine::Button* b : engine::FindObjectsOfType<engine::Button>()) {
      for (const engine::PersistentCall& c : b->onClick.calls) {
        if (c.type != type || c.op != op) continue;
        std::string why;
        ASSERT_TRUE(engine::UI::Click(b->transform()->Path(), &why)) << b->transform()->Path() << ": " << why;
        Step();
        return;
      }
    }
    FAIL() << "no button on screen calls " << type << "." << op << " in " << Scene();
  }
  // The panel button that passes `word`, on the panel at `panel`.
  static void PressWord(const std::string& panel, const std::string& word) {
    for (engine::Button* b : engine::UI::FindByPath(panel)->GetComponentsInChildren<engine::Button>()) {
      for (const engine::PersistentCall& c : b->onClick.calls) {
        if (c.op != "Ui_PanelButtons" || c.arg.AsString() != word) continue;
        std::string why;
        ASSERT_TRUE(engine::UI::Click(b->transform()->Path(), &why)) << why;
        Step();
        return;
      }
    }
    FAIL() << "no button of " << panel << " passes \"" << word << "\"";
  }
  static bool Shown(const std::string& path) {
    engine::GameObject* go = engine::UI::FindByPath(path);
    return go && go->activeInHierarchy();
  }
  static int Count(const std::string& event) {
    int n = 0;
    for (const auto& e : engine::Analytics::Events()) n += e.name == event;
    return n;
  }
};

}  // namespace testing_support
