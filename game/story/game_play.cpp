/*
 * Runs what the spider does with the things it touches: finding allies, passing checkpoints,
 * eating, carrying and delivering. Trigger enter handles one-time finds and checkpoints, trigger
 * stay shows the buttons and polls the eat, pick and drop keys, and trigger exit hides the buttons
 * again. The current quest number decides which of these apply. Each success raises a counter and
 * then calls QuestManager::CheckQuestProgress, so the counter must change first. The `picked` flag
 * ties pickup to delivery: while it is set, nothing can be eaten or picked up.
 */
#include "story/game_play.h"

#include "platform/audio/audio.h"
#include "platform/anim/animation.h"
#include "platform/anim/animator.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/run_statics.h"
#include "platform/core/time.h"
#include "platform/fx/fx_events.h"
#include "platform/input/input.h"
#include "platform/kit/bullet_status.h"
#include "platform/kit/character_motor.h"
#include "platform/map/minimap.h"
#include "platform/map/offscreen_indicator.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "world/status_c.h"
#include "platform/save/save_store.h"
#include "state/save_keys.h"
#include "story/quest_manager.h"
#include "platform/ui/graphics.h"
#include "world/patrolling.h"

using namespace engine;

ENGINE_RUN_STATIC(GamePlay::ins);

namespace {
void Show(const Ref<Button>& b, bool v) {
  if (Button* x = b.get()) x->gameObject()->SetActive(v);
}
bool Shown(const Ref<GameObject>& o) { return o && o->activeSelf(); }
// In these quests an insect is offered for picking up instead of eating, and can be carried to a
// drop spot.
bool CarryQuest(int q) { return q == 8 || q == 11 || q == 17 || q == 21; }
bool FindQuest(int q) { return q == 2 || q == 6 || q == 7 || q == 14; }
bool Edible(const GameObject* g) { return g->CompareTag("insect") || g->CompareTag("DeathBody"); }
template <class T>
void Disable(GameObject* g) {
  if (auto* c = g->GetComponent<T>()) c->SetEnabled(false);
}

// A web shot of the player that hits a checkpoint in quest 19 counts it.
[[maybe_unused]] const bool webHookInstalled = [] {
  // Returns true only when it has used up the shot. Each test that fails returns false before
  // anything is changed, so other hits pass through untouched.
  BulletStatusC::hitHook = [](BulletStatusC& shot, Collider& other) {
    GameObject* hit = other.gameObject();
    if (shot.shooterTag != "Player" || shot.webMode || !hit->CompareTag("CheckPoint")) return false;
    // The quest number comes from the saved setting here, not from the QuestManager that Quest()
    // asks.
    if (Settings::GetInt(SaveKeys::kCurrentQuest, 0) != 19 || !shot.webPrefab) return false;
    Transform* t = shot.transform();
    Instantiate(shot.webPrefab.get(), t->position(), t->rotation());
    if (GamePlay* gp = GamePlay::ins.get()) {
      gp->CheckPoint += 1;
      if (QuestManager* q = QuestManager::ins.get()) q->CheckQuestProgress();
    }
    // Removing the checkpoint keeps later shots from counting it again.
    Object::Destroy(hit);
    Object::Destroy(shot.gameObject());
    return true;
  };
  return true;
}();
}  // namespace

void GamePlay::Awake() {
  ins = this;
  current = this;
}

void GamePlay::OnDestroy() {
  // Clears the shared reference only if it still points here. If another GamePlay has woken and
  // registered before this one is destroyed, its registration survives.
  if (ins.get() == this) ins.Reset();
  if (current.get() == this) current.Reset();
}

void GamePlay::Start() {
  // GetMaster advances before it reads, so -1 makes the first call return entry 0.
  masterIndex = -1;
  questManager = QuestManager::ins;
  mateIsDead = false;
  // A scale of 0 left by a pause would otherwise carry on into this scene.
  Time::timeScale = 1.f;
  if (!mainModel) mainModel = gameObject();
  status = mainModel->GetComponent<StatusC>();
  Show(eat, false);
  if (eatBar) eatBar->fillAmount = 0.f;
  picked = false;
}

// Without a quest manager the result is -1, which matches none of the quest tests, so
// quest-specific branches stay off.
int GamePlay::Quest() const { return questManager ? questManager->currentQuest : -1; }

