/*
 * Lays out the data as behaviours that own vectors of structs by value. Those vectors start with
 * three default elements instead of none, and the initialisers inside the structs fill them, so a
 * fresh component already holds complete records. Equipment and skills share the whileAtk enum,
 * and a crafting recipe uses one struct for both its inputs and its result.
 */
#pragma once
// Plain records of the combat kit's inventory, skill and crafting features. The game's own code
// never reads them; their initial values are part of the content contract. Textures, sprites and
// clips are held by name.

#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "world/status_c.h"

// Each name has a fixed number. Give a new name an unused number and leave the old ones alone, so
// that data holding the numbers keeps its meaning.
enum class EqType { Weapon = 0, Armor = 1, Accessory = 2 };
enum class whileAtk { MeleeFwd = 0, Immobile = 1, WalkFree = 2 };
enum class ItType { Usable = 0, Equipment = 1 };

class ItemDataC : public engine::Behaviour {
  ENGINE_COMPONENT(ItemDataC)
 public:
  struct Usable {
    // The public label after the macro states the access again, whatever access the macro leaves
    // in force.
    ENGINE_STRUCT(Usable)
   public:
    std::string itemName;
    std::string icon;
    std::string iconSprite;
    engine::Color spriteColor = engine::Color::white();
    engine::Ref<engine::GameObject> model;
    std::string description;
    std::string description2;
    std::string description3;
    int price = 10;
    int hpRecover = 0;
    int mpRecover = 0;
    int atkPlus = 0;
    int defPlus = 0;
    int matkPlus = 0;
    int mdefPlus = 0;
    bool unusable = false;
    std::string sendMsg;
  };
  struct Equip {
    ENGINE_STRUCT(Equip)
   public:
    std::string itemName;
    std::string icon;
    std::string iconSprite;
    engine::Color spriteColor = engine::Color::white();
    engine::Ref<engine::GameObject> model;
    bool assignAllWeapon = true;
    std::string description;
    std::string description2;
    std::string description3;
    int price = 10;
    int weaponType = 0;
    int attack = 5;
    int defense = 0;
    int magicAttack = 0;
    int magicDefense = 0;
    EqType EquipmentType = EqType::Weapon;
    engine::Ref<engine::GameObject> attackPrefab;
    // Three empty names, so the list has a size of 3 before anything is filled in; code that walks
    // it has to expect empty entries.
    std::vector<std::string> attackCombo{"", "", ""};
    std::string idleAnimation;
    std::string runAnimation;
    std::string rightAnimation;
    std::string leftAnimation;
    std::string backAnimation;
    std::string jumpAnimation;
    std::string jumpUpAnimation;
    whileAtk whileAttack = whileAtk::MeleeFwd;
    float attackSpeed = 0.18f;
    float attackDelay = 0.12f;
    Resist statusResist;
    bool canDoubleJump = false;
    int autoGuard = 0;
    int drainTouch = 0;
    int mpReduce = 0;
  };

  // A member initialiser cannot use bare parentheses, so the vector is written out in full; the 3
  // is a count of default elements, not a value.
  std::vector<Usable> usableItem = std::vector<Usable>(3);
  std::vector<Equip> equipment = std::vector<Equip>(3);
};

struct SkillSetting {
  ENGINE_STRUCT(SkillSetting)
 public:
  std::string skillName;
  std::string icon;
  // Held as a Transform, while castEffect and attackPrefab hold a GameObject, so the references
  // are not interchangeable.
  engine::Ref<engine::Transform> skillPrefab;
  std::string skillAnimation;
  int manaCost = 10;
  float castTime = 0.5f;
  float skillDelay = 0.3f;
  std::string description;
  engine::Ref<engine::GameObject> castEffect;
  std::string sendMsg;
  // Skills start as Immobile, whereas equipment starts as MeleeFwd.
  whileAtk whileAttack = whileAtk::Immobile;
};

struct SkillSlot {
  ENGINE_STRUCT(SkillSlot)
 public:
  std::string skillName;
  int skillId = 0;
  // Starts empty, unlike the other vectors in these records, which begin with two or three
  // elements.
  std::vector<int> unlockConditionId;
  int unlockLevel = 1;
  int skPointUse = 1;
  // Separate from locked: both start false, so a slot that is not locked is not thereby learned.
  bool learned = false;
  bool locked = false;
};

class SkillDataC : public engine::Behaviour {
  ENGINE_COMPONENT(SkillDataC)
 public:
  std::vector<SkillSetting> skill = std::vector<SkillSetting>(3);
};

struct Ingredients {
  ENGINE_STRUCT(Ingredients)
 public:
  // Starts at 1, whereas skillId in SkillSlot starts at 0.
  int itemId = 1;
  ItType itemType = ItType::Usable;
  int quantity = 1;
};

struct CraftData {
  ENGINE_STRUCT(CraftData)
 public:
  std::string itemName;
  // A new recipe is not empty: it has two entries, each with item id 1, type Usable and quantity
  // 1.
  std::vector<Ingredients> ingredient = std::vector<Ingredients>(2);
  Ingredients gotItem;
};

class CraftingDataC : public engine::Behaviour {
  ENGINE_COMPONENT(CraftingDataC)
 public:
  std::vector<CraftData> craftingData = std::vector<CraftData>(3);
};
