#pragma once
// Sound out of the audio model through SDL audio: short synthesized sounds for what the game
// plays. Without a sound device it uses SDL's silent driver and tells the player nothing.

#include <SDL.h>

namespace frontend {

class Sound {
 public:
  ~Sound();
  void Open();
  // Plays what the game started since the last call.
  void Pump();

 private:
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace frontend
