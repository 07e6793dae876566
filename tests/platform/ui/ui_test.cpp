// The retained-mode interface: layout, taps and clicks by path, fill images.

#include "platform/ui/ui.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/camera/camera.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/event_list.h"
#include "platform/input/input.h"
#include "support/world.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphics.h"
#include "platform/ui/touch_controls.h"

using namespace engine;
using testing_support::WorldTest;

// Counts the presses it receives from a scene listener.
class TestPauseMenu : public Behaviour {
  ENGINE_COMPONENT(TestPauseMenu)
 public:
  std::vector<std::string>* log = nullptr;
  int pauses = 0;
  void Pause() {
    ++pauses;
    if (log) log->push_back("scene");
  }
};
ENGINE_DESCRIBE(TestPauseMenu, Behaviour) { d.Op("Pause", &TestPauseMenu::Pause); }

namespace {

RectTransform* AddRect(GameObject* go, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 pos, Vector2 size) {
  auto* rt = go->AddComponent<RectTransform>();
  rt->anchorMin = anchorMin;
  rt->anchorMax = anchorMax;
  rt->pivot = pivot;
  rt->anchoredPosition = pos;
  rt->sizeDelta = size;
  return rt;
}

// HUD (a 1280 x 720 canvas on a 1280 x 720 screen) with a 100 x 50 pause button in the
// top-right corner, 20 px in from the edges.
struct Hud {
  GameObject* hud = nullptr;
  Canvas* canvas = nullptr;
  Button* pause = nullptr;
  TestPauseMenu* menu = nullptr;
};

Hud MakeHud() {
  Input::screenSize = {1280, 720};
  Hud h;
  h.hud = GameObject::Create("HUD");
  h.canvas = h.hud->AddComponent<Canvas>();
  h.hud->AddComponent<RectTransform>();
  GameObject* btn = GameObject::Create("PauseButton", h.hud->transform());
  AddRect(btn, {1, 0}, {1, 0}, {1, 0}, {-20, 20}, {100, 50});
  btn->AddComponent<Image>()->sprite = "ui/pause";
  h.pause = btn->AddComponent<Button>();
  h.menu = GameObject::Create("GameManager")->AddComponent<TestPauseMenu>();
  PersistentCall call;
  call.target = h.menu->gameObject();
  call.type = "TestPauseMenu";
  call.op = "Pause";
  h.pause->onClick.calls.push_back(call);
  return h;
}

}  // namespace

class UITest : public WorldTest {
 protected:
  void TearDown() override {
    Input::screenSize = {1280, 720};
    WorldTest::TearDown();
  }
};

TEST_F(UITest, HelloInterface) {
  Hud h = MakeHud();
  // The button sits where its anchors put it, and its picture is the Image beside it.
  EXPECT_EQ(h.pause->GetComponent<RectTransform>()->rect(), (Rect{1160, 20, 100, 50}));
  EXPECT_EQ(h.pause->image.get(), h.pause->GetComponent<Image>());

  // Clicking by path runs what the scene wired to it.
  EXPECT_TRUE(UI::Click("HUD/PauseButton"));
  EXPECT_EQ(h.menu->pauses, 1);

  // So does a tap on it; a tap beside it does nothing.
  EXPECT_TRUE(UI::Press({1200, 40}));
  EXPECT_EQ(h.menu->pauses, 2);
  EXPECT_FALSE(UI::Press({600, 400}));
  EXPECT_EQ(h.menu->pauses, 2);
}

TEST_F(UITest, AClickRunsSceneListenersFirstThenCodeListeners) {
  Hud h = MakeHud();
  std::vector<std::string> order;
  h.menu->log = &order;
  h.pause->onClick.AddListener([&] { order.push_back("code"); });
  ASSERT_TRUE(UI::Click("HUD/PauseButton"));
  EXPECT_EQ(order, (std::vector<std::string>{"scene", "code"}));
}

