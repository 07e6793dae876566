/*
 * Drives two kinds of walker with a state machine advanced in Update: state 0 rests, state 1 walks
 * a random heading for a set time, and state 2, used only by NPCPatrollingC, walks to a waypoint.
 * A frame first moves along the current heading, then uses the wait timer or the distance to
 * choose the next state; the waypoint walker leaves its turn to LateUpdate. Touching an object
 * tagged SpiderWeb sets freeze, which, like the shared freezeAll flag, sends Update back to idle
 * before any movement.
 */
#include "world/patrolling.h"

#include "platform/anim/animation.h"
#include "platform/anim/animator.h"
#include "platform/core/debug.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/physics/physics.h"
#include "world/global_condition.h"

using namespace engine;

namespace {
// The clips may sit on a separate model object; without one the walker itself is searched. The
// result is null when there is no Animation.
Animation* ClipsOf(const Ref<GameObject>& model, GameObject* self) {
  GameObject* m = model ? model.get() : self;
  return m->GetComponent<Animation>();
}
void MoveForward(Transform* t, float speed, float fall, float dt) {
  Vector3 motion = t->forward() * (speed * dt);
  auto* cc = t->gameObject()->GetComponent<CharacterController>();
  if (!cc || !cc->enabled()) return;  // the motion goes through the controller only
  // The fall is a steady speed, not an acceleration: 20 with a frame of 0.02 s lowers the walker
  // by 0.4.
  motion.y -= fall * dt;
  cc->Move(motion);
}
void RandomHeading(Transform* t) {
  Vector3 e = t->eulerAngles();
  // Only the heading is replaced, by a whole number of degrees; the other two angles are kept.
  e.y = float(Random::Range(0, 360));
  t->SetEulerAngles(e);
}
}  // namespace

// --- NPCPatrollingC ---------------------------------------------------------------------------

// Slots left empty in the scene (the default list has three) are not waypoints.
int NPCPatrollingC::UsableWaypoints() const {
  int n = 0;
  for (const auto& w : waypoints) n += w ? 1 : 0;
  return n;
}

// The index counts filled slots only, since i is lowered just for those: with slots A, empty, B,
// index 1 gives B. An index past the end gives null.
Transform* NPCPatrollingC::UsableWaypoint(int i) const {
  for (const auto& w : waypoints)
    if (w && i-- == 0) return w.get();
  return nullptr;
}

void NPCPatrollingC::Start() {
  // A waypoint parented to the walker would travel along with it and never be reached, so the
  // points are detached. With fewer than two they are not used and stay where they are.
  if (UsableWaypoints() >= 2)
    for (auto& w : waypoints)
      if (w) w->SetParent(nullptr, true);
  // Must be settled before the next line, which looks for the animator on it.
  if (!mainModel) mainModel = gameObject();
  if (useMecanim && !animator) animator = mainModel->GetComponent<Animator>();
}

void NPCPatrollingC::ShowMoving(bool moving) {
  if (useMecanim) {
    if (animator) animator->SetBool("run", moving);
    // Returns even when no animator was found, so clips are not played in this mode.
    return;
  }
  const std::string& clip = moving ? movingAnimation : idleAnimation;
  if (!clip.empty())
    if (Animation* a = ClipsOf(mainModel, gameObject())) a->CrossFade(clip, 0.2f);
}

// Leaves state to the caller because both kinds of walk begin here; GoIdle sets its state itself.
void NPCPatrollingC::StartMoving() {
  ShowMoving(true);
  wait = 0.f;
}

void NPCPatrollingC::GoIdle() {
  ShowMoving(false);
  state = 0;
  wait = 0.f;
}

void NPCPatrollingC::Update() {
  float dt = Time::deltaTime;
  if (freeze || GlobalConditionC::freezeAll) {
    // Repeated in each frozen frame, which holds wait at 0, so a full idleDuration passes after
    // the freeze ends.
    GoIdle();
    return;
  }
  if (state == 1 || state == 2) MoveForward(transform(), speed, gravity, dt);
  if (wait >= idleDuration && state == 0) {
    int usable = UsableWaypoints();
    // A single point makes no route, so the walker falls back to random headings.
    if (usable < 2) {
      RandomHeading(transform());
      StartMoving();
      state = 1;
    } else if (randomWaypoints) {
      headToPoint = UsableWaypoint(Random::Range(0, usable));
      StartMoving();
      state = 2;
    } else {
      // The registered step may start out of range, and the number of usable points can shrink, so
      // it is corrected before use.
      if (step >= usable || step < 0) step = 0;
      headToPoint = UsableWaypoint(step);
      StartMoving();
      state = 2;
      // With three points the order is 0, 1, 2, 0.
      step = (step + 1) % usable;
    }
  }
  if (state == 1 && wait >= moveDuration) {
    GoIdle();
    // GoIdle has just zeroed the timer, and this branch skips the usual addition, so the current
    // frame is counted here.
    wait = dt;
  } else if (state == 2) {
    Transform* p = headToPoint.get();
    if (!p) {
      // A waypoint slot left empty in the scene, or a point destroyed since: rest and pick again.
      GoIdle();
      wait = dt;
      return;
    }
    Vector3 me = transform()->position();
    // Taking the walker's own height keeps the turn level and leaves height out of the distance,
    // so a point above or below can still be reached.
    Vector3 aim{p->position().x, me.y, p->position().z};
    aim_ = aim;
    // Within 0.0001 units there is no usable direction to look along, so the turn is skipped.
    turn_ = (aim - me).sqrMagnitude() > 1e-8f;
    distance = Vector3::Distance(me, aim);
    if (distance <= 0.2f) {
      GoIdle();
      wait = dt;
    } else {
      // The timer runs on, but a waypoint walk ends by distance and not by moveDuration.
      wait += dt;
    }
  } else {
    wait += dt;
  }
}

