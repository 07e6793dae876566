/*
 * Runs the player's two special attacks and decides which of their buttons are on show. A press
 * starts a coroutine that launches the skill and holds isCasting, while the same call empties and
 * disables the button; Update then refills the image and re-enables the button once it is full.
 * The image's fill amount is therefore the whole cooldown state. Start and the UpdateAttacks op
 * match the button objects to quest progress.
 */
#include "player/attack_trigger_c.h"

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/kit/basic_attack.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "state/save_keys.h"
#include "world/story_face.h"

using namespace engine;

namespace {
bool Demo() { return Settings::GetInt(SaveKeys::kDemo, 0) == 1; }
Image* ImageOf(Button* b) {
  if (!b) return nullptr;
  if (b->image) return b->image.get();
  return b->GetComponent<Image>();
}
}  // namespace

void AttackTriggerC::Start() {
  if (!mainModel) mainModel = gameObject();
  UpdateAttacks();
}

Routine AttackTriggerC::Cast(int skillIndex) {
  isCasting = true;
  // An index outside the list or an empty slot launches nothing, yet isCasting is still held for
  // castDuration.
  if (skillIndex >= 0 && skillIndex < int(skill.size()) && skill[size_t(skillIndex)]) {
    Transform* from = attackPoint ? attackPoint.get() : transform();
    LaunchAttack(skill[size_t(skillIndex)].get(), from->position(), transform()->rotation(), gameObject());
  }
  co_await WaitForSeconds(castDuration);
  isCasting = false;
}

void AttackTriggerC::specialAttack() {
  StartCoroutine(Cast(0));
  // The demo leaves before the button is emptied, which is why Update can skip refilling there.
  if (Demo()) return;
  if (Button* b = specialAtk.get()) {
    b->interactable = false;
    if (Image* i = ImageOf(b)) i->fillAmount = 0.f;
  }
}

void AttackTriggerC::specialAttack2() {
  StartCoroutine(Cast(1));
  if (Demo()) return;
  if (Button* b = specialAtk2.get()) {
    b->interactable = false;
    if (Image* i = ImageOf(b)) i->fillAmount = 0.f;
  }
}

void AttackTriggerC::Refill(Button* b, float rate) {
  Image* i = ImageOf(b);
  // A missing button yields no image and ends here too. A full image is left alone, so the button
  // is re-enabled only on the frame its fill reaches 1. At rate 0.15 a 0.1 s frame adds 0.015, so
  // an emptied image needs 67 such frames.
  if (!i || i->fillAmount >= 1.f) return;
  i->fillAmount += rate * Time::deltaTime;
  if (i->fillAmount >= 1.f) b->interactable = true;
}

void AttackTriggerC::Update() {
  if (Demo()) return;
  Refill(specialAtk.get(), 0.15f);
  Refill(specialAtk2.get(), 0.1f);
  Refill(CallHelp.get(), 0.1f);
}

void AttackTriggerC::UpdateAttacks() {
  QuestFace* q = QuestFace::current.get();
  if (q && q->TutorialShown()) return;
  if (QuestFace::freeModeActive) {
    if (specialAtk01 || specialAtk02) {
      if (specialAtk01) specialAtk01->SetActive(true);
      if (specialAtk02) specialAtk02->SetActive(true);
    }
    AttackCount = 2;
    if (Text* left = q ? q->AttacksLeftText() : nullptr) left->text = "2";
    return;
  }
  // Without a quest object the quest counts as 0 and both buttons hide. Quests 5 to 10 show the
  // first alone, 11 onward both.
  int quest = q ? q->CurrentQuest() : 0;
  if (specialAtk01) specialAtk01->SetActive(quest >= 5);
  if (specialAtk02) specialAtk02->SetActive(quest >= 11);
}

ENGINE_DESCRIBE(AttackTriggerC, engine::Behaviour) {
  using C = AttackTriggerC;
  d.Field("mainModel", &C::mainModel);
  d.Field("cameraZoomPoint", &C::cameraZoomPoint);
  d.Field("useMecanim", &C::useMecanim);
  d.Field("specialAtk", &C::specialAtk);
  d.Field("specialAtk2", &C::specialAtk2);
  d.Field("specialAtk01", &C::specialAtk01);
  d.Field("specialAtk02", &C::specialAtk02);
  d.Field("CallHelp", &C::CallHelp);
  d.Field("aimingType", &C::aimingType);
  d.Field("isCasting", &C::isCasting);
  d.Field("flinch", &C::flinch);
  d.Field("AttackCount", &C::AttackCount);
  d.Field("Maincam", &C::Maincam);
  d.Field("pet", &C::pet);
  d.Field("skill", &C::skill);
  d.Field("attackPoint", &C::attackPoint);
  d.Field("castDuration", &C::castDuration);
  d.Op("specialAttack", &C::specialAttack);
  d.Op("specialAttack2", &C::specialAttack2);
  d.Op("UpdateAttacks", &C::UpdateAttacks);
}
