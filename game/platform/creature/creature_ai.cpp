/*
 * Runs a melee creature as a state machine that finds a player, walks up, winds up, strikes and
 * recovers, and passes damage both ways. Enabled PlayerDamage components sit in a shared registry,
 * which the creature searches for its target. Update counts down the timers, picks the target,
 * changes state and moves; LateUpdate then applies the stored turn and poses the body from the
 * current state. Incoming hits reach CreatureAI::Damage, directly or through a receiver, and can
 * provoke, push, interrupt or kill it. Once dead is set, thinking stops but posing goes on, so the
 * death roll can play.
 */
#include "platform/creature/creature_ai.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/animation.h"
#include "platform/audio/audio.h"
#include "platform/core/run_statics.h"
#include "platform/core/time.h"
#include "platform/fx/fx_events.h"
#include "platform/physics/character_controller.h"
#include "platform/render/model.h"
#include "platform/ui/graphics.h"

namespace engine {

namespace {

std::vector<PlayerDamage*>& Registry() {
  static std::vector<PlayerDamage*> all;
  return all;
}

// Dropping the height makes ranges and angles work on the ground plane, so a target on a step or
// slope is judged by its horizontal distance.
Vector3 Flat(Vector3 v) {
  v.y = 0.f;
  return v;
}

bool HasClip(const Animation* a, const std::string& name) {
  for (const AnimationClip& c : a->clips)
    if (c.name == name) return true;
  return false;
}

// Knock-back never flings a creature across the arena, whatever the force.
constexpr float kMaxKnock = 10.f;

}  // namespace

// --- PlayerDamage ----------------------------------------------------------------------------

const std::vector<PlayerDamage*>& PlayerDamage::All() { return Registry(); }

void PlayerDamage::OnEnable() {
  auto& all = Registry();
  // The search keeps each component in the registry once, even if OnEnable runs again without an
  // OnDisable between.
  if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}

void PlayerDamage::OnDisable() { std::erase(Registry(), this); }

// Being hurtable needs a receiver that is alive, so TakeDamage can use the receiver without a null
// test of its own after calling this.
bool PlayerDamage::Hurtable() const {
  if (!isActiveAndEnabled()) return false;
  DamageReceiver* r = FindDamageReceiver(gameObject());
  return r && r->IsAlive();
}

std::string PlayerDamage::TakeDamage(int amount, Transform* attacker) {
  if (!Hurtable()) return {};
  lastAttacker = attacker;
  std::string shown = FindDamageReceiver(gameObject())->OnDamage(amount, 0);
  // The receiver's text tells whether the hit landed: "12" or "-5" fires onHurt, while a word or
  // an empty text does not. The cast matters because isdigit is undefined for negative char
  // values.
  bool landed = !shown.empty() && (std::isdigit(static_cast<unsigned char>(shown[0])) || shown[0] == '-');
  if (landed) onHurt.Invoke();
  return shown;
}

// --- LocationBasedDamage ---------------------------------------------------------------------

CreatureAI* LocationBasedDamage::creature() const { return GetComponentInParent<CreatureAI>(); }

bool LocationBasedDamage::IsAlive() const {
  CreatureAI* c = creature();
  return c && c->IsAlive();
}

std::string LocationBasedDamage::OnDamage(int amount, int) {
  CreatureAI* c = creature();
  if (!c || !c->IsAlive()) return std::to_string(amount);
  // Rounds halves away from zero: 5 at a multiplier of 1.5 is 7.5 and deals 8. The force passed on
  // is 0, so hits through this component do not push the creature.
  int dealt = int(std::lround(double(amount) * double(multiplier)));
  c->Damage(dealt, TargetKind::Player, nullptr, 0.f, false);
  return std::to_string(dealt);
}

// --- CreatureAI ------------------------------------------------------------------------------

void CreatureAI::Awake() {
  locationDamage_ = GetComponentInChildren<LocationBasedDamage>(true);
  anim_ = GetComponent<Animation>();
  if (health > maxHealth) health = maxHealth;
  if (Transform* b = body.get()) {
    // Pose builds every posture as an offset from this rest pose, so it has to be taken before the
    // first pose is written.
    bodyRestPos_ = b->localPosition();
    bodyRestRot_ = b->localRotation();
    model_ = b->gameObject()->GetComponent<MeshModel>();
    if (model_) restSkin_ = model_->skin;
  }
}

// stateTime_ counts down in Think. Idle and Chase never read it, so they are entered with 0.
void CreatureAI::Enter(CreatureState s, float seconds) {
  state = s;
  stateTime_ = seconds;
}

void CreatureAI::PickTarget() {
  Vector3 here = transform()->position();
  if (Transform* t = target.get()) {
    auto* pd = t->gameObject()->GetComponent<PlayerDamage>();
    // A target is kept out to giveUpRange but normally found only within noticeRange. With 10 and
    // 20, a player at 15 is still chased but not newly noticed, which avoids flickering at the
    // edge.
    if (!pd || !pd->Hurtable() || Vector3::Distance(Flat(t->position()), Flat(here)) > giveUpRange) {
      target.Reset();
      provoked_ = false;
    }
  }
  if (target) return;
  // A provoked creature searches the wider range, so a hit from beyond noticeRange can still draw
  // it to the nearest player.
  float range = provoked_ ? giveUpRange : noticeRange;
  // Squared distances are compared, and starting best at the range limit rejects players beyond it
  // without a separate test.
  float best = range * range;
  for (PlayerDamage* pd : PlayerDamage::All()) {
    if (!pd->Hurtable()) continue;
    float d = Flat(pd->transform()->position() - here).sqrMagnitude();
    if (d <= best) {
      best = d;
      target = pd->transform();
    }
  }
  if (!target) provoked_ = false;
}

void CreatureAI::Update() {
  float dt = Time::deltaTime;
  // A paused frame has no time to spend, and a dead creature no longer thinks.
  if (dt <= 0.f || dead) return;
  cooldown_ -= dt;
  Think(dt);
}

void CreatureAI::Think(float dt) {
  stateTime_ -= dt;
  if (flinchShake_ > 0.f) flinchShake_ -= dt;
  PickTarget();
  Transform* t = target.get();
  Vector3 to = t ? Flat(t->position() - transform()->position()) : Vector3{};
  float dist = to.magnitude();
  // With no target, or one exactly overhead, there is no direction to normalise, so the creature's
  // own forward stands in.
  Vector3 dir = dist > 1e-4f ? to / dist : transform()->forward();
  Vector3 wish{};
  auto face = [&](float rate) {
    if (!t || dist < 1e-4f) return;
    // The turn is only stored here and applied in LateUpdate, so the rest of this step, including
    // Strike, still measures against the old facing.
    facing_ = Quaternion::RotateTowards(transform()->rotation(), Quaternion::LookRotation(dir), rate * dt);
    turn_ = true;
  };

  switch (state) {
    case CreatureState::Idle:
      if (t) Enter(CreatureState::Chase, 0.f);
      break;
    case CreatureState::Chase: {
      if (!t) {
        Enter(CreatureState::Idle, 0.f);
        break;
      }
      face(turnSpeed);
      float angle = Vector3::Angle(Flat(transform()->forward()), dir);
      // It walks on to 85% of its reach: with attackRange 2 it stops at 1.7, so a small step back
      // does not at once put the target out of range.
      if (dist > attackRange * 0.85f) wish = dir * walkSpeed;
      // A wind-up needs the target within half of strikeArc to either side, while Strike accepts
      // the full value. At 90, it starts within 45 degrees and still hits at up to 90.
      if (dist <= attackRange && cooldown_ <= 0.f && angle <= strikeArc * 0.5f) {
        wish = {};
        Enter(CreatureState::WindUp, windUpTime);
      }
      break;
    }
    case CreatureState::WindUp:
      // It keeps turning to follow, slowly: a player that circles or backs off slips the blow.
      face(turnSpeed * 0.3f);
      if (stateTime_ <= 0.f) {
        // The state changes before the blow, so if a listener hurts the creature in return, the
        // flinch rule sees a strike under way, and a death is not overwritten. The damage falls at
        // this moment; strikeTime only holds the posture.
        Enter(CreatureState::Strike, strikeTime);
        Strike();
      }
      break;
    case CreatureState::Strike:
      if (stateTime_ <= 0.f) Enter(CreatureState::Recover, recoverTime);
      break;
    case CreatureState::Recover:
      if (stateTime_ <= 0.f) {
        // The cooldown starts when recovery ends, so it adds to the wind-up, strike and recovery
        // times. A flinch leaves it as it was.
        cooldown_ = attackCooldown;
        Enter(t ? CreatureState::Chase : CreatureState::Idle, 0.f);
      }
      break;
    case CreatureState::Flinch:
      if (stateTime_ <= 0.f) Enter(t ? CreatureState::Chase : CreatureState::Idle, 0.f);
      break;
    case CreatureState::Dead: break;
  }
  Move(wish + knock_, dt);
  // Exponential decay keeps the push nearly independent of frame rate. At the cap of 10 the whole
  // slide comes to about 10 / 6, or 1.7 units; the next line ends the endless tail.
  knock_ *= std::exp(-6.f * dt);
  if (knock_.sqrMagnitude() < 1e-4f) knock_ = {};
  // Only intended walking counts, so a creature sliding from a knock does not play its walk.
  Gait(wish.sqrMagnitude() > 0.f);
}

void CreatureAI::Strike() {
  Transform* t = target.get();
  // The target was picked before the wind-up ended and may be gone or out of reach by now, so
  // everything is measured afresh.
  if (!t) return;
  Vector3 to = Flat(t->position() - transform()->position());
  float dist = to.magnitude();
  float angle = dist > 1e-4f ? Vector3::Angle(Flat(transform()->forward()), to) : 0.f;
  // The lunge carries a little past the standing reach.
  if (dist > attackRange + 0.25f || angle > strikeArc) return;
  auto* pd = t->gameObject()->GetComponent<PlayerDamage>();
  if (!pd) return;
  FxEvents::Attack(gameObject(), t->gameObject());
  pd->TakeDamage(attackDamage, transform());
  // Fires when the blow reaches the player, whether or not the receiver let it do harm, since the
  // result of TakeDamage is not looked at.
  onStrike.Invoke();
}

void CreatureAI::Move(const Vector3& horizontal, float dt) {
  auto* cc = GetComponent<CharacterController>();
  // Without a usable controller the transform is moved directly, with no gravity and no collision
  // from this code.
  if (!cc || !cc->enabled() || !cc->inWorld()) {
    if (horizontal.sqrMagnitude() > 0.f) transform()->SetPosition(transform()->position() + horizontal * dt);
    return;
  }
  // On the ground a fall speed of 1 keeps pressing the controller down, so it stays in contact on
  // slopes. In the air, speed grows by gravity, a positive number, up to 30.
  fallSpeed_ = cc->isGrounded() ? 1.f : std::min(fallSpeed_ + gravity * dt, 30.f);
  Vector3 motion = horizontal * dt + Vector3::down() * (fallSpeed_ * dt);
  cc->Move(motion);
}

void CreatureAI::Gait(bool walkingNow) {
  if (walkingNow == walking_ && poseSet_) return;
  walking_ = walkingNow;
  Animation* a = anim_.get();
  if (!a) return;
  const char* clip = walkingNow ? "walk" : "idle";
  // A model without an idle clip simply stops its walk, and one with neither clip is left alone.
  if (HasClip(a, clip)) a->CrossFade(clip, 0.15f);
  else if (!walkingNow && HasClip(a, "walk")) a->Stop("walk");
}

void CreatureAI::Damage(int amount, TargetKind attacker, Transform* attackerTransform, float ragdollForce,
                        bool critical) {
  // Death is final and non-positive amounts are ignored, so this cannot be used to heal.
  if (dead || amount <= 0) return;
  int dealt = critical ? amount * 2 : amount;
  health -= dealt;
  AudioSource::PlayClipAtPoint("hit", transform()->position());
  lastAttackerKind = attacker;
  lastAttacker = attackerTransform;
  // A player's hit provokes even when no transform is given, as with both OnDamage paths;
  // PickTarget then searches for someone to blame.
  if (attacker == TargetKind::Player) {
    provoked_ = true;
    if (attackerTransform)
      if (auto* pd = attackerTransform->GetComponentInParent<PlayerDamage>(); pd && pd->Hurtable())
        target = pd->transform();
  }
  // Force divided by mass is added as speed: 100 on a mass of 50 adds 2 units per second. The mass
  // test also avoids dividing by zero.
  if (ragdollForce > 0.f && mass > 0.f) {
    Vector3 away =
        attackerTransform ? Flat(transform()->position() - attackerTransform->position()).normalized() : Vector3{};
    // With no attacker, or one directly above or below, there is no horizontal direction, so the
    // creature is pushed backwards from where it faces.
    if (away.sqrMagnitude() < 0.5f) away = -Flat(transform()->forward()).normalized();
    knock_ = Vector3::ClampMagnitude(knock_ + away * (ragdollForce / mass), kMaxKnock);
  }
  if (Image* fill = healthFill.get())
    fill->fillAmount = maxHealth > 0 ? float(std::max(health, 0)) / float(maxHealth) : 0.f;
  {
    Vector3 from = attackerTransform ? Flat(transform()->position() - attackerTransform->position()) : Vector3{};
    FxEvents::Hit(gameObject(), attackerTransform ? attackerTransform->gameObject() : nullptr, float(dealt),
                  std::to_string(dealt), 0, from, ragdollForce);
  }
  if (health <= 0) {
    health = 0;
    Die();
    return;
  }
  // Every hit it survives shakes the body. The threshold compares damage after the critical
  // doubling, so a critical 6 counts as 12 and breaks a wind-up at a threshold of 10.
  flinchShake_ = flinchTime;
  // A light hit only shakes it. A heavy one breaks off what it was doing, except a strike already
  // thrown, which lands or misses on its own.
  if (dealt >= flinchThreshold && state != CreatureState::Strike) Enter(CreatureState::Flinch, flinchTime);
}

std::string CreatureAI::OnDamage(int amount, int) {
  if (dead) return std::to_string(amount);
  // No attacker is known on this path, so the force of 100 pushes the creature backwards, and the
  // target comes from the next search.
  Damage(amount, TargetKind::Player, nullptr, 100.f, false);
  return std::to_string(amount);
}

void CreatureAI::Die() {
  // Set first, so that a listener on the death effects or onDeath that deals more damage cannot
  // start a second death.
  dead = true;
  AudioSource::PlayClipAtPoint("death", transform()->position());
  Enter(CreatureState::Dead, 0.f);
  deathTime_ = 0.f;
  knock_ = {};
  target.Reset();
  if (auto* cc = GetComponent<CharacterController>()) cc->SetEnabled(false);
  if (GameObject* bar = healthBar.get()) bar->SetActive(false);
  if (Animation* a = anim_.get()) a->Stop();
  FxEvents::Died(gameObject(), nullptr, false);
  onDeath.Invoke();
}

void CreatureAI::LateUpdate() {
  // The flag applies each stored turn once; frames without a turn leave the rotation to others.
  if (turn_) {
    turn_ = false;
    transform()->SetRotation(facing_);
  }
  Pose(Time::deltaTime);
}

void CreatureAI::Pose(float dt) {
  Transform* b = body.get();
  if (!b) return;
  Vector3 pos = bodyRestPos_;
  Quaternion lean = Quaternion::identity();
  bool rest = false;
  switch (state) {
    case CreatureState::WindUp: {
      // Progress runs from 0 to 1 as the timer falls: with windUpTime 0.8 and 0.2 left, p is 0.75,
      // giving a lean of -24 degrees and a rise of 0.225. A zero wind-up time gives the full
      // posture.
      float p = windUpTime > 0.f ? Mathf::Clamp01(1.f - stateTime_ / windUpTime) : 1.f;
      lean = Quaternion::Euler(-32.f * p, 0, 0);  // rears up, head high
      pos.y += 0.3f * p;
      pos.z -= 0.15f * p;
      break;
    }
    case CreatureState::Strike:
      lean = Quaternion::Euler(14.f, 0, 0);  // slams down and forward
      pos.z += 0.35f;
      break;
    case CreatureState::Dead: {
      deathTime_ += dt;
      // The roll takes 0.6 seconds. Halfway it is at 90 degrees and 0.2 above rest; it ends at 180
      // degrees, 0.1 below, and stays there because p is clamped.
      float p = Mathf::Clamp01(deathTime_ / 0.6f);
      lean = Quaternion::Euler(0, 0, 180.f * p);  // rolls onto its back, legs up
      pos.y += 0.25f * std::sin(p * kPi) - 0.1f * p;
      break;
    }
    default:
      if (flinchShake_ > 0.f) {
        // The wobble fades with the time left in the shake, and the lower bound on flinchTime
        // prevents a division by zero.
        float wobble = std::sin(float(Time::time) * 70.f) * 10.f * (flinchShake_ / std::max(flinchTime, 0.01f));
        lean = Quaternion::Euler(-8.f, wobble, 0);
      } else {
        rest = true;
      }
  }
  // A negative tellSkin turns the warning skin off. Otherwise it shows only during the wind-up,
  // and any other state brings back the skin noted in Awake.
  if (MeshModel* m = model_.get(); m && tellSkin >= 0) {
    int want = state == CreatureState::WindUp ? tellSkin : restSkin_;
    if (m->skin != want) m->skin = want;
  }
  // The rest pose is written once after a posture ends and then left alone, so an animation that
  // moves the body is not overridden every frame.
  if (rest && !poseSet_) return;
  poseSet_ = !rest;
  Quaternion rot = bodyRestRot_ * lean;
  if (b->localPosition() != pos) b->SetLocalPosition(pos);
  if (b->localRotation() != rot) b->SetLocalRotation(rot);
}

ENGINE_DESCRIBE(PlayerDamage, Behaviour) {
  using C = PlayerDamage;
  d.Field("onHurt", &C::onHurt);
  d.Field("lastAttacker", &C::lastAttacker);
}

ENGINE_DESCRIBE(LocationBasedDamage, Behaviour) { d.Field("multiplier", &LocationBasedDamage::multiplier); }

ENGINE_DESCRIBE(CreatureAI, Behaviour) {
  using C = CreatureAI;
  // Settings and outward state are described here; the running timers, the knock speed and the
  // saved rest pose are not.
  d.Field("creatureName", &C::creatureName);
  d.Field("maxHealth", &C::maxHealth);
  d.Field("health", &C::health);
  d.Field("noticeRange", &C::noticeRange);
  d.Field("giveUpRange", &C::giveUpRange);
  d.Field("walkSpeed", &C::walkSpeed);
  d.Field("turnSpeed", &C::turnSpeed);
  d.Field("attackRange", &C::attackRange);
  d.Field("strikeArc", &C::strikeArc);
  d.Field("attackDamage", &C::attackDamage);
  d.Field("windUpTime", &C::windUpTime);
  d.Field("strikeTime", &C::strikeTime);
  d.Field("recoverTime", &C::recoverTime);
  d.Field("attackCooldown", &C::attackCooldown);
  d.Field("mass", &C::mass);
  d.Field("flinchTime", &C::flinchTime);
  d.Field("flinchThreshold", &C::flinchThreshold);
  d.Field("gravity", &C::gravity);
  d.Field("body", &C::body);
  d.Field("tellSkin", &C::tellSkin);
  d.Field("healthFill", &C::healthFill);
  d.Field("healthBar", &C::healthBar);
  d.Field("onDeath", &C::onDeath);
  d.Field("onStrike", &C::onStrike);
  d.Field("state", &C::state);
  d.Field("dead", &C::dead);
  d.Field("target", &C::target);
  d.Field("lastAttackerKind", &C::lastAttackerKind);
  d.Field("lastAttacker", &C::lastAttacker);
}

}  // namespace engine