Transform* GamePlay::GetMaster() {
  // With three masters, successive calls return entries 0, 1 and 2, then null once the index is 2.
  // An unset entry also gives null but still advances the index, so null alone does not mean the
  // list has ended.
  if (Master.empty() || masterIndex >= int(Master.size()) - 1) return nullptr;
  masterIndex += 1;
  Transform* t = Master[size_t(masterIndex)].get();
  Debug::Log(t ? "master " + t->Path() : std::string("master (unset)"));
  return t;
}

void GamePlay::EmptyEatBar() {
  if (eatBar) eatBar->fillAmount = 0.f;
}

void GamePlay::deactivateMap(Transform* obj) {
  if (!obj) return;
  if (MinimapMarker* m = MinimapMarker::FindFor(obj->gameObject())) m->isActive = false;
}

// Tries the Animator first and plays the state on the first layer that has it. The Animation
// component is used only when there is no Animator or none of its layers knows the state.
void GamePlay::PlayEatAnimation() {
  if (EatAnimation.empty()) return;
  GameObject* model = mainModel ? mainModel.get() : gameObject();
  if (auto* a = model->GetComponentInChildren<Animator>(true)) {
    for (int l = 0; l < a->layerCount(); ++l)
      if (a->HasState(l, EatAnimation)) {
        a->Play(EatAnimation, l);
        return;
      }
  }
  if (auto* clips = model->GetComponentInChildren<Animation>(true)) clips->Play(EatAnimation);
}

void GamePlay::PayCoins(int amount) {
  // The coins are credited even without a quest manager; only its two score fields are then left
  // alone. currentScore grows by the amount, while TotalScore is replaced by the balance that Add
  // returns.
  int balance = Currency::Add(SaveKeys::kCoins, amount, "story");
  AudioSource::PlayClipAtPoint("coin", transform()->position(), 0.7f);
  if (QuestManager* q = questManager.get()) {
    q->currentScore += amount;
    q->TotalScore = balance;
  }
}

void GamePlay::OnTriggerEnter(Collider& other) {
  // Counts overlaps per collider, starting from 0 for a new ID. Of two enters followed by two
  // exits, only the first enter and the last exit act; OnTriggerExit does the counting down.
  if (++touching_[other.GetInstanceID()] > 1) return;
  GameObject* g = other.gameObject();
  int q = Quest();
  QuestManager* qm = questManager.get();
  if (g->CompareTag("Ally") && FindQuest(q)) {
    FindCount += 1;
    if (qm && qm->WinParticles)
      Instantiate(qm->WinParticles.get(), g->transform()->position(), qm->WinParticles->transform()->rotation());
    // A found ally is frozen, its first child hidden and its box collider switched off, so it
    // stays put and that collider cannot trigger a second find.
    if (auto* ai = g->GetComponent<MyPatrollingAIScript>()) ai->freeze = true;
    if (g->transform()->childCount() > 0) g->transform()->GetChild(0)->gameObject()->SetActive(false);
    Disable<BoxCollider>(g);
    if (auto* cc = g->GetComponent<CharacterController>()) {
      cc->SetEnabled(false);
      Disable<CharacterMotorC>(g);
    }
    deactivateMap(g->transform());
    if (qm) qm->CheckQuestProgress();
  } else if (g->CompareTag("CheckPoint") && (q == 8 || q == 10 || q == 21)) {
    CheckPoint += 1;
    if (qm) qm->CheckQuestProgress();
  } else if (g->CompareTag("home") && q == 9) {
    CheckPoint += 1;
    deactivateMap(g->transform());
    if (qm) qm->CheckQuestProgress();
  }
}

