// The shipped HUDs as a player sees them: at 960 x 540, 1280 x 720 and 1920 x 1080 (and in a
// squarer and a wider window) every button, panel and label that can be on screen together lies
// inside the screen and none covers another, and the three 16:9 sizes show the same picture. And
// each scene shows one set of touch controls.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/content/content.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/save/save_store.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphics.h"
#include "platform/ui/gui.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui.h"
#include "state/save_keys.h"
#include "support/world.h"
#include "world/health_bars.h"

using namespace engine;

namespace {

class HudLayoutTest : public testing_support::WorldTest {
 protected:
  void TearDown() override {
    Input::screenSize = {1280, 720};
    WorldTest::TearDown();
    Save::OpenInMemory();
  }
  static void Open(const std::string& scene, int quest = 0) {
    Save::OpenInMemory();
    Settings::SetInt(SaveKeys::kTutorial, 1);
    Settings::SetInt(SaveKeys::kCurrentQuest, quest);
    std::string error;
    ASSERT_TRUE(Content::Open(std::string(SILKFANG_SOURCE_DIR) + "/content", error)) << error;
    auto build = Content::source()->Prepare(scene, error);
    ASSERT_TRUE(build) << error;
    SceneManager::RegisterBuilder(scene, build);
    ASSERT_TRUE(SceneManager::LoadNow(scene));
    Step(2);
  }
};

struct Piece {
  std::string name;
  Rect rect;  // screen pixels
};

bool Drawn(const GameObject* go) {
  return go->GetComponent<Button>() || go->GetComponent<Graphic>() || go->GetComponent<TouchStick>();
}

// Everything under `root` that is drawn on its own, shown or hidden: a button, a panel or a free
// label. What lies inside one of them is its part and is not counted again.
void Collect(GameObject* go, const std::string& path, std::vector<Piece>& out) {
  auto* rt = go->GetComponent<RectTransform>();
  if (rt && Drawn(go) && !go->GetComponent<Canvas>()) {
    out.push_back({path, rt->screenRect()});
    return;
  }
  for (Transform* child : go->transform()->children())
    Collect(child->gameObject(), path + "/" + child->gameObject()->name, out);
}

std::vector<Piece> HudPieces(const std::vector<std::string>& roots) {
  std::vector<Piece> out;
  for (const std::string& root : roots) {
    GameObject* go = UI::FindByPath(root);
    EXPECT_NE(go, nullptr) << root;
    if (go) Collect(go, root, out);
  }
  // The status panel is drawn in immediate mode, in interface pixels.
  if (GameObject* status = UI::FindByPath("StatusPanel"))
    if (auto* bar = status->GetComponent<HealthBarC>()) {
      const float k = GUI::pixelScale();
      out.push_back({"StatusPanel",
                     {bar->maxHpBarPosition.x * k, bar->maxHpBarPosition.y * k, float(bar->maxHpBarWidth) * k,
                      float(bar->maxHpBarHeigh) * k}});
    }
  return out;
}

bool Overlap(const Rect& a, const Rect& b) {
  // Edges that touch are fine; half a pixel of rounding too.
  const float e = 0.5f;
  return a.x + e < b.x + b.width && b.x + e < a.x + a.width && a.y + e < b.y + b.height && b.y + e < a.y + a.height;
}

std::string Show(const Rect& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.0f, %.0f, %.0f x %.0f)", double(r.x), double(r.y), double(r.width),
                double(r.height));
  return buf;
}

struct SceneCase {
  const char* scene;
  int quest;                       // the saved story quest
  std::vector<std::string> roots;  // what shows during play; full-screen panels stay out
};

const SceneCase kScenes[] = {
    {"GamePlay", 0, {"HUD", "Panels/TutorialInLevel/Box"}},
    {"GamePlay", 2, {"HUD", "Quests/Quest2/LevelTimer/TimerPanel"}},  // a quest against the clock
    {"Boss Mode", 0, {"HUD"}},
    {"WebThrow", 0, {"HUD", "Levels/Level0/Banner"}},
};

// The three sizes of one shape, then a squarer and a wider window, as a player may drag it to.
const Vector2 kScreens[] = {{960, 540}, {1280, 720}, {1920, 1080}, {1024, 768}, {2560, 1080}};

