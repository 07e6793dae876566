/*
 * Runs a companion once a frame: Update turns a drop in the status's health into a hit, then lets
 * a dash, a freeze or a flinch claim the frame in that order, and only after those retargets and
 * steps the follow machine. Attacks and flinches run beside it as routines that wait out seconds,
 * and share followState, cancelAttack, meleefwd and flinch with it. The attack routine checks its
 * right to go on after each wait, so changing the state or setting cancelAttack is how other code
 * stops it. Without a master Update leaves before any of this.
 */
#include "world/ai_friend.h"

#include <cmath>

#include "platform/anim/animation.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/run_statics.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/kit/basic_attack.h"
#include "platform/kit/bullet_status.h"
#include "platform/kit/damage.h"
#include "platform/physics/character_controller.h"
#include "world/global_condition.h"
#include "world/status_c.h"
#include "world/story_face.h"

using namespace engine;

ENGINE_RUN_STATIC(AIfriendC::distanceFromMate);
ENGINE_RUN_STATIC(AIfriendC::mateIsEating);
ENGINE_RUN_STATIC(AIfriendC::mateFound);

void AIfriendC::Start() {
  // When an eating component exists, its master replaces the one set on the field.
  if (EatingFace* gp = EatingFace::current.get()) master = gp->GetMaster();
  if (GameObject* p = GameObject::FindWithTag("Player")) Mate = p->transform();
  if (GameObject* e = GameObject::FindWithTag("Enemy")) followTarget = e->transform();
  gameObject()->SetTag("Ally");
  if (!mainModel) mainModel = gameObject();
  StatusC* s = GetComponent<StatusC>();
  if (s) s->mainModel = mainModel.get();
  if (!master) Debug::Log("Please Assign It's Master first");
  if (!attackPoint) attackPoint = transform();
  if (s) {
    s->useMecanim = useMecanim;
    atk = s->atk;
    mag = s->matk;
    // Seeds the comparison in Update, so that the starting health is not taken for a hit. Without
    // a status it stays at -1 and no hit is ever seen.
    lastHealth_ = s->health;
  }
  // Overrides whatever was set on the field: one attack per clip in a burst. An empty list gives
  // 0, which the attack routine raises to 1.
  continueAttack = int(attackAnimation.size());
  followState = AIStatef::FollowMaster;
  if (useMecanim && !animator) animator = mainModel->GetComponent<Animator>();
  StartMoving();
  if (!hurtAnimation.empty())
    if (Animation* a = mainModel->GetComponent<Animation>())
      if (AnimationState* st = a->state(hurtAnimation)) st->layer = 10;
}

void AIfriendC::PlayClip(const std::string& clip) {
  if (clip.empty() || !mainModel) return;
  if (Animation* a = mainModel->GetComponent<Animation>()) a->Play(clip);
}

void AIfriendC::StartMoving() {
  if (useMecanim) {
    if (animator) animator->SetBool("run", true);
  } else {
    PlayClip(movingAnimation);
  }
}

void AIfriendC::StopMoving() {
  if (useMecanim) {
    if (animator) animator->SetBool("run", false);
  } else {
    PlayClip(idleAnimation);
  }
}

void AIfriendC::Face(const Vector3& p) {
  const Vector3 me = transform()->position();
  // Height is dropped so that the companion turns without tilting. A point straight above, below
  // or on it leaves no direction to look in, and the old rotation stays.
  const Vector3 flat{p.x - me.x, 0.f, p.z - me.z};
  if (flat.sqrMagnitude() > 1e-8f) transform()->SetRotation(Quaternion::LookRotation(flat));
}

void AIfriendC::StepForward(float dist) {
  const Vector3 step = transform()->forward() * dist;
  if (auto* cc = GetComponent<CharacterController>(); cc && cc->enabled()) cc->Move(step);
  else transform()->SetPosition(transform()->position() + step);
}

