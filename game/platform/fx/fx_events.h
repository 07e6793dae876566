#pragma once
// What happened in a fight, for the front end to show: a hit, a death, a creature eaten, an attack
// thrown. The game records an event where the thing happens and never reads one back, so drawing
// can follow the fight without any say in it. Headless runs record too; the buffer keeps only the
// latest events, so nothing grows when nobody drains it.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/render/model.h"

namespace engine {

// A creature's look at one moment: every model in its tree, placed in the world. Kept by an event
// so the front end can go on drawing a creature the game has already removed.
struct FxLook {
  struct Piece {
    Matrix4x4 world;
    std::vector<ModelPart> parts;
    std::vector<Color> colors;  // each part's colour, resolved through the skin
    RigKind rig = RigKind::None;
    float rigSize = 1.f;
    Color limb;
  };
  std::vector<Piece> pieces;
  Vector3 position;
  Quaternion rotation;

  // Null when nothing in the tree has a model.
  static std::shared_ptr<const FxLook> Of(const GameObject* go);
};

struct FxEvent {
  enum class Kind { Hit, Died, Eaten, Attack };
  Kind kind = Kind::Hit;
  uint64_t subject = 0;                // who was hit, died, was eaten; who attacked
  uint64_t other = 0;                  // the attacker, the eater, the body left behind, the one attacked
  Vector3 position;                    // the subject's position then
  Vector3 direction;                   // a hit's push, unit length; zero when the game did not say
  float amount = 0.f;                  // damage dealt
  float force = 0.f;                   // a hit's push, as the game gave it
  int element = 0;                     // a hit's element: 0 plain, 1 fire
  std::string text;                    // what a hit shows: the damage, or "Evaded", "Guard"...
  std::shared_ptr<const FxLook> look;  // deaths and meals
};

class FxEvents {
 public:
  static constexpr size_t kCapacity = 128;

  static void Record(FxEvent e);
  static void Hit(const GameObject* subject, const GameObject* attacker, float amount, std::string text,
                  int element = 0, Vector3 direction = {}, float force = 0.f);
  // `body` is what the game left in its place; without `keepLook` the creature stays and poses
  // its own death, so the event carries no look.
  static void Died(const GameObject* subject, const GameObject* body, bool keepLook = true);
  static void Eaten(const GameObject* prey, const GameObject* eater);
  static void Attack(const GameObject* attacker, const GameObject* target);

  // The events since the last drain, oldest first.
  static std::vector<FxEvent> Drain();
  // Every event recorded since the world began, drained or not.
  static uint64_t recordedCount();
  static void Clear();
};

}  // namespace engine
