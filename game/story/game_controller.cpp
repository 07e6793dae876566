/*
 * Connects the story scene's HUD to the player and spends the special attacks. Start finds the
 * player by tag, caches its components and passes the eating buttons, the bar and the call-help
 * button on, so GamePlay::ins has to be set before Start runs. Later button presses work through
 * those cached references and do nothing where the one they need is unset.
 */
#include "story/game_controller.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/core/run_statics.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "player/attack_trigger_c.h"
#include "player/player_animation.h"
#include "state/save_keys.h"
#include "story/game_play.h"
#include "story/quest_manager.h"

using namespace engine;

ENGINE_RUN_STATIC(GameController::ins);

void GameController::Start() {
  Player = GameObject::FindWithTag("Player");
  gamePlay = GamePlay::ins;
  if (GameObject* p = Player.get()) {
    enemyHealth = dynamic_cast<Behaviour*>(p->GetComponent("ShowEnemyHealthC"));
    playerAnim = dynamic_cast<Behaviour*>(p->GetComponent("PlayerMecanimAnimationC"));
    Attack = p->GetComponent<AttackTriggerC>();
  }
  // The copies are unconditional: a field left unset here also clears the one in GamePlay.
  if (GamePlay* gp = gamePlay.get()) {
    gp->eat = EatBtn;
    gp->pickBtn = PickBtn;
    gp->dropBtn = DropBtn;
    gp->eatbarPanel = EatBarPnl;
    gp->eatBar = EatBar;
  }
  if (Attack) Attack->CallHelp = CallHelpBtn;
}

void GameController::MagicAttack() {
  QuestManager* q = QuestManager::ins.get();
  AttackTriggerC* a = Attack.get();
  if (!a) return;
  // With two charges, two presses attack and leave 0; the third attacks no more and opens the
  // offer instead.
  if (a->AttackCount <= 0) {
    if (q) {
      if (q->watchVideoPnl) q->watchVideoPnl->SetActive(true);
      if (q->AllControls) q->AllControls->SetActive(false);
      // The map goes with the controls while the offer is open; both answers bring it back.
      if (q->mapPnl) q->mapPnl->SetActive(false);
      q->TagPlayer(false);
    }
    return;
  }
  a->AttackCount -= 1;
  a->specialAttack();
  // Free mode still uses up the count in memory, but leaves the story's saved count as it was.
  if (!QuestManager::freeModeActive) Settings::SetInt(SaveKeys::kAttackCount, a->AttackCount);
  if (q && q->AttacksLeft) q->AttacksLeft->text = std::to_string(a->AttackCount);
}

void GameController::MagicAttack2() {
  if (Attack) Attack->specialAttack2();
}

void GameController::RunOrWalk() {
  // The driver is held as a plain Behaviour, so the cast gives null for another type and the press
  // is ignored.
  if (auto* driver = dynamic_cast<PlayerMecanimAnimationC*>(playerAnim.get())) driver->RunOrWalk();
}

ENGINE_DESCRIBE(GameController, engine::Behaviour) {
  using C = GameController;
  d.Field("gamePlay", &C::gamePlay);
  d.Field("playerAnim", &C::playerAnim);
  d.Field("Attack", &C::Attack);
  d.Field("enemyHealth", &C::enemyHealth);
  d.Field("Player", &C::Player);
  d.Field("Ally", &C::Ally);
  d.Field("RunBtn", &C::RunBtn);
  d.Field("WalkBtn", &C::WalkBtn);
  d.Field("EnemyHealthBar", &C::EnemyHealthBar);
  d.Field("EatBtn", &C::EatBtn);
  d.Field("DrinkBtn", &C::DrinkBtn);
  d.Field("PickBtn", &C::PickBtn);
  d.Field("DropBtn", &C::DropBtn);
  d.Field("EatBarPnl", &C::EatBarPnl);
  d.Field("MateHealth", &C::MateHealth);
  d.Field("EatBar", &C::EatBar);
  d.Field("CallHelpBtn", &C::CallHelpBtn);
  d.Op("MagicAttack", &C::MagicAttack);
  d.Op("MagicAttack2", &C::MagicAttack2);
  d.Op("CallHelp", &C::CallHelp);
  d.Op("RunOrWalk", &C::RunOrWalk);
}
