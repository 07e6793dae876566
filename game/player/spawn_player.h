#pragma once
// Putting the player into a scene: the spawner creates the character (or places the one that is
// already there) and hooks the main camera to it; the pet spawner replaces the caster's pet; the
// per-character controller applies the saved skin; the story's game controller hands the HUD to
// the eating logic and spends the special attacks; and the character-selection records.

#include <string>
#include <vector>

#include "platform/core/describe.h"

class AttackTriggerC;
class GamePlay;
namespace engine {
class Button;
class CameraImpulseSource;
class Image;
class MeshModel;
}  // namespace engine

class SpawnPlayerC : public engine::Behaviour {
  ENGINE_COMPONENT(SpawnPlayerC)
 public:
  // Set while a saved game is being restored: an existing player then keeps its position.
  static inline bool onLoadGame = false;

  engine::Ref<engine::GameObject> player;  // template
  engine::Ref<engine::Transform> mainCam;

  void Start() override;
};

class SpawnPetC : public engine::Behaviour {
  ENGINE_COMPONENT(SpawnPetC)
 public:
  engine::Ref<engine::GameObject> petPrefab;
  float additionY = 0.3f;

  void Start() override;
};

class PlayerController : public engine::Behaviour {
  ENGINE_COMPONENT(PlayerController)
 public:
  engine::Ref<engine::CameraImpulseSource> impulse;
  engine::Ref<engine::MeshModel> rend;
  std::vector<int> newSkinMaterial;  // one skin of `rend` per saved skin index

  void GenerateImpulse();
  void Start() override;
};

class GameController : public engine::Behaviour {
  ENGINE_COMPONENT(GameController)
 public:
  static inline engine::Ref<GameController> ins;

  engine::Ref<GamePlay> gamePlay;
  engine::Ref<engine::Behaviour> playerAnim;   // the player's animation driver, by name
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

  void Awake() override { ins = this; }
  void Start() override;
};

struct TextDialogue {
  ENGINE_STRUCT(TextDialogue)
 public:
  std::string textLine1;
  std::string textLine2;
  std::string textLine3;
  std::string textLine4;
};

struct PlayerData {
  ENGINE_STRUCT(PlayerData)
 public:
  std::string playerName;
  engine::Ref<engine::GameObject> playerPrefab;
  engine::Ref<engine::GameObject> characterSelectModel;
  TextDialogue description;
  std::string guiDescription;  // picture name
};

class CharacterDataC : public engine::Behaviour {
  ENGINE_COMPONENT(CharacterDataC)
 public:
  std::vector<PlayerData> player{{}, {}, {}};
};
