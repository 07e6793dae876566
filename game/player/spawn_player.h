#pragma once
// Putting the player into a scene: the spawner creates the character (or places the one that is
// already there) and hooks the main camera to it; the pet spawner replaces the caster's pet; the
// per-character controller applies the saved skin; and the character-selection records. The story
// scene's game controller, which hands the HUD to the eating logic and spends the special attacks,
// is in story/game_controller.h.

#include <string>
#include <vector>

#include "platform/core/describe.h"

namespace engine {
class CameraImpulseSource;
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