float AIfriendC::FlatDistance(const Transform* t) const {
  const Vector3 me = transform()->position();
  const Vector3 p = t->position();
  // The target is brought to the companion's own height first: from the origin, a point at (3, 10,
  // 4) is 5 away, not about 11.2. The caller must pass a transform that is not null.
  return Vector3::Distance(me, Vector3{p.x, me.y, p.z});
}

void AIfriendC::FindNearestEnemy() {
  std::vector<GameObject*> enemies = GameObject::FindGameObjectsWithTag("Enemy");
  // Leaves the target as it was; Update puts the master in its place if it is null.
  if (enemies.empty()) return;
  const Vector3 me = transform()->position();
  GameObject* best = nullptr;
  float bestD = 0.f;
  for (GameObject* e : enemies) {
    const float d = Vector3::Distance(me, e->transform()->position());
    if (!best || d < bestD) {
      best = e;
      bestD = d;
    }
  }
  // Only the nearest is looked at here: when it is about to go, the target is cleared and the next
  // nearest has to wait for a later search.
  if (!best->destroyPending()) {
    followTarget = best->transform();
  } else {  // it dies this frame
    followState = AIStatef::FollowMaster;
    followTarget.Reset();
    StartMoving();
  }
}

void AIfriendC::Update() {
  const float dt = Time::deltaTime;
  // This value is static, so all companions write the same one, and it keeps its last reading once
  // the mate is dead or missing.
  if (!EatingFace::mateIsDead && Mate) distanceFromMate = Vector3::Distance(transform()->position(), Mate->position());
  Transform* m = master.get();
  if (!m) return;
  StatusC* s = GetComponent<StatusC>();
  const bool hit = s && lastHealth_ >= 0 && s->health < lastHealth_ && !s->dead;
  // Recorded even while frozen, so health lost during a freeze does not count as a hit after it.
  // With 100 last frame and 80 now there is one hit; the next frame compares 80 with 80.
  if (s) lastHealth_ = s->health;
  const bool frozen = freeze || (s && s->freeze) || GlobalConditionC::freezeAll;
  if (hit && !frozen) OnHit();  // a hit stops a dash too
  // A dash takes the whole frame, so no targeting or following happens during it. At 5 units a
  // second and the default attackCast of 0.5 it covers about 2.5 units before the attack routine
  // clears the flag.
  if (meleefwd && !(s && s->freeze)) {
    StepForward(5.f * dt);
    return;
  }
  if (frozen) return;
  if (useMecanim && animator) animator->SetBool("hurt", flinch);
  if (flinch) {
    // Set again each frame of the flinch, so an attack routine that wakes meanwhile finds it set
    // and launches nothing.
    cancelAttack = true;
    if (auto* cc = GetComponent<CharacterController>(); cc && cc->enabled())
      cc->SimpleMove(transform()->forward() * -0.5f);
    return;
  }
  // This step comes on top of the one the FollowMaster case makes below, so a companion left more
  // than 30 behind catches up at about twice its speed, 8 units a second by default.
  if (Vector3::Distance(transform()->position(), m->position()) > 30.f) {
    Face(m->position());
    transform()->SetPosition(transform()->position() + transform()->forward() * (speed * dt));
    PlayClip(movingAnimation);
  }
  if (Input::GetKey(KeyCode::E)) PlayClip(eatAnimation);
  if (stayWithMate) {
    if (distanceFromMate >= 4.f) {
      transform()->SetPosition(transform()->position() + transform()->forward() * (speed * dt));
      PlayClip(movingAnimation);
    } else {
      PlayClip(idleAnimation);
    }
  }
  FindNearestEnemy();
  // The Moving case uses the target without a null check and relies on this line. The master is
  // known to be there by now.
  if (!followTarget) followTarget = m;

  switch (followState) {
    case AIStatef::Moving: {
      masterDistance = FlatDistance(m);
      // The call back to the master is tested before the chase, so it wins even with a creature in
      // reach. With the default detectRange it comes beyond 105.
      if (masterDistance > detectRange + 5.f) {
        followState = AIStatef::FollowMaster;
        StartMoving();
        break;
      }
      Transform* t = followTarget.get();
      const float d = Vector3::Distance(transform()->position(), t->position());
      if (d <= approachDistance) {
        followState = AIStatef::Pausing;
        StopMoving();
        // The state must already be Pausing here, since CanAttack refuses any other. The mate is
        // never fought.
        if (t != Mate.get()) StartCoroutine(AttackRoutine());
      } else if (d < lostSight) {
        // Steps before turning, so each step goes along the heading of the frame before.
        StepForward(speed * dt);
        Face(t->position());
      } else {
        followState = AIStatef::Idle;
        StopMoving();
      }
      break;
    }
    case AIStatef::Pausing: {
      if (!followTarget) followTarget = Mate;
      if (!followTarget) break;
      Face(followTarget->position());
      distance = FlatDistance(followTarget.get());
      masterDistance = FlatDistance(m);
      // Leaving Pausing, here or to chase below, is also what ends the attack routine, through
      // CanAttack.
      if (masterDistance > 12.f) {
        followState = AIStatef::FollowMaster;
        StartMoving();
      } else if (distance > approachDistance) {
        followState = AIStatef::Moving;
        StartMoving();
      }
      break;
    }
    case AIStatef::Idle: {
      if (!followTarget) followTarget = Mate;
      Transform* t = followTarget.get();
      distance = t ? FlatDistance(t) : 0.f;
      masterDistance = FlatDistance(m);
      // The target may be the master after the fallback above. An idle companion with no enemy
      // about then passes through Moving and pauses near its master.
      if (t && distance < detectRange && std::fabs(t->position().y - transform()->position().y) <= 4.f) {
        followState = AIStatef::Moving;
        StartMoving();
      } else if (masterDistance > 4.f) {
        followState = AIStatef::FollowMaster;
        StartMoving();
      }
      break;
    }
    case AIStatef::FollowMaster:
      // It stops at 3 but leaves Idle for the master only beyond 4. The gap keeps it from starting
      // and stopping over and over: a master 3.5 away leaves an idle companion where it is.
      if (Vector3::Distance(transform()->position(), m->position()) > 3.f) {
        StepForward(speed * dt);
        Face(m->position());
      } else {
        followState = AIStatef::Idle;
        StopMoving();
      }
      break;
    case AIStatef::Escape: break;
  }
}

