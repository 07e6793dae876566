#pragma once
// Boss mode's two saved integers. The key fields may be changed; each read and write uses the
// field's current value.

#include <string>

#include "state/save_keys.h"

class GlobalValues {
 public:
  static inline std::string bossLevel = SaveKeys::kBossLevelIndex;
  static inline std::string currentFireAbilityCount = SaveKeys::kCurrentFireAbility;

  static int BossLevelIndex();
  static void SetBossLevelIndex(int value);
  static int CurrentFireAttackCount();
  static void SetCurrentFireAttackCount(int value);
};
