/*
 * Keeps a character's stats and turns hits into lost health and, at zero, a death. Start gathers
 * the scene references that Death uses later. OnDamage tries the ways to avoid a hit, then
 * computes the damage and calls Death when health runs out; Death can also be called directly, and
 * deathRan_ holds it to one pass until Revive clears it. gainEXP spends experience through
 * LevelUp. Death acts by the object's tag, then leaves a body and reports through FxEvents.
 */
#include "world/status_c.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/fx/fx_events.h"
#include "platform/kit/ui_master.h"
#include "platform/map/minimap.h"
#include "platform/render/model.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "state/save_keys.h"
#include "world/spawn_enemy.h"
#include "world/story_face.h"

using namespace engine;

void StatusC::Start() {
  Quest = FindObjectOfType<QuestFace>();
  Enemy = FindObjectOfType<spawnEnemy>();
  manager = FindObjectOfType<EatingFace>();
  if (!myMap) myMap = MinimapMarker::FindFor(gameObject());
  if (!uiMasterC) uiMasterC = GetComponent<UiMasterC>();
  if (!mainModel) mainModel = gameObject();
  if (health > maxHealth) health = maxHealth;
  // These sums are a snapshot, so a later change to statusResist or eqResist reaches totalResist
  // only if they are added up again.
  totalResist.poisonResist = statusResist.poisonResist + eqResist.poisonResist;
  totalResist.silenceResist = statusResist.silenceResist + eqResist.silenceResist;
  totalResist.webResist = statusResist.webResist + eqResist.webResist;
  totalResist.stunResist = statusResist.stunResist + eqResist.stunResist;
}

// Returns the hit's outcome as text: a word when it was avoided, otherwise the damage dealt. Order
// matters: dodge wins over immortal, and both come before the guard roll. A dead target returns
// the amount unchanged, with no effect or sound.
std::string StatusC::OnDamage(int amount, int element) {
  if (dead) return std::to_string(amount);
  if (dodge) {
    FxEvents::Hit(gameObject(), nullptr, 0.f, "Evaded", element);
    return "Evaded";
  }
  if (immortal) {
    FxEvents::Hit(gameObject(), nullptr, 0.f, "Invulnerable", element);
    return "Invulnerable";
  }
  if (hiddenStatus.autoGuard >= 1) {
    int r = Random::Range(0, 100);
    if (r <= hiddenStatus.autoGuard) {
      FxEvents::Hit(gameObject(), nullptr, 0.f, "Guard", element);
      return "Guard";
    }
  }
  int damage = amount - def - addDef - buffDef;
  int percent = 100;
  if (element >= 0 && element < int(elementEffective.size())) {
    percent = elementEffective[size_t(element)].effective;
  } else {
    Debug::LogWarning(gameObject()->name + ": StatusC has no elementEffective entry for element " +
                      std::to_string(element) + "; dealt as normal damage (give it one entry per element 0-4)");
  }
  // Widened to 64 bits so that damage times percent cannot overflow. An amount of 50 against a
  // total defence of 20 at 150 percent is 30 * 150 = 4500, so 45 points. A product below 100,
  // including a negative one from high defence, becomes 1, so a hit that gets this far costs at
  // least one point.
  long long product = (long long)damage * percent;
  damage = product < 100 ? 1 : int(product / 100);
  health -= damage;
  AudioSource::PlayClipAtPoint(gameObject()->CompareTag("Player") ? "hurt" : "hit", transform()->position());
  // Reported before a death, so the killing blow shows before the fall.
  FxEvents::Hit(gameObject(), nullptr, float(damage), std::to_string(damage), element);
  if (health <= 0) {
    health = 0;
    SetEnabled(false);
    dead = true;
    Death();
  }
  return std::to_string(damage);
}

// Clears both death flags, so that Death can run again, and removes the body copy. Health is not
// restored and a deactivated object is not activated here, so the caller has to see to both.
void StatusC::Revive() {
  if (!dead && !deathRan_) return;
  dead = false;
  deathRan_ = false;
  SetEnabled(true);
  if (GameObject* b = body_.get()) Object::Destroy(b);
  body_.Reset();
}

void StatusC::Heal(int hp, int mp) {
  // Added in 64 bits, so a huge hp cannot wrap round before the cap applies.
  health = int(std::min((long long)health + hp, (long long)maxHealth));
  mana = std::fmin(mana + float(mp), float(maxMana));
}

