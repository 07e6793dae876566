#include "frontend/sound.h"

#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/audio/audio.h"

namespace frontend {

Sound::~Sound() {
  if (device_) SDL_CloseAudioDevice(device_);
}

void Sound::Open(bool window) {
  // Without a sound card the ALSA driver would print its search to the terminal: go silent first.
  if (access("/dev/snd", F_OK) != 0 && !SDL_getenv("SDL_AUDIODRIVER")) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = &Sound::Callback;
  want.userdata = this;
  for (int attempt = 0; attempt < 2 && !device_; ++attempt) {
    if (attempt == 1) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) continue;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  }
  const char* asked = SDL_getenv("SDL_AUDIODRIVER");
  const char* driver = SDL_GetCurrentAudioDriver();
  if (window && (!device_ || (driver && std::string(driver) == "dummy" && !(asked && std::string(asked) == "dummy"))))
    engine::Audio::ReportNoDevice();
  if (!device_) return;
  rate_ = have.freq;
  SDL_PauseAudioDevice(device_, 0);
}

void Sound::Pump() {
  std::vector<engine::SoundEvent> events = engine::Audio::DrainEvents();
  if (!device_) return;
  master_ = engine::AudioListener::pause ? 0.f : std::clamp(engine::AudioListener::volume, 0.f, 1.f);
  SDL_LockAudioDevice(device_);
  for (const engine::SoundEvent& e : events) {
    if (e.kind != engine::SoundEvent::Kind::Started) continue;
    // One tone per clip name, between 220 and 880 Hz; clicks are short, other sounds a bit longer.
    size_t h = std::hash<std::string>{}(e.clip);
    float freq = 220.f * std::pow(2.f, float(h % 25) / 12.f);
    float length = e.clip.find("click") != std::string::npos ? 0.05f : 0.18f;
    if (blips_.size() < 32) blips_.push_back({freq, std::clamp(e.volume, 0.f, 1.f) * 0.25f, length, 0.f});
  }
  SDL_UnlockAudioDevice(device_);
}

void Sound::Callback(void* userdata, Uint8* stream, int len) {
  auto* self = static_cast<Sound*>(userdata);
  auto* out = reinterpret_cast<float*>(stream);
  int n = len / int(sizeof(float));
  float master = self->master_.load();
  float dt = 1.f / float(self->rate_);
  for (int i = 0; i < n; ++i) {
    float s = 0;
    for (Blip& b : self->blips_) {
      if (b.left <= 0) continue;
      float env = std::min(1.f, b.left * 30.f);
      s += std::sin(b.phase) * b.volume * env;
      b.phase += 2.f * engine::kPi * b.freq * dt;
      b.left -= dt;
    }
    out[i] = s * master;
  }
  std::erase_if(self->blips_, [](const Blip& b) { return b.left <= 0; });
}

}  // namespace frontend
