/*
 * Turns the numbers in StatusC into bars and text in two ways. The panel and its portrait overlay
 * redraw from the player's current status in each OnGUI call, and the overlay takes its player and
 * layout from the HealthBarC on the same object. The other two classes write to lasting image and
 * text objects: one eases a fill in Update, the other is fed by the hook its Awake installs on
 * BulletStatusC and hides again on a timer. They share one division helper, whose result is a
 * fraction or a percentage depending on how the caller scales the value.
 */
#include "world/health_bars.h"

#include <cstdio>

#include "platform/core/engine.h"
#include "platform/core/run_statics.h"
#include "platform/core/time.h"
#include "platform/kit/bullet_status.h"
#include "world/status_c.h"
#include "platform/ui/graphics.h"

using namespace engine;

ENGINE_RUN_STATIC(ShowEnemyHealthC::ins);

std::string FormatGeneral(float v) {
  // The longest results, such as -1.234567e-38, take 13 characters, so 32 bytes are ample.
  char buf[32];
  // Large values switch to an exponent: 1234567 prints as it is, 12345678 as 1.234568e+07.
  std::snprintf(buf, sizeof buf, "%.7g", double(v));
  return buf;
}

namespace {
// Percent of a full bar; an empty maximum shows an empty bar.
float Percent(float value, float max) { return max > 0.f ? value / max : 0.f; }
}  // namespace

void HealthBarC::Awake() {
  // A player assigned beforehand wins over the tag search. The search runs once, so if it finds
  // nobody the panel stays blank until something sets the field.
  if (!player) player = GameObject::FindWithTag("Player");
  // The width of a full bar, 1.6 * 100 = 160 by default, reused as the width of the label boxes.
  // It overwrites any configured hptext.
  hptext = barMultiply * 100.f;
}

void HealthBarC::OnGUI() {
  GameObject* p = player.get();
  StatusC* s = p ? p->GetComponent<StatusC>() : nullptr;
  if (!s) return;
  const float bh = float(barHeight);
  GUI::DrawTexture(Rect{maxHpBarPosition.x, maxHpBarPosition.y, float(maxHpBarWidth), float(maxHpBarHeigh)}, maxHpBar);
  // The product is formed in long long because health above about 21 million times 100 no longer
  // fits an int. Health 50 of 200 gives 25, which at a multiplier of 1.6 draws 40 pixels.
  const float hpPct = Percent(float((long long)s->health * 100), float(s->maxHealth));
  GUI::DrawTexture(Rect{hpBarPosition.x, hpBarPosition.y, barMultiply * hpPct, bh}, hpBar);
  // Multiplying by 100.f works in float, so the long long cast used for health and experience is
  // not needed here.
  const float mpPct = Percent(s->mana * 100.f, float(s->maxMana));
  GUI::DrawTexture(Rect{mpBarPosition.x, mpBarPosition.y, mpPct * barMultiply, bh}, mpBar);
  const float expPct = Percent(float((long long)s->exp * 100), float(s->maxExp));
  GUI::DrawTexture(Rect{expBarPosition.x, expBarPosition.y, barMultiply * expPct, float(expBarHeight)}, expBar);
  GUI::Label(Rect{levelPosition.x, levelPosition.y, 50, 50}, FormatGeneral(float(s->level)), textStyle);
  GUI::Label(Rect{hpBarPosition.x, hpBarPosition.y, hptext, bh},
             std::to_string(s->health) + "/" + FormatGeneral(float(s->maxHealth)), hpTextStyle);
  GUI::Label(Rect{mpBarPosition.x, mpBarPosition.y, hptext, bh},
             FormatGeneral(s->mana) + "/" + FormatGeneral(float(s->maxMana)), hpTextStyle);
}

ENGINE_DESCRIBE(HealthBarC, Behaviour) {
  using C = HealthBarC;
  d.Field("maxHpBar", &C::maxHpBar);
  d.Field("hpBar", &C::hpBar);
  d.Field("mpBar", &C::mpBar);
  d.Field("expBar", &C::expBar);
  d.Field("maxHpBarPosition", &C::maxHpBarPosition);
  d.Field("hpBarPosition", &C::hpBarPosition);
  d.Field("mpBarPosition", &C::mpBarPosition);
  d.Field("expBarPosition", &C::expBarPosition);
  d.Field("levelPosition", &C::levelPosition);
  d.Field("maxHpBarWidth", &C::maxHpBarWidth);
  d.Field("maxHpBarHeigh", &C::maxHpBarHeigh);
  d.Field("barHeight", &C::barHeight);
  d.Field("expBarHeight", &C::expBarHeight);
  d.Field("textStyle", &C::textStyle);
  d.Field("hpTextStyle", &C::hpTextStyle);
  d.Field("barMultiply", &C::barMultiply);
  d.Field("player", &C::player);
  d.Field("hptext", &C::hptext);
}

void HealthBar1::Start() {
  statusC = GetComponent<StatusC>();
  // The maximum is a snapshot from Start, while Update reads the current health each frame.
  if (statusC) _maxHealth = float(statusC->maxHealth);
}

void HealthBar1::Update() {
  StatusC* s = statusC.get();
  Image* bar = _healthSlider.get();
  if (!s || !bar) return;
  _currentHealth = s->health;
  const float goal = Percent(float(_currentHealth), _maxHealth);
  // The step uses the physics step, not the frame time: 0.03 of the gap at 0.02 s.
  float k = Time::fixedDeltaTime * 1.5f;
  // Keeping k within 0 to 1 stops the fill from stepping past the goal; the upper limit matters
  // once the physics step exceeds two thirds of a second.
  k = k < 0.f ? 0.f : (k > 1.f ? 1.f : k);
  const float fill = bar->fillAmount;
  // Covers a share of the remaining gap, so the steps shrink near the goal: from 1 toward 0.5 with
  // k 0.03 the first step ends at 0.985.
  bar->fillAmount = fill + (goal - fill) * k;
}