void StatusC::LevelUp() {
  level += 1;
  // Grows by a quarter, rounded down, plus 10: 100 becomes 135, then 135 + 33 + 10 = 178.
  maxExp = maxExp + maxExp / 4 + 10;
  maxHealth += 10;
  // Set after maxHealth is raised, so the refill reaches the new maximum.
  health = maxHealth;
  mana = float(maxMana);
  statusPoint += 5;
  skillPoint += 1;
}

// The old threshold is paid before LevelUp raises it. From exp 0 and maxExp 100, a gain of 250
// leaves 150 against 135, then 15 against 178: two levels.
void StatusC::gainEXP(int gain) {
  exp += gain;
  // Several levels at once for a large gain; a maxExp of 0 or less would loop forever.
  while (maxExp > 0 && exp >= maxExp) {
    exp -= maxExp;
    LevelUp();
  }
}

// Works in a fixed order: sound, state, the optional message, the branch for the object's tag,
// then the body. The steps after the branch still read this object and its transform, so they rely
// on Destroy taking effect later rather than at once.
void StatusC::Death() {
  // Death runs once: a second call (a pet killed directly after its health ran out) would count
  // the kill and pay twice.
  if (deathRan_) return;
  deathRan_ = true;
  AudioSource::PlayClipAtPoint("death", transform()->position());
  // True only for a direct call, since OnDamage sets all three before it calls.
  if (!dead) {
    dead = true;
    health = 0;
    SetEnabled(false);
  }
  GameObject* self = gameObject();
  if (!sendMsgWhenDead.empty()) self->SendMessage(sendMsgWhenDead);

  // References found in Start come first; the current controllers serve when those are empty.
  QuestFace* q = Quest ? Quest.get() : QuestFace::current.get();
  EatingFace* gp = manager ? manager.get() : EatingFace::current.get();
  spawnEnemy* spawner = spawnEnemy::ins.get();

  if (self->CompareTag("Player")) {
    if (q) {
      q->saveData();
      q->QuestFail();
      if (Button* pause = q->PauseButton()) pause->interactable = false;
    }
    EatingFace::mateIsDead = true;
    // Marks a player's death for the body step below, which then applies the chosen skin and
    // clears the flag.
    temp = true;
    // The player is deactivated rather than destroyed, so the object and its stats remain.
    self->SetActive(false);
    if (uiMasterC) uiMasterC->DestroyAllUi();
  } else if (self->CompareTag("Enemy")) {
    // Without a controller the quest is -1, which matches none of the special cases.
    int quest = q ? q->CurrentQuest() : -1;
    bool counts = true;
    // In quests 28 and 29 only a creature whose death body is tagged "Queen" adds to the quest's
    // kill count. The coins are paid either way, and the score too when there is a controller.
    if (quest == 28 || quest == 29) counts = deathBody && deathBody->CompareTag("Queen");
    if (q && counts) q->CountEnemyDead();
    int balance = Currency::Add(SaveKeys::kCoins, 100, "kill");
    if (q) q->AddScore(100, balance);
    if (spawner) spawner->CheckEnemies();
    if (gp) gp->EmptyEatBar();
    if (myMap) myMap->isActive = false;
    if (q) q->CheckQuestProgress();
    Object::Destroy(self);
  } else if (self->CompareTag("Ally") && q && (q->CurrentQuest() == 9 || q->CurrentQuest() == 15)) {
    // Reached only in quests 9 and 15, where losing the ally fails the quest. In other quests an
    // ally matches no branch, is neither destroyed nor deactivated here, and goes straight to the
    // body step.
    if (spawner) spawner->stopEnemy = true;
    EatingFace::mateIsDead = true;
    q->QuestFail();
    q->saveData();
    if (uiMasterC) uiMasterC->DestroyAllUi();
    if (myMap) myMap->isActive = false;
    Object::Destroy(self);
  }

  if (GameObject* body = deathBody.get()) {
    Transform* t = transform();
    GameObject* copy = Instantiate(body, t->position(), t->rotation());
    // Instantiate is given only a position and rotation, so the scale is carried over separately
    // to keep a resized creature's body the same size.
    copy->transform()->SetLocalScale(t->localScale());
    body_ = copy;
    if (temp) {
      // Searched after the copy is made, so a new body tagged "HeroBody" can be found.
      GameObject* hero = GameObject::FindWithTag("HeroBody");
      if (hero) heroDB = hero->GetComponentInChildren<MeshModel>();
      const std::vector<int>* skins = q ? q->ChosenSkins() : nullptr;
      if (heroDB && skins) {
        // The saved choice is an index into the skins and defaults to 0; one outside the list
        // leaves the body's skin as it is.
        int k = Settings::GetInt(SaveKeys::kSetTexture, 0);
        if (k >= 0 && k < int(skins->size())) heroDB->skin = (*skins)[size_t(k)];
      }
      temp = false;
    }
  } else {
    Debug::Log("This Object didn't assign the Death Body");
  }
  // Sent last so that body_ already holds the new copy.
  FxEvents::Died(self, body_.get());
}