TEST_F(UITest, AClickOnAButtonThatCannotBePressedDoesNothingAndSaysWhy) {
  struct Case {
    const char* name;
    void (*setUp)(Hud&);
    const char* path;
    const char* why;
  };
  const Case cases[] = {
      {"not interactable", [](Hud& h) { h.pause->interactable = false; }, "HUD/PauseButton", "not interactable"},
      {"inactive", [](Hud& h) { h.pause->gameObject()->SetActive(false); }, "HUD/PauseButton", "is inactive;"},
      {"inactive parent", [](Hud& h) { h.hud->SetActive(false); }, "HUD/PauseButton", "because \"HUD\" is inactive"},
      {"disabled button", [](Hud& h) { h.pause->SetEnabled(false); }, "HUD/PauseButton", "is disabled"},
      {"disabled canvas", [](Hud& h) { h.canvas->SetEnabled(false); }, "HUD/PauseButton", "the Canvas on \"HUD\""},
      {"no button there", [](Hud&) {}, "HUD", "has no Button"},
      {"no such object", [](Hud&) {}, "HUD/PlayButton", "no object at \"HUD/PlayButton\""},
      {"empty path", [](Hud&) {}, "", "no object at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Reset();
    Debug::ClearLines();
    Hud h = MakeHud();
    c.setUp(h);
    std::string why;
    EXPECT_FALSE(UI::Click(c.path, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(h.menu->pauses, 0);
    EXPECT_TRUE(Debug::Contains("did nothing")) << "the reason is logged too";
    if (std::string(c.path) == "HUD/PauseButton") {
      EXPECT_FALSE(UI::Press({1200, 40})) << "a tap does not reach it either";
      EXPECT_EQ(h.menu->pauses, 0);
    }
  }
}

TEST_F(UITest, RectanglesFollowAnchorsPivotsAndTheParent) {
  struct Case {
    Vector2 anchorMin, anchorMax, pivot, pos, size;
    Rect expected;  // in the 400 x 200 panel at (100, 50)
  };
  const Case cases[] = {
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 20}, {280, 140, 40, 20}},  // centred
      {{0, 0}, {0, 0}, {0, 0}, {10, 5}, {40, 20}, {110, 55, 40, 20}},                    // top-left, moved down
      {{0, 1}, {0, 1}, {0, 1}, {0, 0}, {40, 20}, {100, 230, 40, 20}},                    // bottom-left corner
      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 50, 400, 200}},               // stretched
      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}, {110, 55, 380, 190}},           // inset by 10 / 5
      {{0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 20}, {0, 30}, {100, 155, 400, 30}},       // a stretched row
  };
  MakeHud();
  GameObject* panel = GameObject::Create("Panel", GameObject::Find("HUD")->transform());
  AddRect(panel, {0, 0}, {0, 0}, {0, 0}, {100, 50}, {400, 200});
  GameObject* item = GameObject::Create("Item", panel->transform());
  auto* rt = item->AddComponent<RectTransform>();
  for (const Case& c : cases) {
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    rt->anchoredPosition = c.pos;
    rt->sizeDelta = c.size;
    EXPECT_EQ(rt->rect(), c.expected) << c.expected.x << "," << c.expected.y;
  }
}

TEST_F(UITest, ACanvasScalesWithTheScreen) {
  Hud h = MakeHud();
  RectTransform* rt = h.pause->GetComponent<RectTransform>();
  Input::screenSize = {2560, 1440};  // twice the reference
  EXPECT_FLOAT_EQ(h.canvas->scaleFactor(), 2.f);
  EXPECT_EQ(h.canvas->rect(), (Rect{0, 0, 1280, 720})) << "the canvas keeps its reference size";
  EXPECT_EQ(rt->rect(), (Rect{1160, 20, 100, 50}));
  EXPECT_EQ(rt->screenRect(), (Rect{2320, 40, 200, 100}));
  EXPECT_TRUE(UI::Press({2400, 80}));

  Input::screenSize = {1280, 1440};  // width 1x, height 2x
  EXPECT_FLOAT_EQ(h.canvas->scaleFactor(), 1.f) << "no scaler expands like a default one: all of 1280 x 720 shows";
  EXPECT_EQ(h.canvas->rect(), (Rect{0, 0, 1280, 1440}));
  auto* scaler = h.hud->AddComponent<CanvasScaler>();
  scaler->screenMatchMode = ScreenMatchMode::Shrink;
  EXPECT_FLOAT_EQ(h.canvas->scaleFactor(), 2.f);
  scaler->screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  EXPECT_NEAR(h.canvas->scaleFactor(), std::sqrt(2.f), 1e-5f) << "the even blend keeps the area";
  scaler->matchWidthOrHeight = 0.f;
  EXPECT_FLOAT_EQ(h.canvas->scaleFactor(), 1.f);
  scaler->referenceResolution = {0, 720};  // nonsense keeps one pixel a pixel
  EXPECT_FLOAT_EQ(h.canvas->scaleFactor(), 1.f);
  scaler->uiScaleMode = CanvasScaleMode::ConstantPixelSize;
  scaler->scaleFactor = 1.5f;
  EXPECT_FLOAT_EQ(h.canvas->scaleFactor(), 1.5f);
}