void StatusPortraitC::OnGUI() {
  HealthBarC* panel = GetComponent<HealthBarC>();
  GameObject* p = panel ? panel->player.get() : nullptr;
  StatusC* s = p ? p->GetComponent<StatusC>() : nullptr;
  if (!s) return;
  // Over the panel's frame, which HealthBarC draws at the default depth.
  const int depth = GUI::depth;
  // The depth is shared GUI state, so it is put back after the last draw. The early return above
  // happens before the change and needs no restore.
  GUI::depth = depth - 1;
  GUI::DrawTexture(portrait, portraitPrefix + p->name);
  const std::string name = s->characterName.empty() ? p->name : s->characterName;
  const float x = panel->hpBarPosition.x, w = panel->barMultiply * 100.f;
  // Fills the space between the frame's top and the health bar: with the default positions it
  // starts at 24 and is 48 - 20 - 4 = 24 high.
  GUI::Label(Rect{x, panel->maxHpBarPosition.y + 4.f, w, panel->hpBarPosition.y - panel->maxHpBarPosition.y - 4.f},
             name, nameStyle);
  GUI::Label(Rect{panel->levelPosition.x - 28.f, panel->levelPosition.y, 28.f, float(panel->barHeight) + 6.f}, "LV",
             captionStyle);
  // With the defaults the experience bar ends at 94 + 8 = 102, so the text starts at 104.
  const float expBottom = panel->expBarPosition.y + float(panel->expBarHeight);
  GUI::Label(Rect{panel->expBarPosition.x, expBottom + 2.f, w, 14.f},
             "EXP " + std::to_string(s->exp) + "/" + std::to_string(s->maxExp), captionStyle);
  GUI::depth = depth;
}

ENGINE_DESCRIBE(StatusPortraitC, Behaviour) {
  using C = StatusPortraitC;
  d.Field("portraitPrefix", &C::portraitPrefix);
  d.Field("portrait", &C::portrait);
  d.Field("nameStyle", &C::nameStyle);
  d.Field("captionStyle", &C::captionStyle);
}

ENGINE_DESCRIBE(HealthBar1, Behaviour) {
  d.Field("_healthSlider", &HealthBar1::_healthSlider);
  d.Field("_currentHealth", &HealthBar1::_currentHealth);
  d.Field("_maxHealth", &HealthBar1::_maxHealth);
  d.Field("statusC", &HealthBar1::statusC);
}

// The status may sit on a parent of the given object. A null object or one without a status counts
// as 0, so a vanished target reads as having no health.
float ShowEnemyHealthC::HealthOf(const GameObject* go) {
  const StatusC* s = go ? go->GetComponentInParent<StatusC>() : nullptr;
  return s ? float(s->health) : 0.f;
}

void ShowEnemyHealthC::Awake() {
  // The panel that wakes last becomes the receiver. The hook captures nothing, so installing it
  // again from another panel changes nothing else.
  ins = this;
  // The player's hits reach the panel that exists at the time of the hit.
  BulletStatusC::afterHit = [](BulletStatusC& shot, GameObject& hit) {
    ShowEnemyHealthC* panel = ins.get();
    if (!panel || shot.shooterTag != "Player") return;
    // The object hit may be a part below the creature, so the status is searched upward and the
    // object that owns it becomes the target.
    StatusC* s = hit.GetComponentInParent<StatusC>();
    if (!s) return;
    // The creature's own name ("Scorpion") when it has one, else its object's.
    panel->GetHP(s->maxHealth, s->gameObject(), s->characterName.empty() ? s->gameObject()->name : s->characterName);
  };
}

// Refresh reads the fields set here, so it must come last. A repeated hit on the same creature
// also restarts the timer.
void ShowEnemyHealthC::GetHP(int mhealth, GameObject* mon, const std::string& monName) {
  enemyName = monName;
  wait = 0.f;
  target = mon;
  show = true;
  maxHp = float(mhealth);
  Refresh();
}

// Brings the panel in line with show, and calls SetActive only when the state differs. Without
// HealthbarParent it returns before anything is updated, the bar and the name included.
void ShowEnemyHealthC::Refresh() {
  GameObject* panel = HealthbarParent.get();
  if (!panel) return;
  if (show) {
    if (!panel->activeSelf()) panel->SetActive(true);
    hp = HealthOf(target.get());
    if (HP_bar) HP_bar->fillAmount = Percent(hp, maxHp);
    if (Hp_text) Hp_text->text = enemyName;
  } else if (panel->activeSelf()) {
    panel->SetActive(false);
  }
}

void ShowEnemyHealthC::Update() {
  if (!show) return;
  if (wait >= duration) {
    // Must be cleared before Refresh, which hides the panel only when show is false.
    show = false;
    Refresh();
  } else {
    wait += Time::deltaTime;
  }
  // Between hits only the number follows the target; the bar image is written in Refresh.
  if (show) hp = HealthOf(target.get());
}

ENGINE_DESCRIBE(ShowEnemyHealthC, Behaviour) {
  using C = ShowEnemyHealthC;
  d.Field("HealthbarParent", &C::HealthbarParent);
  d.Field("HP_bar", &C::HP_bar);
  d.Field("Hp_text", &C::Hp_text);
  d.Field("enemyName", &C::enemyName);
  d.Field("duration", &C::duration);
  d.Field("show", &C::show);
  d.Field("maxHp", &C::maxHp);
  d.Field("hp", &C::hp);
  d.Field("wait", &C::wait);
  d.Field("target", &C::target);
}