ENGINE_DESCRIBE_STRUCT(ElementalEffective) {
  d.Field("elementName", &ElementalEffective::elementName);
  d.Field("effective", &ElementalEffective::effective);
}

ENGINE_DESCRIBE_STRUCT(Resist) {
  d.Field("poisonResist", &Resist::poisonResist);
  d.Field("silenceResist", &Resist::silenceResist);
  d.Field("webResist", &Resist::webResist);
  d.Field("stunResist", &Resist::stunResist);
}

ENGINE_DESCRIBE_STRUCT(HiddenStat) {
  d.Field("doubleJump", &HiddenStat::doubleJump);
  d.Field("drainTouch", &HiddenStat::drainTouch);
  d.Field("autoGuard", &HiddenStat::autoGuard);
  d.Field("mpReduce", &HiddenStat::mpReduce);
}

ENGINE_DESCRIBE(StatusC, engine::Behaviour) {
  using C = StatusC;
  d.Field("characterName", &C::characterName);
  d.Field("characterId", &C::characterId);
  d.Field("level", &C::level);
  d.Field("atk", &C::atk);
  d.Field("def", &C::def);
  d.Field("matk", &C::matk);
  d.Field("mdef", &C::mdef);
  d.Field("exp", &C::exp);
  d.Field("maxExp", &C::maxExp);
  d.Field("maxHealth", &C::maxHealth);
  d.Field("health", &C::health);
  d.Field("maxMana", &C::maxMana);
  d.Field("mana", &C::mana);
  d.Field("heroDB", &C::heroDB);
  d.Field("statusPoint", &C::statusPoint);
  d.Field("skillPoint", &C::skillPoint);
  d.Field("dead", &C::dead);
  d.Field("immortal", &C::immortal);
  d.Field("temp", &C::temp);
  d.Field("Quest", &C::Quest);
  d.Field("manager", &C::manager);
  d.Field("Enemy", &C::Enemy);
  d.Field("player", &C::player);
  d.Field("mainModel", &C::mainModel);
  d.Field("addAtk", &C::addAtk);
  d.Field("addDef", &C::addDef);
  d.Field("addMatk", &C::addMatk);
  d.Field("addMdef", &C::addMdef);
  d.Field("deathBody", &C::deathBody);
  d.Field("spawnPointName", &C::spawnPointName);
  d.Field("buffAtk", &C::buffAtk);
  d.Field("buffDef", &C::buffDef);
  d.Field("buffMatk", &C::buffMatk);
  d.Field("buffMdef", &C::buffMdef);
  d.Field("weaponAtk", &C::weaponAtk);
  d.Field("weaponMatk", &C::weaponMatk);
  d.Field("poison", &C::poison);
  d.Field("silence", &C::silence);
  d.Field("web", &C::web);
  d.Field("stun", &C::stun);
  d.Field("freeze", &C::freeze);
  d.Field("dodge", &C::dodge);
  d.Field("brave", &C::brave);
  d.Field("barrier", &C::barrier);
  d.Field("mbarrier", &C::mbarrier);
  d.Field("faith", &C::faith);
  d.Field("poisonEffect", &C::poisonEffect);
  d.Field("silenceEffect", &C::silenceEffect);
  d.Field("stunEffect", &C::stunEffect);
  d.Field("webbedUpEffect", &C::webbedUpEffect);
  d.Field("stunAnimation", &C::stunAnimation);
  d.Field("webbedUpAnimation", &C::webbedUpAnimation);
  d.Field("elementEffective", &C::elementEffective);
  d.Field("statusResist", &C::statusResist);
  d.Field("eqResist", &C::eqResist);
  d.Field("totalResist", &C::totalResist);
  d.Field("hiddenStatus", &C::hiddenStatus);
  d.Field("useMecanim", &C::useMecanim);
  d.Field("sendMsgWhenDead", &C::sendMsgWhenDead);
  d.Field("myMap", &C::myMap);
  d.Field("uiMasterC", &C::uiMasterC);
  d.Op("Death", &C::Death);
}