// Whether the companion may go on attacking: it pauses at a creature that is still alive and
// within reach, and no hit has made it flinch. With no enemy about, the target falls back to the
// master's point, and the companion pauses there without biting the air.
bool AIfriendC::CanAttack() const {
  const Transform* t = followTarget.get();
  if (!t || cancelAttack || followState != AIStatef::Pausing || !t->gameObject()->CompareTag("Enemy")) return false;
  // A target without a damage receiver counts as alive.
  if (const DamageReceiver* r = FindDamageReceiver(t->gameObject()); r && !r->IsAlive()) return false;
  return FlatDistance(t) <= approachDistance + kReachSlack;
}

// Bursts of `continueAttack` attacks, `attackDelay` apart, for as long as CanAttack holds. Each
// attack faces the target, plays its clip, shows the cast effect and casts (dashing forward when
// `MeleeDash`), then launches the attack template from `attackPoint` at the target with a cry.
// A flinch, a dead or lost target or a call back to the master ends it; it never outlives that.
Routine AIfriendC::AttackRoutine() {
  // The Moving case, the end of a flinch and OnEnable can each start this while an earlier run is
  // still waiting. The second run leaves without touching the flag, which belongs to the first.
  if (attacking_) co_return;
  attacking_ = true;
  cancelAttack = false;
  const int times = continueAttack > 0 ? continueAttack : 1;
  while (CanAttack()) {
    // With the default delays, a burst of two takes 0.5 to cast, 0.8 between, 0.5 to cast and 1 to
    // rest, so a new one starts every 2.8 seconds.
    for (int n = 0; n < times && CanAttack(); ++n) {
      Face(followTarget->position());
      const std::string& clip =
          attackAnimation.empty() ? std::string() : attackAnimation[size_t(n) % attackAnimation.size()];
      if (useMecanim) {
        if (animator && !clip.empty()) animator->Play(clip);
      } else {
        PlayClip(clip);
      }
      // Update does the actual dashing while the cast time below runs out.
      if (attackType == AIatkType::MeleeDash) meleefwd = true;
      if (GameObject* fx = castEffect.get()) {
        Transform* at = attackPoint ? attackPoint.get() : transform();
        // Remembered so that EndCast can remove it, also from OnDisable when the wait below never
        // finishes.
        castShown_ = Instantiate(fx, at->position(), at->rotation(), at);
      }
      co_await WaitForSeconds(attackCast);
      meleefwd = false;
      EndCast();
      // The target may have died or moved off, or a hit may have landed, during the cast. The
      // break still goes through attackDelay before the outer loop decides.
      if (!CanAttack()) break;
      // Fetched anew after the wait, as the creature faced before it may be gone; CanAttack has
      // just shown that this one is not null.
      Transform* t = followTarget.get();
      if (GameObject* prefab = attackPrefab.get()) {
        const Vector3 from = attackPoint ? attackPoint->position() : transform()->position();
        Vector3 aim = t->position() - from;
        // A target right at the launch point gives no direction, so the shot goes straight ahead.
        if (aim.sqrMagnitude() < 1e-8f) aim = transform()->forward();
        GameObject* shot = LaunchAttack(prefab, from, Quaternion::LookRotation(aim), gameObject());
        // Plain attacks add the companion's attack, elemental ones its magic attack.
        if (auto* st = shot ? shot->GetComponent<BulletStatusC>() : nullptr)
          st->totalDamage += st->element == 0 ? atk : mag;
        // Empty entries are skipped before the draw, so they never use up a cry; with the three
        // empty defaults the attack is silent. Without an attackPrefab there is no cry and no
        // count either.
        std::vector<const std::string*> voices;
        for (const std::string& v : attackVoice)
          if (!v.empty()) voices.push_back(&v);
        if (!voices.empty()) Say(*voices[size_t(Random::Range(0, int(voices.size())))]);
        ++launched_;
      }
      if (n + 1 < times) co_await WaitForSeconds(continueAttackDelay);
    }
    meleefwd = false;
    co_await WaitForSeconds(attackDelay);
  }
  attacking_ = false;
}

