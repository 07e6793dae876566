/*
 * Binds the field names of the item, skill and crafting records to their members and holds no
 * other logic. Each struct is described on its own, and the behaviours at the top expose just
 * their vectors, so an element's fields come from the struct's description and not from the
 * behaviour's. A new member needs a line here as well as its declaration, or it stays out of the
 * description.
 */
#include "world/kit_records.h"

using U = ItemDataC::Usable;
using E = ItemDataC::Equip;

// The quoted name is separate from the member pointer. Renaming a member leaves the described name
// as it was, while editing the string breaks a match with data that uses the old name.
ENGINE_DESCRIBE_STRUCT(ItemDataC::Usable) {
  d.Field("itemName", &U::itemName);
  d.Field("icon", &U::icon);
  d.Field("iconSprite", &U::iconSprite);
  d.Field("spriteColor", &U::spriteColor);
  d.Field("model", &U::model);
  d.Field("description", &U::description);
  d.Field("description2", &U::description2);
  d.Field("description3", &U::description3);
  d.Field("price", &U::price);
  d.Field("hpRecover", &U::hpRecover);
  d.Field("mpRecover", &U::mpRecover);
  d.Field("atkPlus", &U::atkPlus);
  d.Field("defPlus", &U::defPlus);
  d.Field("matkPlus", &U::matkPlus);
  d.Field("mdefPlus", &U::mdefPlus);
  d.Field("unusable", &U::unusable);
  d.Field("sendMsg", &U::sendMsg);
}

// Many fields also occur in Usable, but the two structs have no common base, so a change to a
// shared field such as price has to be made in both.
ENGINE_DESCRIBE_STRUCT(ItemDataC::Equip) {
  d.Field("itemName", &E::itemName);
  d.Field("icon", &E::icon);
  d.Field("iconSprite", &E::iconSprite);
  d.Field("spriteColor", &E::spriteColor);
  d.Field("model", &E::model);
  d.Field("assignAllWeapon", &E::assignAllWeapon);
  d.Field("description", &E::description);
  d.Field("description2", &E::description2);
  d.Field("description3", &E::description3);
  d.Field("price", &E::price);
  d.Field("weaponType", &E::weaponType);
  d.Field("attack", &E::attack);
  d.Field("defense", &E::defense);
  d.Field("magicAttack", &E::magicAttack);
  d.Field("magicDefense", &E::magicDefense);
  // The capital E follows the member's spelling, unlike the neighbouring names; the string must
  // keep it to match.
  d.Field("EquipmentType", &E::EquipmentType);
  d.Field("attackPrefab", &E::attackPrefab);
  d.Field("attackCombo", &E::attackCombo);
  d.Field("idleAnimation", &E::idleAnimation);
  d.Field("runAnimation", &E::runAnimation);
  d.Field("rightAnimation", &E::rightAnimation);
  d.Field("leftAnimation", &E::leftAnimation);
  d.Field("backAnimation", &E::backAnimation);
  d.Field("jumpAnimation", &E::jumpAnimation);
  d.Field("jumpUpAnimation", &E::jumpUpAnimation);
  d.Field("whileAttack", &E::whileAttack);
  d.Field("attackSpeed", &E::attackSpeed);
  d.Field("attackDelay", &E::attackDelay);
  // A record of type Resist, not a plain value; its own fields are not part of this list.
  d.Field("statusResist", &E::statusResist);
  d.Field("canDoubleJump", &E::canDoubleJump);
  d.Field("autoGuard", &E::autoGuard);
  d.Field("drainTouch", &E::drainTouch);
  d.Field("mpReduce", &E::mpReduce);
}

ENGINE_DESCRIBE(ItemDataC, engine::Behaviour) {
  d.Field("usableItem", &ItemDataC::usableItem);
  d.Field("equipment", &ItemDataC::equipment);
}

// The alias S is local to this block, which lets the SkillSlot block below reuse the letter,
// whereas U and E hold for the whole file.
ENGINE_DESCRIBE_STRUCT(SkillSetting) {
  using S = SkillSetting;
  d.Field("skillName", &S::skillName);
  d.Field("icon", &S::icon);
  d.Field("skillPrefab", &S::skillPrefab);
  d.Field("skillAnimation", &S::skillAnimation);
  d.Field("manaCost", &S::manaCost);
  d.Field("castTime", &S::castTime);
  d.Field("skillDelay", &S::skillDelay);
  d.Field("description", &S::description);
  d.Field("castEffect", &S::castEffect);
  d.Field("sendMsg", &S::sendMsg);
  d.Field("whileAttack", &S::whileAttack);
}

ENGINE_DESCRIBE_STRUCT(SkillSlot) {
  using S = SkillSlot;
  d.Field("skillName", &S::skillName);
  d.Field("skillId", &S::skillId);
  d.Field("unlockConditionId", &S::unlockConditionId);
  d.Field("unlockLevel", &S::unlockLevel);
  d.Field("skPointUse", &S::skPointUse);
  d.Field("learned", &S::learned);
  d.Field("locked", &S::locked);
}

ENGINE_DESCRIBE(SkillDataC, engine::Behaviour) { d.Field("skill", &SkillDataC::skill); }

// Serves two places in CraftData: the elements of ingredient and the single gotItem.
ENGINE_DESCRIBE_STRUCT(Ingredients) {
  d.Field("itemId", &Ingredients::itemId);
  d.Field("itemType", &Ingredients::itemType);
  d.Field("quantity", &Ingredients::quantity);
}

ENGINE_DESCRIBE_STRUCT(CraftData) {
  d.Field("itemName", &CraftData::itemName);
  d.Field("ingredient", &CraftData::ingredient);
  d.Field("gotItem", &CraftData::gotItem);
}

// Exposes the outer list only; each recipe and its ingredients are covered by the two struct
// descriptions above.
ENGINE_DESCRIBE(CraftingDataC, engine::Behaviour) { d.Field("craftingData", &CraftingDataC::craftingData); }
