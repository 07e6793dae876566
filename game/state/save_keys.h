#pragma once
// Every fixed key of the saved state, and the currency of the coin balance. Keys that the scenes
// choose (a fire ability's key, skin and character-item names) are not listed here.

#include <array>
#include <string_view>

#include "platform/save/save_store.h"

namespace SaveKeys {

inline constexpr const char* kCurrentQuest = "currentQuest";
inline constexpr const char* kTutorial = "Tutorial";
inline constexpr const char* kActiveP2 = "activeP2";
inline constexpr const char* kActiveP3 = "activeP3";
inline constexpr const char* kPlayer = "Player";
inline constexpr const char* kSetTexture = "setTexture";
inline constexpr const char* kMode = "Mode";
inline constexpr const char* kDemo = "demo";
inline constexpr const char* kWebMode = "WebMode";
inline constexpr const char* kMusic = "Music";
inline constexpr const char* kAttackCount = "AttackCount";
inline constexpr const char* kWebLevel = "WebLevel";
inline constexpr const char* kBossLevelIndex = "Boss Level Index";
inline constexpr const char* kCurrentFireAbility = "Current Fire Ability";
inline constexpr const char* kPlayerX = "PlayerX";
inline constexpr const char* kPlayerY = "PlayerY";
inline constexpr const char* kPlayerZ = "PlayerZ";
inline constexpr const char* kGameEnd = "gameEnd";
inline constexpr const char* kScore = "Score";
inline constexpr const char* kPlayerIndex = "PlayerIndex";
inline constexpr const char* kTotalScore = "TotalScore";

inline constexpr const char* kCoins = "coins";  // a currency, not a setting

struct KeyInfo {
  const char* key;
  engine::Settings::Type type;
  const char* defaultValue;  // what the game reads when the key is absent, as Settings::Entry text
};

using Type = engine::Settings::Type;
inline constexpr std::array<KeyInfo, 21> kTable{{
    {kCurrentQuest, Type::Int, "0"},   {kTutorial, Type::Int, "0"},
    {kActiveP2, Type::Int, "0"},       {kActiveP3, Type::Int, "0"},
    {kPlayer, Type::Int, "0"},         {kSetTexture, Type::Int, "0"},
    {kMode, Type::String, ""},         {kDemo, Type::Int, "0"},
    {kWebMode, Type::Int, "0"},        {kMusic, Type::Int, "1"},
    {kAttackCount, Type::Int, "2"},    {kWebLevel, Type::Int, "0"},
    {kBossLevelIndex, Type::Int, "0"}, {kCurrentFireAbility, Type::Int, "0"},
    {kPlayerX, Type::Float, "0"},      {kPlayerY, Type::Float, "0"},
    {kPlayerZ, Type::Float, "0"},      {kGameEnd, Type::Int, "0"},
    {kScore, Type::Int, "0"},          {kPlayerIndex, Type::Int, "0"},
    {kTotalScore, Type::Int, "0"},
}};

// The table's row for KEY, or null for a key the table does not fix.
constexpr const KeyInfo* Find(std::string_view key) {
  for (const KeyInfo& info : kTable)
    if (key == info.key) return &info;
  return nullptr;
}

}  // namespace SaveKeys
