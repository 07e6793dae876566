#pragma once
// The creature AI package: creatures that hunt the player, and the player's side of it.
//
// A creature (CreatureAI) stands idle until a player comes within `noticeRange` (or strikes it),
// then turns and walks to it over the ground through its character controller. In reach it
// rears up for `windUpTime` (the tell: its body leans back), then strikes: the blow lands only if
// the player is still within reach and in front of it, so stepping away during the wind-up dodges
// it. A hit makes it flinch (a heavy enough one breaks off a wind-up) and pushes it back by the
// ragdoll force over its mass. At zero health it raises `onDeath` exactly once, falls onto its
// back and stays there; removing the body is the owner's business.
//
// Creatures hurt the player only through a PlayerDamage component on the player's character,
// which hands the damage to the character's damage receiver (its status component), so the
// status rules (defence, dodge, death) apply. Creatures pick their prey among the enabled
// PlayerDamage components of active characters.
//
// A creature with a LocationBasedDamage (on a child collider: a weak spot) takes its damage
// through its body and such spots only; the game's fire damage leaves it alone.
//
//   creature->Damage(10, TargetKind::Player, playerDamage->transform(), 200.f, false);

#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/event_list.h"
#include "platform/core/named_enum.h"
#include "platform/kit/damage.h"

namespace engine {

class Image;
class Animation;
class MeshModel;
class CreatureAI;

// Who struck a creature. The player is the first kind, 0.
enum class TargetKind { Player = 0, Ally = 1, Creature = 2, Neutral = 3 };

enum class CreatureState { Idle = 0, Chase = 1, WindUp = 2, Strike = 3, Recover = 4, Flinch = 5, Dead = 6 };
ENGINE_NAMED_ENUM(CreatureState, {CreatureState::Idle, "Idle"}, {CreatureState::Chase, "Chase"},
                  {CreatureState::WindUp, "WindUp"}, {CreatureState::Strike, "Strike"},
                  {CreatureState::Recover, "Recover"}, {CreatureState::Flinch, "Flinch"}, {CreatureState::Dead, "Dead"})

// The player's side: creatures hurt the character through it.
class PlayerDamage : public Behaviour {
  ENGINE_COMPONENT(PlayerDamage)
 public:
  // Raised after every blow that reached the character (not after dodged or guarded ones).
  EventList onHurt;

  // Hands `amount` of plain damage to the character's damage receiver and returns what it shows
  // ("Evaded", "Guard", the damage dealt); empty when there is nothing alive to hurt.
  std::string TakeDamage(int amount, Transform* attacker);
  // The character can still be hurt: it is active, this component is enabled and its receiver lives.
  bool Hurtable() const;
  // The attacker of the latest blow; empty before the first.
  Ref<Transform> lastAttacker;

  // Every enabled one on an active object, in the order they were enabled.
  static const std::vector<PlayerDamage*>& All();

  void OnEnable() override;
  void OnDisable() override;
};

// A weak spot: a collider below a creature whose hits count `multiplier` times (a critical hit at
// 2 or more). Its presence also tells the fire damage to leave the creature alone.
class LocationBasedDamage : public Behaviour, public DamageReceiver {
  ENGINE_COMPONENT(LocationBasedDamage)
 public:
  float multiplier = 2.f;

  std::string OnDamage(int amount, int element) override;
  bool IsAlive() const override;
  CreatureAI* creature() const;
};

class CreatureAI : public Behaviour, public DamageReceiver {
  ENGINE_COMPONENT(CreatureAI)
 public:
  std::string creatureName;
  int maxHealth = 100;
  int health = 100;
  float noticeRange = 12.f;  // sees a player this close
  float giveUpRange = 40.f;  // and loses it beyond this
  float walkSpeed = 3.f;     // units per second
  float turnSpeed = 360.f;   // degrees per second
  float attackRange = 1.8f;  // reach of a strike, centre to centre, along the ground
  float strikeArc = 60.f;    // degrees either side of its facing that a strike covers
  int attackDamage = 10;
  float windUpTime = 0.6f;   // the tell before a strike
  float strikeTime = 0.15f;  // the lunge
  float recoverTime = 0.5f;
  float attackCooldown = 0.8f;  // from the end of one strike to the next wind-up
  float mass = 40.f;            // knock-back speed is the ragdoll force over this
  float flinchTime = 0.3f;
  int flinchThreshold = 0;  // lighter hits only shake it; heavier ones break off a wind-up
  float gravity = 20.f;
  Ref<Transform> body;        // the model that leans, lunges, flinches and falls; may be unset
  int tellSkin = -1;          // the skin the body's model wears during a wind-up; -1 for none
  Ref<Image> healthFill;      // a bar that follows the health; may be unset
  Ref<GameObject> healthBar;  // hidden at death; may be unset
  EventList onDeath;          // raised once, at the blow that empties the health
  EventList onStrike;         // raised when a strike lands

  // Read-only state for tests and dumps.
  CreatureState state = CreatureState::Idle;
  bool dead = false;
  Ref<Transform> target;
  TargetKind lastAttackerKind = TargetKind::Neutral;
  Ref<Transform> lastAttacker;

  // The damage operation. `attackerTransform` may be empty; a player that strikes is hunted
  // from then on, wherever it stands. A critical hit counts double.
  void Damage(int amount, TargetKind attacker, Transform* attackerTransform, float ragdollForce, bool critical);
  // The kit's attacks (webs, bites) reach creatures here, as the player's.
  std::string OnDamage(int amount, int element) override;
  bool IsAlive() const override { return !dead; }
  // Its weak spot, if it has one.
  LocationBasedDamage* locationDamage() const { return locationDamage_.get(); }
  // Seconds left of the current wind-up (0 outside one), for the tell.
  float windUpLeft() const { return state == CreatureState::WindUp ? stateTime_ : 0.f; }

  void Awake() override;
  void Update() override;
  void LateUpdate() override;

 private:
  void Think(float dt);
  void PickTarget();
  void Move(const Vector3& horizontal, float dt);
  void Enter(CreatureState s, float seconds);
  void Strike();
  void Die();
  void Pose(float dt);
  void Gait(bool walking);

  Ref<LocationBasedDamage> locationDamage_;
  Ref<Animation> anim_;
  Ref<MeshModel> model_;
  int restSkin_ = -1;
  bool provoked_ = false;  // struck by the player: hunts it beyond noticeRange
  float stateTime_ = 0.f;
  float cooldown_ = 0.f;
  float fallSpeed_ = 0.f;
  float deathTime_ = 0.f;
  float flinchShake_ = 0.f;
  Vector3 knock_{};
  Quaternion facing_{};
  bool turn_ = false;
  bool walking_ = false;
  bool poseSet_ = false;
  Vector3 bodyRestPos_{};
  Quaternion bodyRestRot_{};
};

}  // namespace engine