TEST_F(UITest, TheTopmostElementTakesTheTap) {
  Hud h = MakeHud();
  // A second button under the pause button, and later a panel over both.
  GameObject* under = GameObject::Create("Under", h.hud->transform());
  under->transform()->SetSiblingIndex(0);
  AddRect(under, {1, 0}, {1, 0}, {1, 0}, {0, 0}, {300, 200});
  under->AddComponent<Image>();
  auto* underButton = under->AddComponent<Button>();
  EXPECT_EQ(UI::HitTest({1200, 40}), h.pause) << "later siblings draw over earlier ones";
  EXPECT_EQ(UI::HitTest({1000, 150}), underButton);

  // A label inside the button passes the tap to the button.
  GameObject* label = GameObject::Create("Label", h.pause->transform());
  AddRect(label, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  label->AddComponent<Text>()->text = "II";
  EXPECT_EQ(UI::HitTest({1200, 40}), h.pause);

  // A non-interactable button swallows the tap rather than passing it down.
  h.pause->interactable = false;
  EXPECT_EQ(UI::HitTest({1200, 40}), nullptr);
  h.pause->interactable = true;

  // A full-screen panel on a higher canvas blocks everything; one that takes no taps does not.
  GameObject* overlay = GameObject::Create("PausePanel");
  overlay->AddComponent<Canvas>()->sortingOrder = 5;
  overlay->AddComponent<RectTransform>();
  GameObject* shade = GameObject::Create("Shade", overlay->transform());
  AddRect(shade, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto* shadeImage = shade->AddComponent<Image>();
  EXPECT_EQ(UI::HitTest({1200, 40}), nullptr);
  shadeImage->raycastTarget = false;
  EXPECT_EQ(UI::HitTest({1200, 40}), h.pause);
  overlay->SetActive(false);
  shadeImage->raycastTarget = true;
  EXPECT_EQ(UI::HitTest({1200, 40}), h.pause);

  const auto list = UI::DrawList();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back().graphic, label->GetComponent<Text>()) << "drawn last, on top";
}

TEST_F(UITest, FillAmountStaysWithinZeroAndOne) {
  auto* img = GameObject::Create("Bar")->AddComponent<Image>();
  EXPECT_FLOAT_EQ(img->fillAmount, 1.f);
  struct Case {
    float set;
    float expected;
  };
  const Case cases[] = {{0.25f, 0.25f}, {1.5f, 1.f}, {-0.2f, 0.f}, {NAN, 0.f}, {INFINITY, 1.f}};
  for (const Case& c : cases) {
    img->fillAmount = c.set;
    EXPECT_FLOAT_EQ(img->fillAmount, c.expected) << c.set;
  }
  img->fillAmount = 0.95f;
  img->fillAmount += 0.15f;  // a recharge step past full
  EXPECT_FLOAT_EQ(img->fillAmount, 1.f);
  img->fillAmount -= 2.f;
  EXPECT_FLOAT_EQ(img->fillAmount, 0.f);

  // A scene value out of range is clamped too.
  struct Reader : FieldReader {
    void ReadRef(RefBase&, const Json&, const TypeOps&) override {}
    void Error(const std::string&) override { ++errors; }
    int errors = 0;
  } r;
  const FieldInfo* f = Image::StaticInfo().FindField("fillAmount");
  ASSERT_NE(f, nullptr);
  f->type->read(f->Ptr(static_cast<Component*>(img)), Json(3.0), r);
  EXPECT_FLOAT_EQ(img->fillAmount, 1.f);
  f->type->read(f->Ptr(static_cast<Component*>(img)), Json("full"), r);
  EXPECT_EQ(r.errors, 1);
  EXPECT_FLOAT_EQ(img->fillAmount, 1.f) << "a bad value leaves the field as it was";
}

TEST_F(UITest, WorldCanvasesFaceTheCameraAtTheirPointAndFartherOnesDrawFirst) {
  Input::screenSize = {1280, 720};
  GameObject* eye = GameObject::Create("Main Camera");
  eye->SetTag("MainCamera");
  Camera* cam = eye->AddComponent<Camera>();
  // A 100 x 20 canvas of 0.01 units a pixel: a bar one unit wide, with its left half filled.
  auto bar = [](const char* name, Vector3 at) {
    GameObject* g = GameObject::Create(name);
    g->transform()->SetPosition(at);
    g->transform()->SetLocalScale({0.01f, 0.01f, 0.01f});
    g->AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
    AddRect(g, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 20});
    GameObject* fill = GameObject::Create(std::string(name) + "Fill", g->transform());
    AddRect(fill, {0, 0}, {0.5f, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    fill->AddComponent<Image>();
    return g;
  };
  bar("Near", {0, 0, 10});
  bar("Far", {0, 0, 20});
  bar("Behind", {0, 0, -10});
  bar("Aside", {500, 0, 10});
  bar("AtTheLens", {0, 0, 0.31f});  // just past the near plane: far bigger than the screen
  EXPECT_TRUE(UI::DrawList().empty()) << "world canvases are not part of the screen's interface";

  const std::vector<UIElement> list = UI::WorldDrawList(*cam);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].graphic->gameObject()->name, "FarFill");
  const UIElement& near = list[1];
  const float perUnit = 360.f / std::tan(30.f * kPi / 180.f) / 10.f;  // pixels per unit at depth 10
  EXPECT_NEAR(near.pixelScale, perUnit * 0.01f, 1e-3f);
  EXPECT_NEAR(near.screenRect.x, 640.f - perUnit / 2, 0.05f);
  EXPECT_NEAR(near.screenRect.width, perUnit / 2, 0.05f);
  EXPECT_NEAR(near.screenRect.y + near.screenRect.height / 2, 360.f, 0.05f);
  EXPECT_NEAR(list[0].screenRect.width, perUnit / 4, 0.05f) << "twice as far, half as big";
}