void GamePlay::OnTriggerStay(Collider& other) {
  GameObject* g = other.gameObject();
  // Already eaten or picked up in an earlier fixed step of this frame: it is gone at its end.
  if (g->destroyPending()) return;
  int q = Quest();
  QuestManager* qm = questManager.get();
  // In free mode the carrying flag is cleared at every step, so it cannot block eating.
  if (QuestManager::freeModeActive) picked = false;

  if (Edible(g) && !picked) {
    Debug::Log("Trigger and ready to eat");
    Show(btnEat, true);
    // In quest 8, for example, an insect shows the pick button and hides the eat button, while a
    // DeathBody leaves both as they were.
    if (CarryQuest(q)) {
      if (g->CompareTag("insect")) {
        Show(pickBtn, true);
        Show(eat, false);
      }
    } else {
      Show(pickBtn, false);
      Show(eat, true);
    }
  } else if (Shown(eat)) {
    Show(eat, false);
  }
  if (q == 10 && g->CompareTag("Rock") && !picked) Show(pickBtn, true);

  // Eating comes before picking up, so it wins when E and P are held together. The check after it
  // stops the eaten object from being picked up as well.
  Eat(other);
  if (g->destroyPending()) return;

  // Picking up is offered for insects in the carrying quests and for rocks in quest 10; the key
  // does nothing elsewhere, so a stray press cannot leave the spider "carrying" nothing.
  bool pickable = (g->CompareTag("insect") && CarryQuest(q)) || (g->CompareTag("Rock") && q == 10);
  if (pickable && Input::GetKey(KeyCode::P) && !picked && !eating) {
    PlayEatAnimation();
    Show(eat, false);
    Show(pickBtn, false);
    Show(eatbarPanel, false);
    if (g->CompareTag("insect") && FoodInMouth) {
      deactivateMap(g->transform());
      // What is carried is a copy; the original is destroyed below. The copy therefore has its
      // patrolling, markers and motor switched off, or it would go on acting as a live insect in
      // the mouth.
      GameObject* copy = Instantiate(g, FoodInMouth->transform()->position(), Quaternion::identity());
      copy->transform()->SetParent(FoodInMouth->transform(), true);
      Disable<MyPatrollingAIScript>(copy);
      if (auto* ind = copy->GetComponentInChildren<OffScreenIndicator>(true)) ind->SetEnabled(false);
      if (auto* arrow = copy->GetComponentInChildren<ArrowScript>(true)) arrow->gameObject()->SetActive(false);
      // A carried insect touches nothing: its colliders would otherwise keep reporting to the
      // spider's own trigger volume.
      for (Collider* c : copy->GetComponentsInChildren<Collider>(true)) c->SetEnabled(false);
      Disable<CharacterMotorC>(copy);
      // The scale is relative to the mouth, so it is set after parenting.
      copy->transform()->SetLocalScale({1, 1, 1});
    } else if (g->CompareTag("Rock") && Picked) {
      // The children are hidden on the original before it is copied, so the carried rock starts
      // with them hidden too.
      for (Transform* child : g->transform()->children()) {
        Debug::Log(child->gameObject()->name);
        child->gameObject()->SetActive(false);
      }
      GameObject* copy = Instantiate(g, Picked->transform()->position(), Quaternion::identity());
      copy->transform()->SetParent(Picked->transform(), true);
      copy->transform()->SetLocalScale({0.3f, 0.3f, 0.3f});
      Disable<BoxCollider>(copy);
    }
    picked = true;
    deactivateMap(g->transform());
    Object::Destroy(g);
    return;
  }

  bool dropSpot = g->CompareTag("home") || g->CompareTag("CheckPoint");
  // Home takes deliveries in other quests, but in quest 10 the rock has to go to a checkpoint.
  if (dropSpot && picked && !(g->CompareTag("home") && q == 10)) {
    Show(pickBtn, false);
    Show(dropBtn, true);
    // Without the key, being at a drop spot only swaps the buttons; the load stays where it is.
    if (!Input::GetKey(KeyCode::F)) return;
    PlayEatAnimation();
    if (g->CompareTag("CheckPoint") && q == 10) {
      Transform* rock = Picked && Picked->transform()->childCount() > 0 ? Picked->transform()->GetChild(0) : nullptr;
      if (!rock) return;  // nothing in the carry point: nothing to deliver
      GameObject* placed = Instantiate(rock->gameObject(), g->transform()->position(), Quaternion::identity());
      placed->transform()->SetLocalScale({0.1f, 0.1f, 0.1f});
      // A checkpoint that has received its rock is switched off, so it cannot take another.
      g->SetActive(false);
      Object::Destroy(rock->gameObject());
      deactivateMap(g->transform());
      deactivateMap(Picked->transform());
      if (qm && qm->WinParticles)
        Instantiate(qm->WinParticles.get(), g->transform()->position(), qm->WinParticles->transform()->rotation());
    } else {
      Transform* carried =
          FoodInMouth && FoodInMouth->transform()->childCount() > 0 ? FoodInMouth->transform()->GetChild(0) : nullptr;
      if (!carried) return;
      // The insect is put down where the spider stands, not at the centre of the drop spot.
      GameObject* placed = Instantiate(carried->gameObject(), transform()->position(), Quaternion::identity());
      // A delivered insect stays where it was put: it cannot be picked up and delivered again.
      placed->SetTag("Untagged");
      Object::Destroy(carried->gameObject());
    }
    Show(dropBtn, false);
    Show(eat, false);
    PayCoins(50);
    // Holding F runs this code again at the next step; clearing the flag is what keeps one load
    // from being paid for twice.
    picked = false;
    DropCount += 1;
    if (qm) qm->CheckQuestProgress();
  }
}

