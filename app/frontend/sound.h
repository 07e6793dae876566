#pragma once
// Sound out of the audio model through SDL audio: the mixer synthesises every clip the game starts
// and mixes it at the listener's volume and the player's music and effects volumes. Without a sound
// device it uses SDL's silent driver, and a window says so in one line of the log.

#include <SDL.h>

#include <memory>

#include "platform/audio/mixer.h"

namespace frontend {

class Sound {
 public:
  ~Sound();
  // `window`: a player is listening, so a missing device is worth a line.
  void Open(bool window);
  // Hands what the game started since the last call to the mixer.
  void Pump();

 private:
  static void Callback(void* self, Uint8* stream, int len);
  SDL_AudioDeviceID device_ = 0;
  int channels_ = 1;
  std::unique_ptr<engine::Mixer> mixer_;  // guarded by the device lock
};

}  // namespace frontend
