#pragma once
// The story scene as the world and the player see it. Its quest controller (`QuestManager`) and
// its eating component (`GamePlay`) live in story/, above these folders, and derive from the two
// faces here: code below the story reaches them only through these, never by including them. Each
// registers itself in `current` when it wakes. In every other scene `current` is empty, and the
// creatures and the player's components carry on without the story.

#include <vector>

#include "platform/core/describe.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

// What creatures and the player's components ask of the quest controller and tell it.
class QuestFace : public engine::Behaviour {
  ENGINE_COMPONENT(QuestFace)
 public:
  // The story scene's quest controller, set when it wakes (the same object as QuestManager::ins).
  static inline engine::Ref<QuestFace> current;
  // Set by the main menu before the story scene loads; kept across loads, never saved. The quest
  // controller shows it as QuestManager::freeModeActive.
  static inline bool freeModeActive = false;

  // The number of the quest being played, 0 for the first.
  virtual int CurrentQuest() const = 0;
  // True while the first-run tutorial's panel is up.
  virtual bool TutorialShown() const = 0;
  // The HUD text that shows how many special attacks are left; may be null.
  virtual engine::Text* AttacksLeftText() const = 0;
  // The HUD's pause button; may be null.
  virtual engine::Button* PauseButton() const = 0;
  // The skins of the character being played, by the saved skin index; null without one.
  virtual const std::vector<int>* ChosenSkins() const = 0;
  // One more creature killed for the quest's kill goal.
  virtual void CountEnemyDead() = 0;
  // Coins earned in this scene: `amount` goes to the scene's score, `balance` is the coin balance
  // after them.
  virtual void AddScore(int amount, int balance) = 0;

  // The controller's own operations, as the scene's buttons call them too.
  virtual void CheckQuestProgress() = 0;
  virtual void QuestFail() = 0;
  virtual void saveData() = 0;
};

// What companions and the death rules ask of the eating component.
class EatingFace : public engine::Behaviour {
  ENGINE_COMPONENT(EatingFace)
 public:
  // The story scene's eating component, set when it wakes (the same object as GamePlay::ins).
  static inline engine::Ref<EatingFace> current;
  // Set when the player or an escorted ally died; companions stop tracking the spider then. The
  // eating component shows it as GamePlay::mateIsDead.
  static inline bool mateIsDead = false;

  // The next point for a companion to follow, handed out in turn; null once all are taken.
  virtual engine::Transform* GetMaster() = 0;
  // Empties the eating progress bar.
  virtual void EmptyEatBar() = 0;
};
