#include "frontend/sound.h"

#include <unistd.h>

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
  want.channels = 2;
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
  mixer_ = std::make_unique<engine::Mixer>(have.freq, have.channels == 2 ? 2 : 1);
  mixer_->PrepareAll();  // before the device runs, so no frame waits for a recipe
  channels_ = have.channels == 2 ? 2 : 1;
  SDL_PauseAudioDevice(device_, 0);
}

void Sound::Pump() {
  if (!device_ || !mixer_) {
    engine::Audio::DrainEvents();  // nobody listens: do not let them pile up
    return;
  }
  SDL_LockAudioDevice(device_);
  mixer_->Pump();
  SDL_UnlockAudioDevice(device_);
}

void Sound::Callback(void* userdata, Uint8* stream, int len) {
  auto* self = static_cast<Sound*>(userdata);
  auto* out = reinterpret_cast<float*>(stream);
  const int n = len / int(sizeof(float));
  if (self->mixer_) self->mixer_->Mix(out, n / self->channels_);
  else std::fill(out, out + n, 0.f);
}

}  // namespace frontend
