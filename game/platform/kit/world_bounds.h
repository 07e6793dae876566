#pragma once
// The world's edge. The first terrain in the collision world is the whole world: an invisible
// wall stands `kWallInset` inside its edge, and whatever sinks more than `kFallDepth` below its
// surface (a character through a seam, a body pushed off a slope, a creature spawned underground)
// is lifted back on top of it, its fall forgotten. Characters and rigid bodies are kept in; a
// thing carried by another (a body under the spider's mouth) goes where its carrier goes.
//
// It takes part in the frame by itself: every few fixed steps it looks at every character and
// body, so nothing is kept while the game is paused. The player's motor also keeps its character
// inside the wall right after each move, so the player is never drawn past it. Without a
// terrain there is no edge.

namespace engine {

class Transform;

class WorldBounds {
 public:
  static constexpr float kWallInset = 1.5f;
  static constexpr float kFallDepth = 2.f;
  // Fixed steps between two looks at everything.
  static constexpr int kStepsBetweenChecks = 5;

  // Moves `t` back inside the wall (x and z only), keeping `radius` from it. True when it moved.
  static bool KeepInside(Transform& t, float radius);
  // One look at every character and body now; returns how many were moved.
  static int Enforce();
};

}  // namespace engine