TEST_F(HudLayoutTest, EveryHudFitsTheScreenWithoutOverlapsAtEverySize) {
  for (const SceneCase& c : kScenes) {
    SCOPED_TRACE(std::string(c.scene) + " quest " + std::to_string(c.quest));
    Open(c.scene, c.quest);
    std::vector<Piece> reference;
    for (const Vector2 screen : kScreens) {
      SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
      Input::screenSize = screen;
      Step(1);
      const std::vector<Piece> pieces = HudPieces(c.roots);
      ASSERT_GT(pieces.size(), 3u);
      for (const Piece& p : pieces) {
        const Rect& r = p.rect;
        EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.x + r.width <= screen.x + 0.5f &&
                    r.y + r.height <= screen.y + 0.5f)
            << p.name << " " << Show(r) << " leaves the screen";
      }
      for (size_t i = 0; i < pieces.size(); ++i)
        for (size_t j = i + 1; j < pieces.size(); ++j)
          EXPECT_FALSE(Overlap(pieces[i].rect, pieces[j].rect))
              << pieces[i].name << " " << Show(pieces[i].rect) << " covers " << pieces[j].name << " "
              << Show(pieces[j].rect);
      // The same picture at every size of one shape: each piece where the 960 x 540 layout has
      // it, scaled.
      if (reference.empty()) {
        reference = pieces;
        continue;
      }
      if (std::fabs(screen.x / screen.y - kScreens[0].x / kScreens[0].y) > 1e-3f) continue;
      ASSERT_EQ(pieces.size(), reference.size());
      const float k = screen.x / kScreens[0].x;
      for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_NEAR(pieces[i].rect.x, reference[i].rect.x * k, 1.f) << pieces[i].name;
        EXPECT_NEAR(pieces[i].rect.y, reference[i].rect.y * k, 1.f) << pieces[i].name;
        EXPECT_NEAR(pieces[i].rect.width, reference[i].rect.width * k, 1.f) << pieces[i].name;
      }
    }
  }
}

TEST_F(HudLayoutTest, EachSceneShowsOneSetOfTouchControls) {
  struct Case {
    const char* scene;
    bool own;      // the scene's own stick is on screen
    bool generic;  // the window adds its generic set
  };
  const Case cases[] = {
      {"GamePlay", true, false},  {"Boss Mode", true, false},
      {"WebThrow", false, false},  // flies are caught with taps: no stick at all
      {"Sandbox", false, true},    // a player to walk and no controls of its own
      {"MainMenu", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    Open(c.scene);
    EXPECT_EQ(TouchStick::AnyActive(), c.own);
    EXPECT_EQ(GenericTouchControlsWanted(), c.generic);
  }
  // The story hides its own controls while an offer is open: the window does not fill in.
  Open("GamePlay");
  UI::FindByPath("HUD/Controls")->SetActive(false);
  EXPECT_FALSE(TouchStick::AnyActive());
  EXPECT_FALSE(GenericTouchControlsWanted());
}

}  // namespace

namespace {

bool Encloses(const GameObject* outer, const GameObject* inner) {
  for (const Transform* t = inner->transform()->parent(); t; t = t->parent())
    if (t->gameObject() == outer) return true;
  return false;
}

void ButtonsUnder(GameObject* go, std::vector<Button*>& out) {
  if (auto* b = go->GetComponent<Button>()) out.push_back(b);
  for (Transform* child : go->transform()->children()) ButtonsUnder(child->gameObject(), out);
}

}  // namespace

// Each screen of the menus (a panel under a canvas; one shows at a time) keeps its buttons on the
// screen and apart, shown or hidden; a button inside another's card is part of it.
TEST_F(HudLayoutTest, MenuButtonsStayOnScreenAndApart) {
  for (const char* scene : {"MainMenu", "CharacterShop"}) {
    SCOPED_TRACE(scene);
    Open(scene);
    for (const Vector2 screen : kScreens) {
      SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
      Input::screenSize = screen;
      int checked = 0;
      for (Canvas* canvas : FindObjectsOfType<Canvas>()) {
        if (!canvas->isRootCanvas() || canvas->renderMode == RenderMode::WorldSpace) continue;
        for (Transform* panel : canvas->transform()->children()) {
          std::vector<Button*> buttons;
          ButtonsUnder(panel->gameObject(), buttons);
          for (size_t i = 0; i < buttons.size(); ++i) {
            ++checked;
            const Rect a = buttons[i]->GetComponent<RectTransform>()->screenRect();
            const std::string name = buttons[i]->transform()->Path();
            EXPECT_TRUE(a.x >= -0.5f && a.y >= -0.5f && a.x + a.width <= screen.x + 0.5f &&
                        a.y + a.height <= screen.y + 0.5f)
                << name << " " << Show(a) << " leaves the screen";
            for (size_t j = i + 1; j < buttons.size(); ++j) {
              if (Encloses(buttons[i]->gameObject(), buttons[j]->gameObject()) ||
                  Encloses(buttons[j]->gameObject(), buttons[i]->gameObject()))
                continue;
              const Rect b = buttons[j]->GetComponent<RectTransform>()->screenRect();
              EXPECT_FALSE(Overlap(a, b))
                  << name << " " << Show(a) << " covers " << buttons[j]->transform()->Path() << " " << Show(b);
            }
          }
        }
      }
      EXPECT_GT(checked, 5);
    }
  }
}