void AIfriendC::EndCast() {
  if (GameObject* fx = castShown_.get()) Object::Destroy(fx);
  castShown_.Reset();
}

// Deactivating stops the routines mid-way, so what they would have undone is undone here: the
// companion comes back neither reeling nor stuck "attacking".
void AIfriendC::OnDisable() {
  EndCast();
  attacking_ = false;
  flinch = false;
  meleefwd = false;
  cancelAttack = false;
  // Makes the number held by a running Flinch stale, so it could no longer act on the companion.
  ++flinchRun_;
}

// Back from being switched off in the middle of a fight, it takes the fight up again.
void AIfriendC::OnEnable() {
  // On the first enabling the state is still the default FollowMaster, so nothing starts.
  if (CanAttack()) StartCoroutine(AttackRoutine());
}

void AIfriendC::Say(const std::string& clip) {
  if (clip.empty()) return;
  if (auto* src = GetComponent<AudioSource>(); src && src->isActiveAndEnabled()) src->PlayOneShot(clip);
  else AudioSource::PlayClipAtPoint(clip, transform()->position());
}

// A hit: reel back unless armoured mid-attack. The flinch drops the attack (the routine reads
// `cancelAttack`), pushes the companion back at once, and the frame step keeps it drifting back
// until the flinch ends.
void AIfriendC::OnHit() {
  // Armour skips the whole reaction, hurt clip and cry included; the health loss itself stands.
  if (stability && attacking_) return;
  flinch = true;
  cancelAttack = true;
  meleefwd = false;
  // Backwards means against its own facing, wherever the hit came from.
  const Vector3 back = transform()->forward() * -kKnockBack;
  if (auto* cc = GetComponent<CharacterController>(); cc && cc->enabled()) cc->Move(back);
  else transform()->SetPosition(transform()->position() + back);
  PlayClip(hurtAnimation);
  Say(hurtVoice);
  StartCoroutine(Flinch());
}

