#pragma once
// The autoplayer: plays the story from the saved quest on, the way a player with the touch
// controls would. Each frame it looks only at what is on the screen (the objective line, which
// panels are up, the creatures, insects, allies, rocks, markers and home in sight, its own
// spider's pose and health, the camera) and answers with input: the stick's axes, held keys (E
// eats, P picks up, F drops), a tap of the attack key, and button presses on the panels. It never
// writes game state.

#include <functional>
#include <string>

#include "platform/core/math.h"

namespace engine {
class GameObject;
}

class Autoplayer {
 public:
  // Presses a button by its object path (the runner's click, so a window's click travels the same road).
  using ClickFn = std::function<bool(const std::string& path, std::string* why)>;
  explicit Autoplayer(ClickFn click);

  // Looks at the frame that was drawn last and sets the input for the next one.
  void Think(float dt);
  // Lets go of every key and the stick.
  void Release();

  // The story has ended (the end-of-story panel is up) or a quest failed; it stops then.
  bool storyEnded() const { return ended_; }
  bool failed() const { return failed_; }
  // What it is doing, for the log and for tests that want to say why a quest took long.
  const std::string& doing() const { return doing_; }

 private:
  struct Plan {
    bool eat = false, kill = false, find = false, carry = false, rocks = false, home = false, shoot = false,
         lead = false, queen = false;
  };
  static Plan ReadObjective(const std::string& text);
  void PlayQuest(float dt, engine::GameObject* spider, const Plan& plan);
  void Steer(engine::GameObject* spider, engine::Vector3 to, float speed);
  void Tap(int key);
  void Hold(int key, bool down);

  ClickFn click_;
  bool ended_ = false, failed_ = false;
  float panelFor_ = 0.f;  // how long the panel now up has been on screen
  std::string doing_, lastDoing_;
  float traceFor_ = 0.f;
  int tapped_ = -1;    // a key pressed last frame, let go this one
  unsigned held_ = 0;  // bit per key of E, P, F
  // Getting unstuck: when the spider has not moved for a while, it walks sideways for a moment.
  engine::Vector3 lastPos_{};
  float stuckFor_ = 0.f, sidestepFor_ = 0.f, sideSign_ = 1.f;
};