// Handles a whole meal in one call: it hides the controls, turns the model or moves the food,
// applies the rewards, destroys the food and lets ResetEatValues restore the view. `eating` is set
// and cleared within the call.
void GamePlay::Eat(Collider& other) {
  if (!Input::GetKey(KeyCode::E) || picked) return;
  GameObject* g = other.gameObject();
  // Only what the eat button is offered for: the ground, home or a checkpoint is never eaten.
  if (!Edible(g) || g->destroyPending()) return;
  QuestManager* qm = questManager.get();
  GameObject* model = mainModel ? mainModel.get() : gameObject();
  Debug::Log(std::string("picked ") + (picked ? "True" : "False"));
  Debug::Log(std::string("eating ") + (eating ? "True" : "False"));
  if (!eating) {
    Debug::Log("insect " + g->tag());
    if (qm) {
      Show(qm->Joystick, false);
      Show(qm->mapPnl, false);
    }
    Show(mainCam, false);
    Show(EatCam, true);
    Show(pickBtn, false);
    if (g->CompareTag("DeathBody")) {
      Vector3 at = g->transform()->position();
      // Levelling the target with the model makes it turn without tilting. The length test skips a
      // body at the same spot, where there is no direction to face.
      at.y = model->transform()->position().y;
      if ((at - model->transform()->position()).sqrMagnitude() > 1e-6f) model->transform()->LookAt(at);
    } else if (g->CompareTag("insect")) {
      // As a trigger the insect no longer blocks the spider. What could move it is switched off
      // before it is placed at the mouth, so it stays there.
      if (auto* cap = g->GetComponent<CapsuleCollider>()) cap->isTrigger = true;
      Disable<Animator>(g);
      Disable<MyPatrollingAIScript>(g);
      Disable<CharacterController>(g);
      Disable<CharacterMotorC>(g);
      if (FoodInMouth) g->transform()->SetPosition(FoodInMouth->transform()->position());
    }
  }
  eating = true;
  if (EatCam && eatCamPos) {
    Transform* cam = EatCam->transform();
    // Each call covers 3% of the remaining distance: from 10 units away the camera moves 0.3.
    cam->SetPosition(Vector3::Lerp(cam->position(), eatCamPos->transform()->position(), 0.03f));
    if ((model->transform()->position() - cam->position()).sqrMagnitude() > 1e-6f) cam->LookAt(model->transform());
  }
  if (!Shown(eatbarPanel)) {
    Show(SpecialAttack1, false);
    Show(SpecialAttack2, false);
  }
  PlayEatAnimation();
  AudioSource::PlayClipAtPoint("bite", model->transform()->position());
  EatCount += 1;
  deactivateMap(g->transform());
  StatusC* s = status.get();
  if (s) {
    // Adds 20 without passing the maximum: with maxHealth at 200, this step turns 150 into 170 and
    // 185 into 200.
    if (s->health < s->maxHealth - 20) s->health += 20;
    else s->health = s->maxHealth;
  }
  FxEvents::Eaten(g, model);
  // Destruction waits until the end of the frame, so OnTriggerStay can still ask this object
  // whether it is pending after Eat returns.
  Object::Destroy(g);
  Show(eatbarPanel, false);
  Show(eat, false);
  if (auto* a = model->GetComponentInChildren<Animator>(true))
    if (a->HasParameter("isEating")) a->SetBool("isEating", false);
  Show(SpecialAttack1, true);
  Show(SpecialAttack2, true);
  PayCoins(50);
  if (s && s->health < 200) s->health = std::min(s->health + 25, 200);
  if (eatBar) eatBar->fillAmount = 0.f;
  eating = false;
  ResetEatValues();
  if (qm) qm->CheckQuestProgress();
}

