#pragma once
// The player's settings: music and effects volume, camera sensitivity and invert, and the quality
// of shadows, vegetation and draw distance. One template (SettingsPanel) serves the story's pause
// panel and the main menu: their SETTINGS buttons call Open, BACK (or Escape) calls Close. It does
// not touch the time scale, so a paused game stays paused beneath it.
//
// Every change goes through PlayerOptions::Apply at once, so it is in the save and heard (volumes)
// or seen (quality) from the next frame; nothing waits for the panel to close.
//
//   {"target": "#SettingsPanel", "type": "SettingsPanel", "op": "Open"}

#include <string>
#include <vector>

#include "platform/core/describe.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

class SettingsPanel : public engine::Behaviour {
  ENGINE_COMPONENT(SettingsPanel)
 public:
  engine::Ref<engine::GameObject> window;  // shown while the panel is open
  // The values as the player reads them, and the bars beside the volumes and sensitivity.
  engine::Ref<engine::Text> txtMusic, txtEffects, txtSensitivity, txtInvert;
  engine::Ref<engine::Image> barMusic, barEffects, barSensitivity;
  // One button image per quality level (Low, Medium, High), lit for the chosen one.
  std::vector<engine::Ref<engine::Image>> shadowButtons, vegetationButtons, distanceButtons;
  float volumeStep = 0.1f;
  float sensitivityStep = 0.25f;

  void Open();
  void Close();
  bool IsOpen() const;
  void MusicDown() { StepMusic(-1); }
  void MusicUp() { StepMusic(+1); }
  void EffectsDown() { StepEffects(-1); }
  void EffectsUp() { StepEffects(+1); }
  void SensitivityDown() { StepSensitivity(-1); }
  void SensitivityUp() { StepSensitivity(+1); }
  void ToggleInvert();
  // 0 Low, 1 Medium, 2 High.
  void SetShadows(int level);
  void SetVegetation(int level);
  void SetDrawDistance(int level);
  // Opens the key and button help over the panel.
  void ShowHelp();

  // True while a settings panel is open or was closed in this frame: the back key belongs to it
  // then, so the pause panel or the menu beneath must not also take it.
  static bool HoldsBackKey();

  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  void StepMusic(int dir);
  void StepEffects(int dir);
  void StepSensitivity(int dir);
  void Refresh();
  bool open_ = false;
};
