#pragma once
// The status of every character that can be hurt (the player, its pets, allies and creatures), and
// the death rules of the story: the player's death fails the quest, an enemy's death counts a kill
// and pays, an escorted ally's death in the escort quests fails the quest, and every death may
// leave a death body. The story is reached through its faces (world/story_face.h); outside the
// story scene only the rules that need no quest apply.

#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/kit/damage.h"

class EatingFace;
class QuestFace;
class spawnEnemy;
namespace engine {
class MeshModel;
class MinimapMarker;
class UiMasterC;
}  // namespace engine

// Element numbers: 0 Normal, 1 Fire, 2 Ice, 3 Earth, 4 Lightning.
enum class Elementala { Normal = 0, Fire = 1, Ice = 2, Earth = 3, Lightning = 4 };

struct ElementalEffective {
  ENGINE_STRUCT(ElementalEffective)
 public:
  std::string elementName;
  int effective = 100;  // percent; 100 is normal damage
};

struct Resist {
  ENGINE_STRUCT(Resist)
 public:
  int poisonResist = 0;
  int silenceResist = 0;
  int webResist = 0;
  int stunResist = 0;
};

struct HiddenStat {
  ENGINE_STRUCT(HiddenStat)
 public:
  bool doubleJump = false;
  int drainTouch = 0;
  int autoGuard = 0;  // percent chance to guard a hit automatically
  int mpReduce = 0;
};

class StatusC : public engine::Behaviour, public engine::DamageReceiver {
  ENGINE_COMPONENT(StatusC)
 public:
  std::string characterName;
  int characterId = 0;
  int level = 1;
  int atk = 0;
  int def = 0;
  int matk = 0;
  int mdef = 0;
  int exp = 0;
  int maxExp = 100;
  int maxHealth = 100;
  int health = 100;
  int maxMana = 100;
  float mana = 100.f;
  engine::Ref<engine::MeshModel> heroDB;
  int statusPoint = 0;
  int skillPoint = 0;
  bool dead = false;
  bool immortal = false;
  bool temp = false;
  engine::Ref<QuestFace> Quest;     // the story's quest controller (world/story_face.h)
  engine::Ref<EatingFace> manager;  // the story's eating component
  engine::Ref<spawnEnemy> Enemy;
  engine::Ref<engine::GameObject> player;
  engine::Ref<engine::GameObject> mainModel;
  int addAtk = 0;
  int addDef = 0;
  int addMatk = 0;
  int addMdef = 0;
  engine::Ref<engine::GameObject> deathBody;  // template; may be unset
  std::string spawnPointName;
  int buffAtk = 0;
  int buffDef = 0;
  int buffMatk = 0;
  int buffMdef = 0;
  int weaponAtk = 0;
  int weaponMatk = 0;
  bool poison = false;
  bool silence = false;
  bool web = false;
  bool stun = false;
  bool freeze = false;
  bool dodge = false;
  bool brave = false;
  bool barrier = false;
  bool mbarrier = false;
  bool faith = false;
  engine::Ref<engine::GameObject> poisonEffect;
  engine::Ref<engine::GameObject> silenceEffect;
  engine::Ref<engine::GameObject> stunEffect;
  engine::Ref<engine::GameObject> webbedUpEffect;
  std::string stunAnimation;
  std::string webbedUpAnimation;
  std::vector<ElementalEffective> elementEffective{
      {"Normal", 100}, {"Fire", 100}, {"Ice", 100}, {"Earth", 100}, {"Lightning", 100}};
  Resist statusResist;
  Resist eqResist;
  Resist totalResist;
  HiddenStat hiddenStatus;
  bool useMecanim = false;
  std::string sendMsgWhenDead;
  engine::Ref<engine::MinimapMarker> myMap;
  engine::Ref<engine::UiMasterC> uiMasterC;

  std::string OnDamage(int amount, int element) override;
  bool IsAlive() const override { return !dead && enabled(); }
  void Heal(int hp, int mp);
  void gainEXP(int gain);
  void Death();
  // Brought back after a death (the story's revive): alive and enabled again, its death rules armed
  // for the next death, and the body it left behind gone. Health and mana are the caller's to give.
  void Revive();

  void Start() override;

 private:
  void LevelUp();
  bool deathRan_ = false;
  engine::Ref<engine::GameObject> body_;  // the death body left at the last death
};
