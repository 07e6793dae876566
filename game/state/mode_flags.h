#pragma once
// Switches that the menu sets for the scene it leads to: kept in memory for the run (across scene
// loads, never saved). The story's quest controller reads the free-mode switch as
// `QuestManager::freeModeActive`; it lives here so the menu can set it without knowing the story.

struct ModeFlags {
  static inline bool freeModeActive = false;
};