TEST_F(UITest, TouchControlsHoldWhileAPressThatBeganOnThemLasts) {
  Hud h = MakeHud();
  GameObject* stickObj = GameObject::Create("Stick", h.hud->transform());
  AddRect(stickObj, {0, 1}, {0, 1}, {0.5f, 0.5f}, {160, -160}, {200, 200});  // centre (160, 560)
  auto* stick = stickObj->AddComponent<TouchStick>();
  GameObject* eatObj = GameObject::Create("Eat", h.hud->transform());
  AddRect(eatObj, {1, 1}, {1, 1}, {0.5f, 0.5f}, {-100, -100}, {100, 100});  // centre (1180, 620)
  auto* eat = eatObj->AddComponent<TouchKey>();
  eat->key = "E";
  eat->button = "Munch";
  auto press = [](Vector2 at, bool down) {
    Input::SetPointer(at);
    Input::SetMouseButton(0, down);
  };
  Step(1);
  EXPECT_TRUE(TouchStick::AnyActive());

  // Thumb half a radius right and a full radius up (and beyond): the knob stays on the rim.
  press({210, 560}, true);
  Step(2);
  EXPECT_NEAR(TouchInput::GetAxis("Horizontal"), 0.5f, 1e-4f);
  EXPECT_NEAR(TouchInput::GetAxis("Vertical"), 0.f, 1e-4f);
  press({160, 300}, true);  // dragged far out of the stick: still its press
  Step(2);
  EXPECT_NEAR(TouchInput::GetAxis("Vertical"), 1.f, 1e-4f);
  EXPECT_FALSE(Input::GetKey(KeyCode::E)) << "sliding onto nothing else presses nothing";
  press({160, 300}, false);
  Step(2);
  EXPECT_FALSE(stick->held());
  EXPECT_EQ(TouchInput::GetAxis("Vertical"), 0.f);

  // A press that begins outside a key never takes it; one that begins on it holds it until
  // release or until the key is hidden.
  press({1000, 620}, true);
  Step(1);
  press({1180, 620}, true);
  Step(2);
  EXPECT_FALSE(Input::GetKey(KeyCode::E));
  press({1180, 620}, false);
  Step(1);
  press({1180, 620}, true);
  Step(2);
  EXPECT_TRUE(Input::GetKey(KeyCode::E));
  EXPECT_TRUE(TouchInput::GetButton("Munch"));
  eatObj->SetActive(false);
  Step(2);
  EXPECT_FALSE(Input::GetKey(KeyCode::E));
  EXPECT_FALSE(TouchInput::GetButton("Munch"));
  press({1180, 620}, false);
}

