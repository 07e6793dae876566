#pragma once
// Creatures as the player sees them: rigged bodies whose legs step and plant on the ground, and
// the feedback of a fight read from the game's effect events (a flash, knock-back and flinch on a
// hit, a fall onto the back on a death, the prey shrinking into the eater, floating damage
// numbers, a shake of the view on heavy hits, blood, sparks and coins). All of it is drawing: it
// keeps its own state and never writes to the world, so the game runs the same with or without it.

#include <vector>

#include "frontend/renderer.h"

namespace engine {
class GameObject;
class MeshModel;
}  // namespace engine

namespace frontend {

// Once a frame, before the objects: takes the events the game recorded since the last frame.
void BeginCreatures(const FrameView& view);
// An object's model and its particle systems.
void AddModel(const engine::GameObject* go, const engine::MeshModel& model, std::vector<DrawItem>& items);
void AddParticles(const engine::GameObject* go, std::vector<DrawItem>& items);
// After the objects: what outlives them (a falling body, a swallowed prey, sparks), and the shake
// of the view.
void EndCreatures(FrameView& view, std::vector<DrawItem>& items);
// Floating damage numbers over the world, with ImGui, in window coordinates.
void DrawCombatText(int width, int height, const FrameView& view);

}  // namespace frontend
