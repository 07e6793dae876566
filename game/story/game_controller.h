#pragma once
// The story scene's game controller: at start it hands the HUD's eating buttons and bar to the
// eating component and the call-help button to the player's attack component; its buttons spend
// the special attacks, and with none left it offers a video for more. The run button toggles the
// player's sprint, as the key R does.

#include "platform/core/describe.h"

class AttackTriggerC;
class GamePlay;
namespace engine {
class Button;
class Image;
}  // namespace engine

class GameController : public engine::Behaviour {
  ENGINE_COMPONENT(GameController)
 public:
  static inline engine::Ref<GameController> ins;

  engine::Ref<GamePlay> gamePlay;
  engine::Ref<engine::Behaviour> playerAnim;  // the player's animation driver, by name
  engine::Ref<AttackTriggerC> Attack;
  engine::Ref<engine::Behaviour> enemyHealth;  // the player's enemy health display, by name
  engine::Ref<engine::GameObject> Player;
  engine::Ref<engine::GameObject> Ally;
  engine::Ref<engine::GameObject> RunBtn;
  engine::Ref<engine::GameObject> WalkBtn;
  engine::Ref<engine::GameObject> EnemyHealthBar;
  engine::Ref<engine::GameObject> EatBtn;
  engine::Ref<engine::GameObject> DrinkBtn;
  engine::Ref<engine::GameObject> PickBtn;
  engine::Ref<engine::GameObject> DropBtn;
  engine::Ref<engine::GameObject> EatBarPnl;
  engine::Ref<engine::GameObject> MateHealth;
  engine::Ref<engine::Image> EatBar;
  engine::Ref<engine::Button> CallHelpBtn;

  void MagicAttack();
  void MagicAttack2();
  void CallHelp() {}
  // Sprint on or off through the player's animation driver (refused while too tired to start).
  void RunOrWalk();

  void Awake() override { ins = this; }
  void Start() override;
};
