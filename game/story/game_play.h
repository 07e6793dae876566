#pragma once
// The eating component on each character: what the spider touches through its trigger volume is
// offered to eat (key E), to pick up (key P) or, while carrying, to drop at home or a checkpoint
// (key F). Each eaten or delivered thing pays 50 coins, heals and is counted; allies found,
// checkpoints and home reached in their quests are counted too. Every count is reported at once
// to the quest controller.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/describe.h"
#include "world/story_face.h"

class QuestManager;
class StatusC;
namespace engine {
class Animation;
class Button;
class Collider;
class Image;
}  // namespace engine

// Companions and the death rules below the story reach it through its face (world/story_face.h).
class GamePlay : public EatingFace {
  ENGINE_COMPONENT(GamePlay)
 public:
  static inline engine::Ref<GamePlay> ins;
  // Set when the player or an escorted ally died; companions stop tracking the spider then. The
  // face's flag, so the world below reads and sets it too.
  using EatingFace::mateIsDead;

  engine::Ref<QuestManager> questManager;
  engine::Ref<engine::GameObject> FoodInMouth;
  engine::Ref<engine::GameObject> eatCamPos;
  engine::Ref<engine::GameObject> Picked;
  engine::Ref<engine::GameObject> mainModel;
  engine::Ref<engine::GameObject> mainCam;
  engine::Ref<engine::GameObject> EatCam;
  engine::Ref<engine::GameObject> eatCamInitialPos;
  engine::Ref<engine::GameObject> eat;
  engine::Ref<engine::GameObject> pickBtn;
  engine::Ref<engine::GameObject> dropBtn;
  engine::Ref<engine::GameObject> eatbarPanel;
  engine::Ref<engine::Image> eatBar;
  std::string EatAnimation;  // the animation state played when eating, picking up and dropping
  engine::Ref<engine::Button> SpecialAttack1;
  engine::Ref<engine::Button> SpecialAttack2;
  engine::Ref<StatusC> status;
  bool eating = false;
  bool picked = false;
  int EatCount = 0;
  int DropCount = 0;
  int FindCount = 0;
  int CheckPoint = 0;
  std::vector<engine::Ref<engine::Transform>> Master;
  int masterIndex = -1;
  engine::Ref<engine::GameObject> btnEat;

  engine::Transform* GetMaster() override;
  void EmptyEatBar() override;
  void Eat(engine::Collider& other);
  void shutPanals();

  void Awake() override;
  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerStay(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
  void OnDisable() override { touching_.clear(); }  // a deactivated character gets no exits
  void OnDestroy() override;

 private:
  void ResetEatValues();
  static void deactivateMap(engine::Transform* obj);
  void PlayEatAnimation();
  void PayCoins(int amount);
  int Quest() const;
  // How many of this character's colliders touch each other collider. The character's controller
  // and its trigger volume both report the same visit; only the first arrival and the last
  // departure count.
  std::unordered_map<uint64_t, int> touching_;
};

// The food that greets the spider in quest 0.
class FoodScript : public engine::Behaviour {
  ENGINE_COMPONENT(FoodScript)
 public:
  engine::Ref<engine::Animation> Eat;  // the object's clip animation, taken at start

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;
};

// Marks the arrow that hovers over a target; picking the target up hides it.
class ArrowScript : public engine::Behaviour {
  ENGINE_COMPONENT(ArrowScript)
};
