#pragma once
// Health displays. HealthBarC draws the player's status panel (health, mana, experience, level
// and two labels) in immediate mode; HealthBar1 eases a fill image toward its character's health;
// ShowEnemyHealthC shows the name and health of the creature the player hit last, for `duration`
// seconds after the latest hit. A maximum of 0 draws an empty bar instead of dividing by zero.
// StatusPortraitC dresses HealthBarC's panel: the character's portrait, name, a "LV" caption
// and the experience in numbers, over the panel's frame.

#include <string>

#include "platform/core/describe.h"
#include "platform/ui/gui.h"

class StatusC;
namespace engine {
class Image;
class Text;
}  // namespace engine

class HealthBarC : public engine::Behaviour {
  ENGINE_COMPONENT(HealthBarC)
 public:
  std::string maxHpBar;
  std::string hpBar;
  std::string mpBar;
  std::string expBar;
  engine::Vector2 maxHpBarPosition{20, 20};
  engine::Vector2 hpBarPosition{152, 48};
  engine::Vector2 mpBarPosition{152, 71};
  engine::Vector2 expBarPosition{152, 94};
  engine::Vector2 levelPosition{24, 86};
  int maxHpBarWidth = 310;
  int maxHpBarHeigh = 115;
  int barHeight = 19;
  int expBarHeight = 8;
  engine::GUIStyle textStyle;
  engine::GUIStyle hpTextStyle;
  float barMultiply = 1.6f;
  engine::Ref<engine::GameObject> player;
  float hptext = 100.f;

  void Awake() override;
  void OnGUI() override;
};

// Sits beside a HealthBarC and draws over its frame, placed from the HealthBarC's own positions
// so the two stay together: the portrait in the frame's left part, the character's name over the
// health bar, "LV" before the level label and "EXP x/y" under the experience bar. The portrait
// is the picture `portraitPrefix` + the character object's name ("portrait/Spider").
class StatusPortraitC : public engine::Behaviour {
  ENGINE_COMPONENT(StatusPortraitC)
 public:
  std::string portraitPrefix = "portrait/";
  engine::Rect portrait{30, 30, 80, 80};  // in interface pixels, like the panel's positions
  engine::GUIStyle nameStyle;
  engine::GUIStyle captionStyle;

  void OnGUI() override;
};

// A float as the panel prints it: up to seven significant digits, no trailing zeros ("100", "37.5").
std::string FormatGeneral(float v);

class HealthBar1 : public engine::Behaviour {
  ENGINE_COMPONENT(HealthBar1)
 public:
  engine::Ref<engine::Image> _healthSlider;
  int _currentHealth = 0;
  float _maxHealth = 0.f;
  engine::Ref<StatusC> statusC;

  void Start() override;
  void Update() override;
};

class ShowEnemyHealthC : public engine::Behaviour {
  ENGINE_COMPONENT(ShowEnemyHealthC)
 public:
  engine::Ref<engine::GameObject> HealthbarParent;
  engine::Ref<engine::Image> HP_bar;
  engine::Ref<engine::Text> Hp_text;
  std::string enemyName;
  float duration = 7.f;
  bool show = false;
  float maxHp = 0.f;
  float hp = 0.f;
  float wait = 0.f;
  engine::Ref<engine::GameObject> target;
  static inline engine::Ref<ShowEnemyHealthC> ins;

  // A hit of the player on `mon`: shows it and restarts the display time. Not callable by name:
  // it takes three arguments; the player's attack objects report their hits here.
  void GetHP(int mhealth, engine::GameObject* mon, const std::string& monName);

  void Awake() override;
  void Update() override;

 private:
  void Refresh();
  static float HealthOf(const engine::GameObject* go);
};
