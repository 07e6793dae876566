/*
 * Keeps no values in memory: each call goes to the settings store under whatever string the key
 * field holds at that moment, and an absent key reads as 0.
 */
#include "state/global_values.h"

#include "platform/core/run_statics.h"
#include "platform/save/save_store.h"

ENGINE_RUN_STATIC(GlobalValues::bossLevel);
ENGINE_RUN_STATIC(GlobalValues::currentFireAbilityCount);

int GlobalValues::BossLevelIndex() { return engine::Settings::GetInt(bossLevel, 0); }
void GlobalValues::SetBossLevelIndex(int value) { engine::Settings::SetInt(bossLevel, value); }
int GlobalValues::CurrentFireAttackCount() { return engine::Settings::GetInt(currentFireAbilityCount, 0); }
void GlobalValues::SetCurrentFireAttackCount(int value) { engine::Settings::SetInt(currentFireAbilityCount, value); }