// Clearing the flag makes each turn happen once; the new heading takes effect in the next frame's
// forward move.
void NPCPatrollingC::LateUpdate() {
  if (!turn_) return;
  turn_ = false;
  transform()->LookAt(aim_);
}

// Nothing in this class clears freeze, so the walker stays stuck until other code does.
void NPCPatrollingC::Caught(const Vector3& at) {
  Debug::Log("enter");
  freeze = true;
  transform()->SetPosition(at);
  Debug::Log("caught");
}

void NPCPatrollingC::OnCollisionEnter(Collision& c) {
  Debug::Log("Collision");
  // A collision without contact points holds the walker where it already is.
  if (c.gameObject && c.gameObject->CompareTag("SpiderWeb"))
    Caught(c.contacts.empty() ? transform()->position() : c.contacts[0].point);
}

void NPCPatrollingC::OnControllerColliderHit(ControllerColliderHit& hit) {
  // A web met by the walker's own controller sticks it the same way as a web that flies into it.
  if (GameObject* g = hit.gameObject(); g && g->CompareTag("SpiderWeb") && !freeze) Caught(hit.point);
}

// --- MyPatrollingAIScript ---------------------------------------------------------------------

void MyPatrollingAIScript::Start() {
  if (!mainModel) mainModel = gameObject();
}

void MyPatrollingAIScript::GoIdle() {
  if (!idleAnimation.empty())
    if (Animation* a = ClipsOf(mainModel, gameObject())) a->CrossFade(idleAnimation, 0.2f);
  state = 0;
  wait = 0.f;
}

void MyPatrollingAIScript::Update() {
  float dt = Time::deltaTime;
  if (freeze || GlobalConditionC::freezeAll) {
    GoIdle();
    return;
  }
  if (state == 1) MoveForward(transform(), speed, gravity, dt);
  if (wait >= idleDuration && state == 0) {
    RandomHeading(transform());
    if (!movingAnimation.empty())
      if (Animation* a = ClipsOf(mainModel, gameObject())) a->CrossFade(movingAnimation, 0.2f);
    state = 1;
    wait = 0.f;
  }
  // A walk begun just above has wait at 0, so it is not ended in the same frame unless
  // moveDuration is 0 or less.
  if (wait >= moveDuration && state == 1) GoIdle();
  wait += dt;
}

void MyPatrollingAIScript::Caught(const Vector3& at) {
  freeze = true;
  // Switched off before the jump to the contact point, so the capsule does not collide at the new
  // place.
  if (auto* cap = GetComponent<CapsuleCollider>()) cap->SetEnabled(false);
  transform()->SetPosition(at);
  if (Animation* a = GetComponent<Animation>()) a->SetEnabled(false);
  Debug::Log("caught");
}

void MyPatrollingAIScript::OnCollisionEnter(Collision& c) {
  // Only walkers tagged insect stick to a web; NPCPatrollingC makes no such test.
  if (CompareTag("insect") && c.gameObject && c.gameObject->CompareTag("SpiderWeb"))
    Caught(c.contacts.empty() ? transform()->position() : c.contacts[0].point);
}

void MyPatrollingAIScript::OnControllerColliderHit(ControllerColliderHit& hit) {
  // The freeze test keeps the first contact point if the controller reports the web again.
  if (GameObject* g = hit.gameObject(); g && CompareTag("insect") && g->CompareTag("SpiderWeb") && !freeze)
    Caught(hit.point);
}

// aim_ and turn_ only carry a turn from Update to LateUpdate, so they are not listed.
ENGINE_DESCRIBE(NPCPatrollingC, engine::Behaviour) {
  using C = NPCPatrollingC;
  d.Field("waypoints", &C::waypoints);
  d.Field("randomWaypoints", &C::randomWaypoints);
  d.Field("speed", &C::speed);
  d.Field("state", &C::state);
  d.Field("movingAnimation", &C::movingAnimation);
  d.Field("idleAnimation", &C::idleAnimation);
  d.Field("mainModel", &C::mainModel);
  d.Field("idleDuration", &C::idleDuration);
  d.Field("moveDuration", &C::moveDuration);
  d.Field("wait", &C::wait);
  d.Field("useMecanim", &C::useMecanim);
  d.Field("step", &C::step);
  d.Field("animator", &C::animator);
  d.Field("freeze", &C::freeze);
  d.Field("headToPoint", &C::headToPoint);
  d.Field("distance", &C::distance);
  d.Field("gravity", &C::gravity);
}

ENGINE_DESCRIBE(MyPatrollingAIScript, engine::Behaviour) {
  using C = MyPatrollingAIScript;
  d.Field("speed", &C::speed);
  d.Field("state", &C::state);
  d.Field("movingAnimation", &C::movingAnimation);
  d.Field("idleAnimation", &C::idleAnimation);
  d.Field("mainModel", &C::mainModel);
  d.Field("idleDuration", &C::idleDuration);
  d.Field("moveDuration", &C::moveDuration);
  d.Field("wait", &C::wait);
  d.Field("freeze", &C::freeze);
  d.Field("gravity", &C::gravity);
}
