#include "services/settings_panel.h"

#include <cmath>
#include <cstdio>

#include <algorithm>

#include "platform/audio/audio.h"
#include "platform/camera/camera.h"
#include "platform/core/engine.h"
#include "platform/core/run_statics.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/save/player_options.h"
#include "platform/ui/graphics.h"
#include "services/key_help.h"

using namespace engine;

namespace {
// Open panels, and the frame the last one closed in, for the back key.
int openPanels = 0;
int64_t closedFrame = -1;
ENGINE_RUN_STATIC(openPanels);
ENGINE_RUN_STATIC(closedFrame);
}  // namespace

ENGINE_DESCRIBE(SettingsPanel, Behaviour) {
  using C = SettingsPanel;
  d.Field("window", &C::window);
  d.Field("txtMusic", &C::txtMusic);
  d.Field("txtEffects", &C::txtEffects);
  d.Field("txtSensitivity", &C::txtSensitivity);
  d.Field("txtInvert", &C::txtInvert);
  d.Field("barMusic", &C::barMusic);
  d.Field("barEffects", &C::barEffects);
  d.Field("barSensitivity", &C::barSensitivity);
  d.Field("shadowButtons", &C::shadowButtons);
  d.Field("vegetationButtons", &C::vegetationButtons);
  d.Field("distanceButtons", &C::distanceButtons);
  d.Field("volumeStep", &C::volumeStep);
  d.Field("sensitivityStep", &C::sensitivityStep);
  d.Op("Open", &C::Open);
  d.Op("Close", &C::Close);
  d.Op("MusicDown", &C::MusicDown);
  d.Op("MusicUp", &C::MusicUp);
  d.Op("EffectsDown", &C::EffectsDown);
  d.Op("EffectsUp", &C::EffectsUp);
  d.Op("SensitivityDown", &C::SensitivityDown);
  d.Op("SensitivityUp", &C::SensitivityUp);
  d.Op("ToggleInvert", &C::ToggleInvert);
  d.Op("SetShadows", &C::SetShadows);
  d.Op("SetVegetation", &C::SetVegetation);
  d.Op("SetDrawDistance", &C::SetDrawDistance);
  d.Op("ShowHelp", &C::ShowHelp);
}

namespace {

const Color kLit{0.18f, 0.55f, 0.3f, 0.95f};
const Color kUnlit{0.22f, 0.27f, 0.33f, 0.9f};

// Steps land on whole multiples of the step, so ten presses down from 0.8 reach exactly 0.
float Stepped(float v, float step, int dir) {
  if (!(step > 0)) return v;
  return std::round(v / step + float(dir)) * step;
}

std::string Percent(float v) { return std::to_string(int(std::lround(v * 100.f))) + "%"; }

void Light(const std::vector<Ref<Image>>& buttons, Quality q) {
  for (size_t i = 0; i < buttons.size(); ++i)
    if (Image* img = buttons[i].get()) img->color = int(i) == int(q) ? kLit : kUnlit;
}

void Click(const char* clip) {
  Camera* cam = Camera::main();
  AudioSource::PlayClipAtPoint(clip, cam ? cam->transform()->position() : Vector3{}, 0.6f);
}

}  // namespace

void SettingsPanel::Start() { Refresh(); }

bool SettingsPanel::IsOpen() const { return open_; }

void SettingsPanel::Open() {
  if (!open_) ++openPanels;
  open_ = true;
  Show(window, true);
  Refresh();
  Click("panel_open");
}

void SettingsPanel::Close() {
  if (open_) {
    --openPanels;
    closedFrame = Time::frameCount;
  }
  open_ = false;
  KeyHelp::shown = false;
  Show(window, false);
  Click("panel_close");
}

// A panel that goes away with its scene (or is switched off) while open no longer holds the key.
void SettingsPanel::OnDisable() {
  if (!open_) return;
  open_ = false;
  --openPanels;
  KeyHelp::shown = false;
}

bool SettingsPanel::HoldsBackKey() { return openPanels > 0 || closedFrame == Time::frameCount; }

void SettingsPanel::Update() {
  if (!open_) return;
  // On the release, as the menu's own back key: a desktop keyboard reports a press over several
  // frames, and the menu beneath must not see the same press as its own.
  if (Input::GetKeyUp(KeyCode::Escape)) {
    // The help over the panel goes first; a second press closes the panel.
    if (KeyHelp::shown) KeyHelp::shown = false;
    else Close();
  }
}

void SettingsPanel::StepMusic(int dir) {
  PlayerOptions o = PlayerOptions::Current();
  o.musicVolume = Stepped(o.musicVolume, volumeStep, dir);
  PlayerOptions::Apply(o);
  Refresh();
}

void SettingsPanel::StepEffects(int dir) {
  PlayerOptions o = PlayerOptions::Current();
  o.effectsVolume = Stepped(o.effectsVolume, volumeStep, dir);
  PlayerOptions::Apply(o);
  Refresh();
  Click("button");  // at the new volume, so the player hears what was chosen
}

void SettingsPanel::StepSensitivity(int dir) {
  PlayerOptions o = PlayerOptions::Current();
  o.cameraSensitivity = Stepped(o.cameraSensitivity, sensitivityStep, dir);
  PlayerOptions::Apply(o);
  Refresh();
}

void SettingsPanel::ToggleInvert() {
  PlayerOptions o = PlayerOptions::Current();
  o.invertCamera = !o.invertCamera;
  PlayerOptions::Apply(o);
  Refresh();
}

void SettingsPanel::SetShadows(int level) {
  PlayerOptions o = PlayerOptions::Current();
  o.shadows = Quality(std::clamp(level, 0, 2));
  PlayerOptions::Apply(o);
  Refresh();
}

void SettingsPanel::SetVegetation(int level) {
  PlayerOptions o = PlayerOptions::Current();
  o.vegetation = Quality(std::clamp(level, 0, 2));
  PlayerOptions::Apply(o);
  Refresh();
}

void SettingsPanel::SetDrawDistance(int level) {
  PlayerOptions o = PlayerOptions::Current();
  o.drawDistance = Quality(std::clamp(level, 0, 2));
  PlayerOptions::Apply(o);
  Refresh();
}

void SettingsPanel::ShowHelp() {
  KeyHelp::shown = true;
  Click("panel_open");
}

void SettingsPanel::Refresh() {
  const PlayerOptions& o = PlayerOptions::Current();
  SetText(txtMusic, Percent(o.musicVolume));
  SetText(txtEffects, Percent(o.effectsVolume));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2fx", double(o.cameraSensitivity));
  SetText(txtSensitivity, buf);
  SetText(txtInvert, o.invertCamera ? "ON" : "OFF");
  if (Image* b = barMusic.get()) b->fillAmount = o.musicVolume;
  if (Image* b = barEffects.get()) b->fillAmount = o.effectsVolume;
  if (Image* b = barSensitivity.get()) b->fillAmount = (o.cameraSensitivity - 0.25f) / (3.f - 0.25f);
  Light(shadowButtons, o.shadows);
  Light(vegetationButtons, o.vegetation);
  Light(distanceButtons, o.drawDistance);
}