TEST_F(UITest, ScaleAndRotationTurnWhatIsDrawnAndWhereTapsLand) {
  Hud h = MakeHud();
  // A 200 x 40 panel centred at (640, 360) with a 100 x 40 button on its right half.
  GameObject* panel = GameObject::Create("Panel", h.hud->transform());
  RectTransform* prt = AddRect(panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 40});
  GameObject* btn = GameObject::Create("Go", panel->transform());
  RectTransform* brt = AddRect(btn, {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {0, 0}, {100, 40});
  btn->AddComponent<Image>();
  auto* go = btn->AddComponent<Button>();
  ASSERT_EQ(brt->rect(), (Rect{640, 340, 100, 40}));
  ASSERT_EQ(UI::HitTest({720, 360}), go);

  // Twice the size around the panel's centre: the layout stays, the drawing and the taps follow.
  panel->transform()->SetLocalScale({2, 2, 1});
  EXPECT_EQ(brt->rect(), (Rect{640, 340, 100, 40})) << "scale does not move the layout";
  EXPECT_EQ(brt->screenRect(), (Rect{640, 320, 200, 80}));
  EXPECT_EQ(UI::HitTest({820, 390}), go);
  EXPECT_EQ(UI::HitTest({630, 360}), nullptr) << "the left half is the panel's, which is no button";

  panel->transform()->SetLocalScale({0, 1, 1});  // squashed to a line: it takes no tap at all
  EXPECT_EQ(UI::HitTest({640, 360}), nullptr);
  EXPECT_EQ(UI::HitTest({100, 100}), nullptr);

  // A quarter turn counter-clockwise around the panel's centre stands the button on top of it.
  panel->transform()->SetLocalScale({1, 1, 1});
  panel->transform()->SetLocalEulerAngles({0, 0, 90});
  EXPECT_EQ(prt->rect(), (Rect{540, 340, 200, 40}));
  const Rect turned = brt->screenRect();
  EXPECT_NEAR(turned.x, 620, 1e-3f);
  EXPECT_NEAR(turned.y, 260, 1e-3f);
  EXPECT_NEAR(turned.width, 40, 1e-3f);
  EXPECT_NEAR(turned.height, 100, 1e-3f);
  EXPECT_EQ(UI::HitTest({640, 280}), go);
  EXPECT_EQ(UI::HitTest({720, 360}), nullptr) << "where the button was before the turn";
  EXPECT_TRUE(UI::Press({630, 300}));
  const std::vector<UIElement> list = UI::DrawList();
  ASSERT_EQ(list.size(), 2u);  // the pause button, then this one
  EXPECT_EQ(list[1].layoutRect, (Rect{640, 340, 100, 40})) << "drawn upright, then mapped";
  const Vector2 tip = list[1].matrix.Apply({740, 360});
  EXPECT_NEAR(tip.x, 640, 1e-3f);
  EXPECT_NEAR(tip.y, 260, 1e-3f);
}

TEST_F(UITest, ABarOverAHeadNeverCoversAButton) {
  Hud h = MakeHud();
  GameObject* eye = GameObject::Create("Main Camera");
  Camera* cam = eye->AddComponent<Camera>();
  GameObject* bar = GameObject::Create("Bar");
  bar->transform()->SetPosition({0, 0, 10});  // in the middle of the screen
  bar->transform()->SetLocalScale({0.01f, 0.01f, 0.01f});
  bar->AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
  AddRect(bar, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 20});
  bar->AddComponent<Image>();
  ASSERT_EQ(UI::WorldDrawList(*cam).size(), 1u);

  RectTransform* pause = h.pause->GetComponent<RectTransform>();
  pause->anchorMin = pause->anchorMax = pause->pivot = {0.5f, 0.5f};
  pause->anchoredPosition = {0, 20};  // its top edge a little above the bar's bottom
  EXPECT_EQ(UI::WorldDrawList(*cam).size(), 0u);
  h.pause->interactable = false;
  EXPECT_EQ(UI::WorldDrawList(*cam).size(), 0u) << "a greyed button is still a button on screen";
  h.pause->gameObject()->SetActive(false);
  EXPECT_EQ(UI::WorldDrawList(*cam).size(), 1u) << "a hidden button hides nothing";
}

TEST_F(UITest, AFreeSpotCoversNoneOfTheInterface) {
  Hud h = MakeHud();  // the pause button takes the top-right corner
  const Vector2 box{300, 100};
  EXPECT_EQ(UI::FreeSpot(box, 10), (Vector2{10, 10}));
  GameObject* panel = GameObject::Create("Status", h.hud->transform());
  AddRect(panel, {0, 0}, {0, 0}, {0, 0}, {20, 20}, {310, 115});
  panel->AddComponent<Image>();
  EXPECT_EQ(UI::FreeSpot(box, 10), (Vector2{10, 610})) << "top-left and top-right are taken";
  const Vector2 kept{490, 300};
  EXPECT_EQ(UI::FreeSpot(box, 10, {}, &kept), kept) << "a free spot it already has is kept";
  const Vector2 taken{0, 0};
  EXPECT_EQ(UI::FreeSpot(box, 10, {}, &taken), (Vector2{10, 610}));
  EXPECT_EQ(UI::FreeSpot(box, 10, {{0, 600, 1280, 120}}), (Vector2{490, 10})) << "then the middle of an edge";
}
