#pragma once
// Sound out of the audio model through SDL audio: each sound the game starts is played as a short
// synthesized tone, its pitch picked from the clip's name, at the global volume. Without a sound
// device it uses SDL's silent driver, and a window says so in one line of the log.

#include <SDL.h>

#include <atomic>
#include <vector>

namespace frontend {

class Sound {
 public:
  ~Sound();
  // `window`: a player is listening, so a missing device is worth a line.
  void Open(bool window);
  // Plays what the game started since the last call.
  void Pump();

 private:
  struct Blip {
    float freq, volume, left, phase;
  };
  static void Callback(void* self, Uint8* stream, int len);
  SDL_AudioDeviceID device_ = 0;
  int rate_ = 44100;
  std::atomic<float> master_{1.f};  // the game's volume, copied for the audio thread
  std::vector<Blip> blips_;         // guarded by the device lock
};

}  // namespace frontend