// Undoes only what is still changed: the camera if the eating view is showing, and the joystick
// and map if the joystick is hidden.
void GamePlay::ResetEatValues() {
  if (Shown(EatCam)) {
    EatCam->SetActive(false);
    Show(mainCam, true);
    // Sends the eating camera back to its starting point, so the next meal's approach begins
    // there.
    if (eatCamInitialPos) EatCam->transform()->SetPosition(eatCamInitialPos->transform()->position());
  }
  QuestManager* qm = questManager.get();
  if (qm && qm->Joystick && !qm->Joystick->activeSelf()) {
    qm->Joystick->SetActive(true);
    Show(qm->mapPnl, true);
  }
}

void GamePlay::OnTriggerExit(Collider& other) {
  auto it = touching_.find(other.GetInstanceID());
  // Returns while other overlaps with this collider remain. Erasing the entry at zero keeps the
  // map from growing with colliders long gone.
  if (it != touching_.end() && --it->second > 0) return;
  if (it != touching_.end()) touching_.erase(it);
  GameObject* g = other.gameObject();
  if (Edible(g)) {
    Show(eat, false);
    Show(pickBtn, false);
    Show(dropBtn, false);
  } else if (g->CompareTag("Rock") && !picked) {
    Show(pickBtn, false);
  } else if ((g->CompareTag("home") || g->CompareTag("CheckPoint")) && picked) {
    Show(dropBtn, false);
  }
}

void GamePlay::shutPanals() {
  Show(eat, false);
  Show(eatbarPanel, false);
  Show(pickBtn, false);
  Show(dropBtn, false);
  // questManager is filled in by Start; the fallback lets the panels be shut before that.
  if (QuestManager* qm = questManager ? questManager.get() : QuestManager::ins.get()) {
    Show(qm->mapPnl, false);
    Show(qm->AllControls, false);
    Show(qm->Joystick, false);
  }
}

void FoodScript::Start() { Eat = GetComponent<Animation>(); }

void FoodScript::OnTriggerEnter(Collider& other) {
  // An absent key reads as 0, so a new save counts as quest 0 and the animation plays.
  if (!other.gameObject()->CompareTag("Player") || Settings::GetInt(SaveKeys::kCurrentQuest, 0) != 0) return;
  if (Animation* a = Eat.get()) a->Play("Kang|IdleB");
}

// The strings are the names under which the fields and the operation are described, so they must
// keep matching whatever refers to them, including the spelling of shutPanals.
ENGINE_DESCRIBE(GamePlay, EatingFace) {
  using C = GamePlay;
  d.Field("questManager", &C::questManager);
  d.Field("FoodInMouth", &C::FoodInMouth);
  d.Field("eatCamPos", &C::eatCamPos);
  d.Field("Picked", &C::Picked);
  d.Field("mainModel", &C::mainModel);
  d.Field("mainCam", &C::mainCam);
  d.Field("EatCam", &C::EatCam);
  d.Field("eatCamInitialPos", &C::eatCamInitialPos);
  d.Field("eat", &C::eat);
  d.Field("pickBtn", &C::pickBtn);
  d.Field("dropBtn", &C::dropBtn);
  d.Field("eatbarPanel", &C::eatbarPanel);
  d.Field("eatBar", &C::eatBar);
  d.Field("EatAnimation", &C::EatAnimation);
  d.Field("SpecialAttack1", &C::SpecialAttack1);
  d.Field("SpecialAttack2", &C::SpecialAttack2);
  d.Field("status", &C::status);
  d.Field("eating", &C::eating);
  d.Field("picked", &C::picked);
  d.Field("EatCount", &C::EatCount);
  d.Field("DropCount", &C::DropCount);
  d.Field("FindCount", &C::FindCount);
  d.Field("CheckPoint", &C::CheckPoint);
  d.Field("Master", &C::Master);
  d.Field("masterIndex", &C::masterIndex);
  d.Field("btnEat", &C::btnEat);
  d.Op("shutPanals", &C::shutPanals);
}

ENGINE_DESCRIBE(FoodScript, engine::Behaviour) { d.Field("Eat", &FoodScript::Eat); }

// Has no fields to describe; OnTriggerStay looks the type up to hide the arrow on a carried
// insect.
ENGINE_DESCRIBE(ArrowScript, engine::Behaviour) {}