Routine AIfriendC::Flinch() {
  // A second hit during the first flinch raises the count from 1 to 2. The first routine wakes,
  // finds 1 is not 2 and leaves; the second ends the flinch.
  const int run = ++flinchRun_;
  float seconds = kFlinchSeconds;
  // The reeling lasts as long as the clip does at its speed: a 1 second clip at speed 2 gives 0.5.
  // The floor of 0.01 keeps a zero or negative speed from breaking the division.
  if (!hurtAnimation.empty() && mainModel)
    if (Animation* a = mainModel->GetComponent<Animation>())
      if (AnimationState* st = a->state(hurtAnimation); st && st->length() > 0.f)
        seconds = st->length() / std::fmax(st->speed, 0.01f);
  co_await WaitForSeconds(seconds);
  if (run != flinchRun_) co_return;  // a later hit restarted the flinch
  flinch = false;
  if (useMecanim && animator) animator->SetBool("hurt", false);
  // Back to what the state machine was doing; still pausing at a creature, it fights on.
  if (followState == AIStatef::Pausing || followState == AIStatef::Idle) StopMoving();
  else StartMoving();
  // Must come before CanAttack, which refuses while it is set. If the earlier attack routine is
  // still in a wait, attacking_ turns the new one away and the old one carries on.
  cancelAttack = false;
  if (CanAttack()) StartCoroutine(AttackRoutine());
}

void AIfriendC::OnControllerColliderHit(ControllerColliderHit& hit) {
  GameObject* other = hit.gameObject();
  if (!other || !other->CompareTag("DeathBody")) return;
  Debug::Log("Collided");
  if (Input::GetKey(KeyCode::E)) {
    PlayClip(eatAnimation);
    Debug::Log("Eating");
  }
}

// Start overwrites some of these whatever they were set to: continueAttack and followState, and
// with a status atk and mag too.
ENGINE_DESCRIBE(AIfriendC, Behaviour) {
  using C = AIfriendC;
  d.Field("master", &C::master);
  d.Field("mainModel", &C::mainModel);
  d.Field("useMecanim", &C::useMecanim);
  d.Field("animator", &C::animator);
  d.Field("followTarget", &C::followTarget);
  d.Field("Mate", &C::Mate);
  d.Field("approachDistance", &C::approachDistance);
  d.Field("detectRange", &C::detectRange);
  d.Field("lostSight", &C::lostSight);
  d.Field("speed", &C::speed);
  d.Field("movingAnimation", &C::movingAnimation);
  d.Field("idleAnimation", &C::idleAnimation);
  d.Field("eatAnimation", &C::eatAnimation);
  d.Field("attackAnimation", &C::attackAnimation);
  d.Field("hurtAnimation", &C::hurtAnimation);
  d.Field("stayWithMate", &C::stayWithMate);
  d.Field("flinch", &C::flinch);
  d.Field("stability", &C::stability);
  d.Field("freeze", &C::freeze);
  d.Field("attackPrefab", &C::attackPrefab);
  d.Field("attackPoint", &C::attackPoint);
  d.Field("attackCast", &C::attackCast);
  d.Field("attackDelay", &C::attackDelay);
  d.Field("continueAttack", &C::continueAttack);
  d.Field("continueAttackDelay", &C::continueAttackDelay);
  d.Field("followState", &C::followState);
  d.Field("distance", &C::distance);
  d.Field("masterDistance", &C::masterDistance);
  d.Field("atk", &C::atk);
  d.Field("mag", &C::mag);
  d.Field("cancelAttack", &C::cancelAttack);
  d.Field("meleefwd", &C::meleefwd);
  d.Field("attackType", &C::attackType);
  d.Field("attackVoice", &C::attackVoice);
  d.Field("hurtVoice", &C::hurtVoice);
  d.Field("castEffect", &C::castEffect);
}
