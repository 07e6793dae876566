/*
 * Turns creature models, particles and combat events into draw items, one frame at a time.
 * BeginCreatures comes first: it sets the time step, reads the ground, turns events into feedback,
 * ghosts, sparks and text, and ages the feedback. AddModel and AddParticles then add the objects
 * of the frame, EndCreatures plays the ghosts and sparks and shakes the view, and DrawCombatText
 * projects the text. They share the single View from V(), mostly keyed by instance id. Positions
 * in `where` are last frame's while events are handled and this frame's afterwards, so the order
 * of calls matters.
 */
#include "frontend/creature_view.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/anim/animation.h"
#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/fx/fx_events.h"
#include "platform/fx/particles.h"
#include "platform/kit/bullet_status.h"
#include "platform/physics/collider.h"
#include "platform/render/model.h"
#include "platform/render/rig.h"

namespace frontend {
using namespace engine;

namespace {

// Seconds for a feedback value to run from 1 down to 0. kDeathTime and kEatTime also set how long
// a falling and a swallowed ghost last.
constexpr float kFlashTime = 0.14f;
constexpr float kFlinchTime = 0.3f;
constexpr float kDeathTime = 1.2f;  // the fall and the curl, before the body takes its place
constexpr float kEatTime = 0.85f;
constexpr float kStrikeTime = 0.5f;

// Columns 0 to 2 are the object's axes with their scale, column 3 its position. The length of
// column 0 is used below as the scale of the whole object, which supposes an even scale.
Vector3 Column(const Matrix4x4& m, int c) { return {m.at(0, c), m.at(1, c), m.at(2, c)}; }
Vector3 Flat(Vector3 v) { return {v.x, 0.f, v.z}; }
// Eases from 0 to 1. The clamp lets callers pass times outside the range: Smooth((t - 0.25) / 0.6)
// stays 0 until 0.25 and 1 after 0.85.
float Smooth(float t) {
  t = std::clamp(t, 0.f, 1.f);
  return t * t * (3.f - 2.f * t);
}
Matrix4x4 Translate(const Vector3& v) { return Matrix4x4::TRS(v, Quaternion::identity(), Vector3::one()); }

// The rotation taking +Y to `dir`.
Quaternion UpTo(const Vector3& dir) {
  Vector3 d = dir.normalized();
  float dot = std::clamp(d.y, -1.f, 1.f);
  // Near either pole the cross product below shrinks to nothing and gives no usable axis, so
  // straight up needs no turn and straight down takes a half turn about X.
  if (dot > 0.9999f) return Quaternion::identity();
  if (dot < -0.9999f) return Quaternion::AngleAxis(180.f, Vector3::right());
  Vector3 axis = Vector3::Cross(Vector3::up(), d).normalized();
  return Quaternion::AngleAxis(std::acos(dot) * kRad2Deg, axis);
}

// A cheap generator of its own, so effects never draw from the game's.
struct Dice {
  // An xorshift state must never be zero, because zero only produces zero.
  uint32_t s = 0x9e3779b9u;
  float Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // The low 24 bits over 2^24 fit a float exactly, so the result is at least 0 and always below
    // 1.
    return float(s & 0xffffff) / float(0x1000000);
  }
  float Range(float a, float b) { return a + (b - a) * Next(); }
};

void Push(std::vector<DrawItem>& items, Shape shape, const Matrix4x4& m, const Color& c, Surface s = Surface::Matte) {
  DrawItem d;
  d.shape = shape;
  d.model = m;
  d.color = c;
  d.surface = s;
  items.push_back(d);
}

// A limb segment from `a` to `b`, `width` across.
void Segment(std::vector<DrawItem>& items, const Vector3& a, const Vector3& b, float width, const Color& c,
             Surface s = Surface::Matte, Shape shape = Shape::Capsule) {
  Vector3 d = b - a;
  float len = d.magnitude();
  // A segment without length has no direction to turn the shape to, so it is left out. Below, the
  // y scale is half the length, as suits shapes two units tall at scale 1.
  if (len < 1e-5f) return;
  Push(items, shape, Matrix4x4::TRS((a + b) * 0.5f, UpTo(d), {width, len * 0.5f, width}), c, s);
}

// Goes at most three quarters of the way to a warm white, so some of the creature's own color
// shows even at full flash. The target takes the alpha of `c`, which keeps see-through parts
// see-through.
Color Flashed(Color c, float flash) {
  if (flash <= 0.f) return c;
  Color w{1.f, 0.95f, 0.9f, c.a};
  return Color::Lerp(c, w, std::min(flash, 1.f) * 0.75f);
}

// Takes the name by value because it is lowered in place. A word counts anywhere in it, so
// "Run_01" matches.
bool IsGait(std::string name) {
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* w : {"walk", "run", "move", "left", "right", "back", "forward"})
    if (name.find(w) != std::string::npos) return true;
  return false;
}

// How far into a walk an unrigged object's animation is, in seconds; negative when it is not
// walking. Such models have no limbs of their own: a walk swings their capsule parts.
float GaitTime(const GameObject* go) {
  // Climbs from the object towards the root, because the animation may sit on a parent of the
  // model. The nearest walking one wins, and Animation is asked before Animator on each level.
  for (const Transform* t = go->transform(); t; t = t->parent()) {
    if (auto* anim = t->gameObject()->GetComponent<Animation>()) {
      for (const AnimationState* st : anim->states())
        if (st->enabled && st->weight > 0.5f && IsGait(st->name())) return st->time * st->speed;
    }
    if (auto* animator = t->gameObject()->GetComponent<Animator>()) {
      AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
      // The normalized time counts loops, so the clip length turns it into seconds. The floor of
      // 0.1 keeps a state that reports no length from standing still.
      if (!info.name.empty() && IsGait(info.name)) return info.normalizedTime * std::max(info.length, 0.1f);
    }
  }
  return -1.f;
}

// What a hit, an attack or a meal left on a creature, fading with game time.
struct Feedback {
  // These values are set to 1 by an event and count down to 0, so 1 - strike is how far a strike
  // has come. BeginCreatures drops an entry once everything in it has settled.
  float flash = 0.f;
  float flinch = 0.f;
  Vector3 knock, knockVel;  // a world offset and its speed, sprung back to rest
  float eat = 0.f;          // bending to its prey
  float strike = 0.f;       // a scorpion's tail, claws snapping
};

struct Creature {
  Gait gait;
  RigKind kind = RigKind::None;
  float size = 0.f;
  RigPlan plan;
  // The frame it was last drawn in; EndCreatures uses it to forget creatures that are gone.
  uint64_t seen = 0;
  // Includes the knock of a hit. A swallowed ghost reads it to find the mouth of its eater.
  Matrix4x4 world;
};

// Stands in for a creature that died or was eaten, drawn from the look its event carried. The
// shared pointer keeps that look alive after the game's object is gone.
struct Ghost {
  enum class Kind { Fall, Swallowed } kind = Kind::Fall;
  std::shared_ptr<const FxLook> look;
  float t = 0.f;
  uint64_t eater = 0;
  uint64_t body = 0;     // hidden until the fall is over
  uint64_t subject = 0;  // hidden while it plays, when the game keeps the creature
};

struct Spark {
  enum class Kind { Blood, Coin, Ember, Web, Juice } kind = Kind::Blood;
  Vector3 pos, vel;
  float age = 0.f, life = 1.f, size = 0.1f, spin = 0.f;
  Color color;
  // Set for blood and juice, which stop where they fall; coins bounce instead.
  bool landed = false;
};

struct FloatingText {
  Vector3 at;
  std::string text;
  float age = 0.f;
  ImU32 color = IM_COL32(255, 255, 255, 255);
  float size = 22.f;
};

// Each shake fades in a straight line over its duration, and shakes that overlap add up.
struct Shake {
  float amplitude = 0.f, t = 0.f, duration = 0.f;
};

// The terrain's surface, read once a frame: asking the collider for each foot would check the
// whole heightfield for changes every time.
struct GroundSurface {
  // Borrowed from the collider, not copied, and fetched anew by BeginCreatures each frame. Null
  // means there is no ground to use.
  const std::vector<float>* heights = nullptr;
  int n = 0;
  Vector3 size, corner;

  bool Read() {
    heights = nullptr;
    const TerrainCollider* t = TerrainCollider::Active();
    if (!t || !t->isActiveAndEnabled()) return false;
    heights = &t->surfaceHeights();
    n = t->surfaceResolution();
    size = t->surfaceSize();
    corner = t->transform()->position();
    // At needs at least one whole cell, so two samples a side. Writing the size test as !(x > 0)
    // also turns away a NaN.
    if (n < 2 || heights->size() < size_t(n) * size_t(n) || !(size.x > 0.f) || !(size.z > 0.f)) heights = nullptr;
    return heights != nullptr;
  }
  explicit operator bool() const { return heights != nullptr; }
  // As the collider samples it: each cell split along its (x, z+1)-(x+1, z) diagonal.
  float At(float wx, float wz) const {
    // n samples a side make n - 1 cells, and points outside are held to the edge.
    const float cells = float(n - 1);
    float fx = std::clamp((wx - corner.x) / size.x * cells, 0.f, cells);
    float fz = std::clamp((wz - corner.z) / size.z * cells, 0.f, cells);
    // Limiting the cell to n - 2 lets the far edge use the last cell at its full width. With n = 3
    // and a size of 10, a point 10 from the corner gives fx = 2, ix = 1 and u = 1, so ix + 1 is
    // still a valid sample.
    int ix = std::min(int(fx), n - 2), iz = std::min(int(fz), n - 2);
    float u = fx - float(ix), v = fz - float(iz);
    auto h = [&](int i, int k) { return (*heights)[size_t(k) * size_t(n) + size_t(i)]; };
    float h00 = h(ix, iz), h10 = h(ix + 1, iz), h01 = h(ix, iz + 1), h11 = h(ix + 1, iz + 1);
    // Each half is a flat triangle measured from its own corner, h00 or h11. With h00 = 0, h10 =
    // h01 = 1 and h11 = 4, the point u = v = 0.75 gives 4 - 0.75 - 0.75 = 2.5. On the diagonal
    // both formulas agree, so there is no step between the halves.
    float y = u + v <= 1.f ? h00 + u * (h10 - h00) + v * (h01 - h00)
                           : h11 + (1.f - u) * (h01 - h11) + (1.f - v) * (h10 - h11);
    return corner.y + y;
  }
};

struct View {
  std::unordered_map<uint64_t, Creature> creatures;
  std::unordered_map<uint64_t, Feedback> feedback;
  std::unordered_map<uint64_t, Vector3> where;  // positions of the objects drawn last frame
  // Ids not to be drawn, children included. BeginCreatures adds the newly dead, and EndCreatures
  // rebuilds the set from the ghosts still playing.
  std::unordered_set<uint64_t> hidden;
  std::vector<Ghost> ghosts;
  std::vector<Spark> sparks;
  std::vector<FloatingText> texts;
  std::vector<Shake> shakes;
  std::unordered_map<uint64_t, float> webTrail;  // a web shot's time to its next strand
  uint64_t frame = 0;
  // Negative until the first frame has run, which makes that frame's step 0.
  double lastTime = -1.0;
  float dt = 0.f;
  Dice dice;
  uint64_t playerId = 0;
  std::string scene;
  GroundSurface ground;
  Vector3 eye;  // the camera, for the detail worth drawing
};

View& V() {
  static View v;
  return v;
}

// The ground under a creature: the terrain, unless the creature stands well clear of it (on a
// rock, a ledge, in an arena without terrain), where its feet keep the plan's own height.
Gait::Ground GroundFor(const Matrix4x4& world, const RigPlan& plan) {
  const GroundSurface* terrain = &V().ground;
  // An empty function tells the gait there is no ground to ask about.
  if (!*terrain || plan.legs.empty()) return {};
  float scale = Column(world, 0).magnitude();
  float rest = world.MultiplyPoint(plan.legs[0].foot).y;
  // One stretched leg in world units: terrain further than this above or below the resting foot
  // does not count as the ground it stands on.
  float reach = (plan.legs[0].upper + plan.legs[0].lower) * scale;
  return [terrain, rest, reach](float x, float z, float& y) {
    y = terrain->At(x, z);
    return std::fabs(y - rest) < reach;
  };
}

uint64_t IdOf(const GameObject* go) { return go->GetInstanceID(); }

// The feedback on an object or on the creature it is part of.
Feedback* FeedbackFor(const GameObject* go) {
  // Climbs the parents, so a model on a child object shows the hit its creature took. The pointer
  // leads into the map and holds only until that entry is erased.
  View& v = V();
  if (v.feedback.empty()) return nullptr;
  for (const Transform* t = go->transform(); t; t = t->parent()) {
    auto it = v.feedback.find(IdOf(t->gameObject()));
    if (it != v.feedback.end()) return &it->second;
  }
  return nullptr;
}

bool Hidden(const GameObject* go) {
  View& v = V();
  if (v.hidden.empty()) return false;
  for (const Transform* t = go->transform(); t; t = t->parent())
    if (v.hidden.count(IdOf(t->gameObject()))) return true;
  return false;
}

void AddShake(float amplitude, float duration) { V().shakes.push_back({amplitude, 0.f, duration}); }

// `push` affects blood alone. Beyond 400 sparks the oldest go first, which bounds the work in a
// large fight.
void Burst(Spark::Kind kind, Vector3 at, Vector3 push, int count) {
  View& v = V();
  Dice& d = v.dice;
  for (int i = 0; i < count; ++i) {
    Spark s;
    s.kind = kind;
    s.pos = at + Vector3{d.Range(-0.15f, 0.15f), d.Range(0.f, 0.3f), d.Range(-0.15f, 0.15f)};
    Vector3 spray{d.Range(-1.f, 1.f), d.Range(0.4f, 1.f), d.Range(-1.f, 1.f)};
    switch (kind) {
      case Spark::Kind::Blood:
        s.vel = spray * 1.4f + push * 1.6f;
        s.life = d.Range(0.6f, 1.0f);
        s.size = d.Range(0.06f, 0.12f);
        s.color = {d.Range(0.45f, 0.6f), 0.03f, 0.03f, 1};
        break;
      case Spark::Kind::Juice:
        s.vel = spray * 1.6f;
        s.life = d.Range(0.4f, 0.7f);
        s.size = d.Range(0.05f, 0.09f);
        s.color = {0.62f, 0.8f, 0.2f, 1};
        break;
      case Spark::Kind::Coin:
        // Against the coin gravity of 12 in EndCreatures, a launch at 4 to 5.5 climbs about 0.67
        // to 1.26 units and is back at its starting height after 0.67 to 0.92 seconds.
        s.vel = Vector3{spray.x * 1.2f, d.Range(4.f, 5.5f), spray.z * 1.2f};
        s.life = d.Range(0.9f, 1.2f);
        s.size = 0.22f;
        s.spin = d.Range(0.f, 360.f);
        s.color = {1.f, 0.78f, 0.2f, 1};
        break;
      case Spark::Kind::Ember:
        s.vel = spray * 2.f + Vector3{0, 1.5f, 0};
        s.life = d.Range(0.35f, 0.6f);
        s.size = d.Range(0.08f, 0.16f);
        s.color = {1.f, d.Range(0.35f, 0.7f), 0.08f, 1};
        break;
      case Spark::Kind::Web:
        s.vel = spray * 0.3f;
        s.life = d.Range(0.3f, 0.5f);
        s.size = d.Range(0.05f, 0.08f);
        s.spin = d.Range(0.f, 360.f);
        s.color = {0.95f, 0.95f, 0.92f, 1};
        break;
    }
    v.sparks.push_back(s);
  }
  while (v.sparks.size() > 400) v.sparks.erase(v.sparks.begin());
}

void AddText(Vector3 at, std::string text, ImU32 color, float size) {
  View& v = V();
  Dice& d = v.dice;
  // The sideways scatter keeps the numbers of quick hits on one creature from covering each other
  // exactly.
  at += Vector3{d.Range(-0.25f, 0.25f), 0.f, d.Range(-0.25f, 0.25f)};
  v.texts.push_back({at, std::move(text), 0.f, color, size});
  while (v.texts.size() > 40) v.texts.erase(v.texts.begin());
}

// Where an event's creature was when it happened, or last frame.
bool PositionOf(uint64_t id, Vector3& out) {
  // Fails for an id that was not passed to AddModel in the frame `where` currently describes, so
  // callers need a fallback.
  auto it = V().where.find(id);
  if (it == V().where.end()) return false;
  out = it->second;
  return true;
}

// An event with no amount is a hit that did no harm: it gets its text but no flash, knock, blood
// or shake.
void OnHit(const FxEvent& e, const std::unordered_map<uint64_t, uint64_t>& attackers) {
  View& v = V();
  bool onPlayer = e.subject == v.playerId;
  bool landed = e.amount > 0.f;
  // A direction the game did not give comes from whoever attacked: the one that struck at it this
  // frame, else the player (its webs and bites), else nobody.
  Vector3 dir = e.direction;
  if (dir.sqrMagnitude() < 1e-6f) {
    uint64_t from = e.other;
    if (!from) {
      auto it = attackers.find(e.subject);
      if (it != attackers.end()) from = it->second;
    }
    if (!from && !onPlayer) from = v.playerId;
    Vector3 src;
    if (from && PositionOf(from, src)) dir = Flat(e.position - src).normalized();
  }
  if (landed) {
    Feedback& f = v.feedback[e.subject];
    f.flash = 1.f;
    f.flinch = 1.f;
    // The push grows with damage and force up to a cap. Damage 10 with force 20 gives 0.08 + 0.12
    // + 0.03 = 0.23, so the knock starts at about 2.07 units a second; the cap makes that 4.05 at
    // most.
    float push = std::min(0.45f, 0.08f + e.amount * 0.012f + e.force * 0.0015f);
    f.knockVel += dir * (push * 9.f);
    Burst(e.element == 1 ? Spark::Kind::Ember : Spark::Kind::Blood, e.position + Vector3{0, 0.3f, 0}, dir,
          std::clamp(int(4 + e.amount / 4.f), 4, 12));
    // The player's own hits shake the view from 8 damage, others from 12. At 12 the amplitude is
    // 0.122, and the cap of 0.3 is reached just below 42.
    if (e.amount >= 12.f || (onPlayer && e.amount >= 8.f)) AddShake(std::min(0.05f + e.amount * 0.006f, 0.3f), 0.3f);
  }
  ImU32 color = !landed            ? IM_COL32(200, 200, 210, 255)
                : onPlayer         ? IM_COL32(255, 70, 60, 255)
                : e.amount >= 20.f ? IM_COL32(255, 170, 40, 255)
                                   : IM_COL32(255, 240, 200, 255);
  // Text grows by half a pixel per point of damage: 10 gives 25, and from 32 on it stays at 36.
  float size = landed ? std::clamp(20.f + e.amount * 0.5f, 20.f, 36.f) : 18.f;
  AddText(e.position + Vector3{0, 1.2f, 0}, e.text, color, size);
}

}  // namespace

// Call once a frame before any AddModel or AddParticles, which rely on the step, the ground, the
// feedback and the hidden ids prepared here.
void BeginCreatures(const FrameView& view) {
  View& v = V();
  v.eye = view.cameraPosition;
  ++v.frame;
  // The step is 0 on the first frame and whenever game time has gone backwards. The cap below
  // makes a long stall move the effects on by a quarter second at most.
  v.dt = v.lastTime < 0.0 || Time::time < v.lastTime ? 0.f : float(Time::time - v.lastTime);
  v.dt = std::min(v.dt, 0.25f);
  v.lastTime = Time::time;
  // A new scene starts clean: nothing of the last one's fight carries over.
  std::string scene =
      SceneManager::GetActiveScene().name() + "#" + std::to_string(SceneManager::GetActiveScene().buildIndex());
  if (scene != v.scene) {
    v.scene = scene;
    v.ghosts.clear();
    v.sparks.clear();
    v.texts.clear();
    v.shakes.clear();
    v.feedback.clear();
    v.creatures.clear();
  }
  // With no player in the scene the last id is kept, so events about a player just removed are
  // still recognised as the player's.
  if (GameObject* p = GameObject::FindWithTag("Player")) v.playerId = p->GetInstanceID();
  v.ground.Read();
  std::vector<FxEvent> events = FxEvents::Drain();
  // Filled in a pass of its own, so a hit finds its attacker even when the attack comes later in
  // the list. When several strike at one target, the last one counts.
  std::unordered_map<uint64_t, uint64_t> attackers;  // who struck at whom this frame
  for (const FxEvent& e : events)
    if (e.kind == FxEvent::Kind::Attack) {
      attackers[e.other] = e.subject;
      v.feedback[e.subject].strike = 1.f;
    }
  for (const FxEvent& e : events) {
    switch (e.kind) {
      case FxEvent::Kind::Hit: OnHit(e, attackers); break;
      case FxEvent::Kind::Died: {
        Burst(Spark::Kind::Blood, e.position + Vector3{0, 0.3f, 0}, {}, 10);
        // Coins fly for creatures other than the player.
        if (e.subject != v.playerId) Burst(Spark::Kind::Coin, e.position + Vector3{0, 0.5f, 0}, {}, 6);
        AddShake(0.12f, 0.35f);
        if (e.look) {
          Ghost g;
          g.kind = Ghost::Kind::Fall;
          g.look = e.look;
          g.body = e.other;
          g.subject = e.subject;
          // Hidden at once, because AddModel runs before EndCreatures rebuilds the set; otherwise
          // the body would show for a frame beside its ghost. A body of 0 means there is none.
          if (g.body) v.hidden.insert(g.body);
          v.hidden.insert(g.subject);
          v.ghosts.push_back(std::move(g));
        }
        // Clears the flash and knock that an earlier hit in the same batch, such as the killing
        // one, has just left.
        v.feedback.erase(e.subject);
        break;
      }
      case FxEvent::Kind::Eaten: {
        if (e.look) {
          Ghost g;
          g.kind = Ghost::Kind::Swallowed;
          g.look = e.look;
          // For a meal `other` is the eater. It bows through its own feedback, and the ghost is
          // drawn towards its mouth.
          g.eater = e.other;
          g.subject = e.subject;
          v.ghosts.push_back(std::move(g));
        }
        v.feedback[e.other].eat = 1.f;
        Burst(Spark::Kind::Juice, e.position + Vector3{0, 0.2f, 0}, {}, 8);
        Burst(Spark::Kind::Coin, e.position + Vector3{0, 0.6f, 0}, {}, 4);
        break;
      }
      case FxEvent::Kind::Attack: break;
    }
  }
  // Feedback springs back and fades.
  float dt = v.dt;
  for (auto it = v.feedback.begin(); it != v.feedback.end();) {
    Feedback& f = it->second;
    // Each value loses the share of its duration that has passed. At 60 frames a second a flash
    // drops by about 0.12 a frame and is gone on the ninth.
    f.flash = std::max(0.f, f.flash - dt / kFlashTime);
    f.flinch = std::max(0.f, f.flinch - dt / kFlinchTime);
    f.eat = std::max(0.f, f.eat - dt / kEatTime);
    f.strike = std::max(0.f, f.strike - dt / kStrikeTime);
    // A stiff, damped spring: out along the push, back within a third of a second.
    f.knockVel += (f.knock * -160.f - f.knockVel * 18.f) * dt;
    // Stiffness 160 with damping 18 is a damping ratio of about 0.71, so the body swings slightly
    // past its rest and settles instead of rocking on.
    f.knock += f.knockVel * dt;
    // The knock has to be both at rest and slow, since it passes through zero at speed on its way
    // back. Dropping idle entries lets FeedbackFor return early when nothing is going on.
    bool idle = f.flash <= 0.f && f.flinch <= 0.f && f.eat <= 0.f && f.strike <= 0.f &&
                f.knock.sqrMagnitude() < 1e-6f && f.knockVel.sqrMagnitude() < 1e-4f;
    it = idle ? v.feedback.erase(it) : std::next(it);
  }
  // Only now, since the events above look up last frame's positions. AddModel fills it again.
  v.where.clear();
}

namespace {

// The body's own offset from a hit, a meal or an attack, in its local space.
Quaternion FeedbackTilt(const Feedback* f, bool lunges) {
  if (!f) return Quaternion::identity();
  // A flinch rears the head back; a meal bows it to the prey; a spider's attack is a quick dip of
  // the head and back (a scorpion strikes with its tail instead).
  float pitch =
      -14.f * std::sin(f->flinch * kPi) * f->flinch + 22.f * std::sin(std::min(f->eat * 1.4f, 1.f) * kPi * 0.5f);
  // The dip starts and ends level and reaches 12 degrees halfway through the strike. The flinch
  // above is shaped alike, with -7 degrees at its midpoint, while the bow of a meal holds 22
  // degrees until `eat` falls below about 0.71.
  if (lunges && f->strike > 0.f) pitch += 12.f * std::sin((1.f - f->strike) * kPi);
  float wobble = f->flinch > 0.f ? std::sin(f->flinch * 30.f) * 6.f * f->flinch : 0.f;
  return Quaternion::Euler(pitch, wobble, 0.f);
}

// A scorpion's tail and claws, in the body's local space.
void ScorpionExtras(std::vector<DrawItem>& items, const Matrix4x4& m, const Color& shell, const Color& dark,
                    float strike, float flash, float time, bool full = true) {
  // The strike arcs the tail over the body and drives the sting down in front.
  float s = strike > 0.f ? std::sin((1.f - strike) * kPi) : 0.f;
  float sway = std::sin(time * 1.7f) * 4.f;
  // The tail is a chain that starts at the rear of the body, each link beginning where the last
  // one ended.
  Vector3 at{0, 0.1f, -0.55f};
  Vector3 dir = Vector3{0, 0.55f, -0.85f}.normalized();
  float bend = 30.f + 22.f * s;
  const float seg[4] = {0.24f, 0.22f, 0.2f, 0.18f};
  const float width[4] = {0.2f, 0.18f, 0.16f, 0.14f};
  for (int i = 0; i < 4; ++i) {
    // The turn adds up from link to link: sway aside, four links come to 120 degrees at rest and
    // 208 at the height of a strike, which is what swings the tip over the body.
    dir = Quaternion::AngleAxis(bend, Vector3::right()) * dir;
    dir = Quaternion::AngleAxis(sway, Vector3::up()) * dir;
    Vector3 next = at + dir * seg[i];
    // Each sphere is scaled to 1.3 times its link, so neighbors overlap and the tail shows no
    // gaps.
    Push(items, Shape::Sphere, m * Matrix4x4::TRS((at + next) * 0.5f, UpTo(dir), {width[i], seg[i] * 1.3f, width[i]}),
         Flashed(shell, flash), Surface::Shiny);
    at = next;
  }
  dir = Quaternion::AngleAxis(bend * 1.4f, Vector3::right()) * dir;
  Push(items, Shape::Capsule, m * Matrix4x4::TRS(at + dir * 0.1f, UpTo(dir), {0.08f, 0.12f, 0.08f}),
       Color{0.95f, 0.75f, 0.2f, 1}, Surface::Emissive);
  // Claws: reach forward on a strike, and the fingers snap.
  float open = 0.35f + 0.25f * std::sin(time * 3.1f) * 0.3f - 0.3f * s;
  for (int side = -1; side <= 1; side += 2) {
    float x = float(side);
    Vector3 shoulder{0.26f * x, 0.f, 0.78f}, elbow{0.55f * x, 0.08f, 0.98f + 0.1f * s},
        hand{0.36f * x, 0.06f, 1.32f + 0.22f * s};
    // Segment takes world points, so the widths are scaled by hand, while Push gets the scale
    // through `m`. Without full detail the upper arm is skipped and a single segment runs from
    // shoulder to hand.
    if (full)
      Segment(items, m.MultiplyPoint(shoulder), m.MultiplyPoint(elbow), 0.09f * Column(m, 0).magnitude(),
              Flashed(dark, flash));
    Segment(items, m.MultiplyPoint(full ? elbow : shoulder), m.MultiplyPoint(hand), 0.1f * Column(m, 0).magnitude(),
            Flashed(shell, flash));
    Push(items, Shape::Sphere, m * Matrix4x4::TRS(hand, Quaternion::identity(), {0.22f, 0.15f, 0.28f}),
         Flashed(shell, flash), Surface::Shiny);
    for (int f = -1; f <= 1 && full; f += 2) {
      Vector3 base = hand + Vector3{0.05f * float(f), 0.f, 0.12f};
      // `open` lies between 0.275 and 0.425 at rest and loses 0.3 at the height of a strike, which
      // pulls the two finger tips together.
      Vector3 tip = base + Vector3{(0.06f + open * 0.12f) * float(f), 0.f, 0.24f};
      Segment(items, m.MultiplyPoint(base), m.MultiplyPoint(tip), 0.06f * Column(m, 0).magnitude(),
              Flashed(dark, flash));
    }
  }
}

void AntExtras(std::vector<DrawItem>& items, const Matrix4x4& m, const Color& dark, float time) {
  for (int side = -1; side <= 1; side += 2) {
    float x = float(side);
    // Adding the side to the phase keeps the two feelers out of step.
    float w = std::sin(time * 5.f + x) * 0.04f;
    Vector3 root{0.06f * x, 0.12f, 0.58f}, bendAt{0.14f * x, 0.3f + w, 0.7f}, tip{0.22f * x, 0.26f, 0.9f + w};
    float scale = Column(m, 0).magnitude();
    Segment(items, m.MultiplyPoint(root), m.MultiplyPoint(bendAt), 0.025f * scale, dark);
    Segment(items, m.MultiplyPoint(bendAt), m.MultiplyPoint(tip), 0.02f * scale, dark);
  }
}

// How much of a creature is worth drawing at its distance: rounded joints close up, every joint
// near by, one segment a leg further off, and the body alone where its legs would be a pixel or two.
enum class Detail { Body, Sticks, Full, Close };

Detail DetailAt(const Matrix4x4& world) {
  // Distance is measured in creature sizes: from 20 units away a creature of scale 2 counts as 10
  // and gets Full, one of scale 1 gets Sticks. The floor of 0.3 keeps tiny ones from losing their
  // detail too soon.
  float scale = std::max(Column(world, 0).magnitude(), 0.3f);
  float d = (Column(world, 3) - V().eye).magnitude() / scale;
  return d < 8.f ? Detail::Close : d < 16.f ? Detail::Full : d < 45.f ? Detail::Sticks : Detail::Body;
}

void DrawLegs(std::vector<DrawItem>& items, const RigPlan& plan, const Matrix4x4& posed,
              const std::vector<LegPose>& legs, float scale, const Color& limb, float flash, Detail detail) {
  if (detail == Detail::Body) return;
  // Rounded joints close up; plain rods, a quarter of the triangles, beyond.
  const Shape shape = detail == Detail::Close ? Shape::Capsule : Shape::Cylinder;
  Color c = Flashed(limb, flash);
  // Knees bend towards the body's own up, so they follow it when it tilts or rolls over.
  Vector3 bend = Column(posed, 1).normalized();
  for (size_t i = 0; i < legs.size() && i < plan.legs.size(); ++i) {
    const RigLeg& l = plan.legs[i];
    Vector3 hip = posed.MultiplyPoint(l.hip);
    // Feet are already in world space while the hip comes from the posed body. That is why the
    // feet stay planted when the body rears, bows or is knocked.
    Vector3 foot = legs[i].foot;
    Vector3 knee = SolveKnee(hip, foot, l.upper * scale, l.lower * scale, bend);
    if (detail == Detail::Sticks) {
      // From afar the knee's height is what reads: one segment from it to the foot.
      Segment(items, Vector3::Lerp(hip, knee, 0.5f), foot, plan.upperWidth * scale, c, Surface::Matte, shape);
      continue;
    }
    Segment(items, hip, knee, plan.upperWidth * scale, c, Surface::Matte, shape);
    Segment(items, knee, foot, plan.lowerWidth * scale, c, Surface::Matte, shape);
  }
}

// `wingBeat` in degrees flaps the see-through parts of an insect (its wings) about their root on
// the body's midline.
void DrawBody(std::vector<DrawItem>& items, const Matrix4x4& posed, const std::vector<ModelPart>& parts,
              const std::vector<Color>& colors, float flash, float wingBeat = 0.f) {
  // `colors` must hold one entry per part, in the same order.
  for (size_t i = 0; i < parts.size(); ++i) {
    const ModelPart& part = parts[i];
    Matrix4x4 local = Matrix4x4::TRS(part.position, part.rotation, part.scale);
    // Wings are told by being see-through and off the midline. The test uses the color before the
    // flash.
    if (wingBeat != 0.f && colors[i].a < 0.99f && std::fabs(part.position.x) > 1e-3f) {
      float side = part.position.x > 0.f ? 1.f : -1.f;
      Vector3 root{0.f, part.position.y, part.position.z};
      // Read from the right: the part is placed, its root moved to the origin, turned there and
      // moved back. The opposite angle on each side makes both wings rise together.
      local = Translate(root) *
              Matrix4x4::TRS({}, Quaternion::AngleAxis(wingBeat * side, Vector3::forward()), Vector3::one()) *
              Translate(-root) * local;
    }
    // The casts go by number, so the model's shape and material enums must stay in step with Shape
    // and Surface.
    Push(items, Shape(int(part.shape)), posed * local, Flashed(colors[i], flash), Surface(int(part.material)));
  }
}

void DrawExtras(std::vector<DrawItem>& items, RigKind kind, const Matrix4x4& posed, const std::vector<Color>& colors,
                const Color& limb, float strike, float flash, float time, Detail detail) {
  if (detail == Detail::Body) return;
  // The first part's color serves as the shell and the second as the darker trim. A model with
  // fewer parts falls back to its limb color.
  Color shell = colors.empty() ? limb : colors[0];
  Color dark = colors.size() > 1 ? colors[1] : limb;
  // This comparison relies on Detail being ordered from least to most.
  bool full = detail >= Detail::Full;
  if (kind == RigKind::Scorpion) ScorpionExtras(items, posed, shell, dark, strike, flash, time, full);
  if (kind == RigKind::Ant && full) AntExtras(items, posed, limb, time);
}

}  // namespace

void AddModel(const GameObject* go, const MeshModel& model, std::vector<DrawItem>& items) {
  View& v = V();
  const uint64_t id = IdOf(go);
  Matrix4x4 world = go->transform()->localToWorldMatrix();
  // Recorded before the hidden test, so an event about a creature that is not being drawn can
  // still find where it is.
  v.where[id] = Column(world, 3);
  if (Hidden(go)) return;
  const Feedback* f = FeedbackFor(go);
  const float flash = f ? f->flash : 0.f;
  // Multiplied from the left because the knock is an offset in world space; on the right it would
  // turn and scale with the creature.
  if (f && f->knock.sqrMagnitude() > 0.f) world = Translate(f->knock) * world;
  const float time = float(Time::time);

  if (model.rig == RigKind::None) {
    float gait = GaitTime(go);
    int leg = 0;
    Matrix4x4 posed = f ? world * Matrix4x4::TRS({}, FeedbackTilt(f, false), Vector3::one()) : world;
    for (const ModelPart& part : model.parts) {
      Quaternion rot = part.rotation;
      Vector3 pos = part.position;
      if (gait >= 0) {
        float phase = gait * 2.f * kPi * 2.f;  // two steps a second
        if (part.shape == PrimitiveShape::Capsule) {
          // Capsules take turns in the order the model lists them, the odd ones half a cycle
          // apart. At a gait time of 0.125 the phase is a quarter turn, so the first stands at +22
          // degrees and the second at -22.
          float swing = std::sin(phase + ((leg++ % 2) ? kPi : 0.f)) * 22.f;
          rot = Quaternion::Euler(swing, 0, 0) * rot;
        } else {
          // The other parts bob with the walk. Taking the absolute value gives two bobs for each
          // full swing, one per step.
          pos.y += std::fabs(std::sin(phase)) * 0.04f;
        }
      }
      Push(items, Shape(int(part.shape)), posed * Matrix4x4::TRS(pos, rot, part.scale),
           Flashed(model.PartColor(part), flash), Surface(int(part.material)));
    }
    return;
  }

  Creature& c = v.creatures[id];
  // A new entry has kind None and so always gets its plan here. The gait is reset with it, because
  // feet planted for one plan do not fit another.
  if (c.kind != model.rig || c.size != model.rigSize) {
    c.kind = model.rig;
    c.size = model.rigSize;
    c.plan = PlanFor(model.rig, model.rigSize);
    c.gait.Reset();
  }
  c.seen = v.frame;
  // Taken without the knock, so a hit jolts the body over its feet instead of making the legs step
  // after it.
  Matrix4x4 placed = go->transform()->localToWorldMatrix();
  c.gait.Update(c.plan, placed, v.dt, GroundFor(placed, c.plan));
  c.world = world;
  float scale = Column(world, 0).magnitude();
  // The pose of the walk comes first and the feedback turns the body within it. A scorpion does
  // not dip, since its strike is shown by the tail and claws.
  Quaternion tilt = c.gait.bodyTilt() * FeedbackTilt(f, model.rig != RigKind::Scorpion);
  Matrix4x4 posed = world * Matrix4x4::TRS(c.gait.bodyLift(), tilt, Vector3::one());
  Detail detail = DetailAt(world);
  std::vector<Color> colors;
  colors.reserve(model.parts.size());
  for (const ModelPart& p : model.parts) colors.push_back(model.PartColor(p));
  // Insects buzz their wings as they go.
  float beat = 0.f;
  if ((model.rig == RigKind::Ant || model.rig == RigKind::Fly) && detail >= Detail::Full)
    beat = std::sin(time * 55.f + float(id % 13)) * (c.gait.speed() > 0.2f ? 35.f : 8.f);
  DrawBody(items, posed, model.parts, colors, flash, beat);
  Color limb = model.LimbColor();
  DrawLegs(items, c.plan, posed, c.gait.legs(), scale, limb, flash, detail);
  // The offset taken from the id keeps creatures of one kind from swaying in unison; the wing beat
  // above uses one for the same reason.
  DrawExtras(items, model.rig, posed, colors, limb, f ? f->strike : 0.f, flash, time + float(id % 97), detail);
}

void AddParticles(const GameObject* go, std::vector<DrawItem>& items) {
  // Particles are glowing specks that shrink as they age.
  for (ParticleSystem* ps : go->GetComponents<ParticleSystem>()) {
    if (!ps->enabled()) continue;
    for (const ParticleSystem::Particle& p : ps->particles()) {
      float size = ps->SizeOf(p);
      if (size <= 0.001f) continue;
      Push(items, Shape::Sphere, Matrix4x4::TRS(ps->WorldPosition(p), Quaternion::identity(), {size, size, size}),
           ps->ColorOf(p), Surface::Emissive);
    }
  }
  // A web in flight trails strands behind it.
  if (auto* shot = go->GetComponent<BulletStatusC>(); shot && shot->isActiveAndEnabled() && shot->element == 0 &&
                                                      shot->speed != 0.f && !go->GetComponent<ParticleSystem>()) {
    View& v = V();
    // A new shot starts at 0 and so drops its first strand at once.
    float& wait = v.webTrail[IdOf(go)];
    wait -= v.dt;
    if (wait <= 0.f) {
      // Set anew instead of added to, so a long frame still leaves a single strand.
      wait = 0.03f;
      Burst(Spark::Kind::Web, go->transform()->position() - Vector3{0, 0.15f, 0}, {}, 1);
    }
  }
}

namespace {

void DrawGhost(std::vector<DrawItem>& items, Ghost& g) {
  View& v = V();
  // The look holds world matrices from the moment of the event, so `move` only has to carry them
  // from there.
  const FxLook& look = *g.look;
  Matrix4x4 move;
  float curl = 0.f;
  if (g.kind == Ghost::Kind::Fall) {
    // Up, over onto its back, and down; the legs draw in once it lies there.
    float p = Smooth(g.t / 0.55f);
    Vector3 fwd = look.rotation * Vector3::forward();
    // The hop peaks at 0.35 units after 0.275 seconds and ends with the roll at 0.55.
    float hop = 0.35f * std::sin(std::min(g.t / 0.55f, 1.f) * kPi);
    move = Translate(look.position + Vector3{0, hop, 0}) *
           Matrix4x4::TRS({}, Quaternion::AngleAxis(180.f * p, fwd), Vector3::one()) * Translate(-look.position);
    // The legs fold between 0.25 and 0.85 seconds, which leaves the body lying still for the rest
    // of kDeathTime.
    curl = Smooth((g.t - 0.25f) / 0.6f);
  } else {
    // Held up in the fangs a moment, wriggling, then drawn into the mouth, shrinking as it goes.
    float p = Smooth((g.t - 0.25f) / (kEatTime - 0.25f));
    // Without a known eater the prey shrinks where it was. A rigged eater gives a point at its
    // head, any other its plain position.
    Vector3 mouth = look.position;
    auto it = v.creatures.find(g.eater);
    Vector3 eaterAt;
    if (it != v.creatures.end()) {
      const Matrix4x4& w = it->second.world;
      mouth = w.MultiplyPoint({0.f, 0.05f, 0.85f});
    } else if (PositionOf(g.eater, eaterAt)) {
      mouth = eaterAt;
    }
    // The floor keeps the matrix from collapsing to zero size, which would leave no directions to
    // draw by.
    float s = std::max(1.f - p, 0.02f);
    float held = std::sin(std::min(g.t / 0.25f, 1.f) * kPi * 0.5f) * (1.f - p);
    // The lift grows during the first quarter second, then fades as the prey is drawn in.
    Vector3 at = Vector3::Lerp(look.position, mouth, p) + Vector3{0, 0.25f * held, 0};
    float wriggle = std::sin(g.t * 40.f) * 18.f * (1.f - p);
    // Moving look.position to the origin first makes the prey turn and shrink about itself, not
    // about the world's origin.
    move = Translate(at) * Matrix4x4::TRS({}, Quaternion::Euler(wriggle - 30.f * held, 220.f * p, 0), {s, s, s}) *
           Translate(-look.position);
  }
  for (const FxLook::Piece& piece : look.pieces) {
    Matrix4x4 world = move * piece.world;
    DrawBody(items, world, piece.parts, piece.colors, 0.f);
    if (piece.rig == RigKind::None) continue;
    RigPlan plan = PlanFor(piece.rig, piece.rigSize);
    float scale = Column(world, 0).magnitude();
    std::vector<LegPose> legs(plan.legs.size());
    // A swallowed creature kicks to the end, while a dying one stops as its legs fold.
    float kick = g.kind == Ghost::Kind::Swallowed ? 1.f : std::max(0.f, 1.f - curl);
    for (size_t i = 0; i < plan.legs.size(); ++i) {
      const RigLeg& l = plan.legs[i];
      // Dead legs fold in over the belly; a swallowed prey's kick.
      Vector3 folded{l.hip.x * 1.6f, l.hip.y - (l.upper + l.lower) * 0.35f, l.hip.z * 0.8f + l.foot.z * 0.15f};
      // Each leg lags the next by a fixed phase, so they kick in a ripple, by at most 12 percent
      // of the leg's length.
      float twitch = std::sin(g.t * 28.f + float(i) * 1.3f) * 0.12f * kick;
      Vector3 local = Vector3::Lerp(l.foot, folded, curl) + Vector3{0, twitch * (l.upper + l.lower), 0};
      // DrawLegs expects feet in world space, so they are carried along with the ghost here.
      legs[i].foot = world.MultiplyPoint(local);
    }
    Color limb = piece.limb;
    DrawLegs(items, plan, world, legs, scale, limb, 0.f, DetailAt(world));
    Color shell = piece.colors.empty() ? limb : piece.colors[0];
    // Strike, flash and time are 0, which holds the tail and claws in their resting pose.
    if (piece.rig == RigKind::Scorpion) ScorpionExtras(items, world, shell, limb, 0.f, 0.f, 0.f);
  }
}

void DrawSpark(std::vector<DrawItem>& items, const Spark& s) {
  float fade = 1.f - s.age / s.life;
  switch (s.kind) {
    case Spark::Kind::Coin: {
      Quaternion r = Quaternion::Euler(90.f, s.spin, 0.f);
      // The coin keeps its full size until the last third of its life, then shrinks away.
      float k = std::min(1.f, fade * 3.f);
      Push(items, Shape::Cylinder, Matrix4x4::TRS(s.pos, r, {s.size * k, 0.02f, s.size * k}), s.color, Surface::Shiny);
      break;
    }
    case Spark::Kind::Ember: {
      float k = s.size * fade;
      Push(items, Shape::Sphere, Matrix4x4::TRS(s.pos, Quaternion::identity(), {k, k, k}), s.color, Surface::Emissive);
      break;
    }
    case Spark::Kind::Web: {
      Push(items, Shape::Capsule, Matrix4x4::TRS(s.pos, Quaternion::Euler(s.spin, 0, 70.f), {0.02f, s.size, 0.02f}),
           s.color, Surface::Emissive);
      break;
    }
    case Spark::Kind::Blood:
    case Spark::Kind::Juice: {
      // A drop in the air, a flattening splat once it lands.
      float k = s.size * std::min(1.f, fade * 2.f);
      Vector3 scale = s.landed ? Vector3{k * 1.8f, k * 0.25f, k * 1.8f} : Vector3{k, k, k};
      Push(items, Shape::Sphere, Matrix4x4::TRS(s.pos, Quaternion::identity(), scale), s.color, Surface::Shiny);
      break;
    }
  }
}

}  // namespace

// Call after the frame's AddModel calls: the ghosts need their eaters' placement, and the clean-up
// below goes by what was drawn. Items are appended and `view` may be changed.
void EndCreatures(FrameView& view, std::vector<DrawItem>& items) {
  View& v = V();
  const float dt = v.dt;
  // What the game removed lives on a moment.
  v.hidden.clear();
  for (auto it = v.ghosts.begin(); it != v.ghosts.end();) {
    it->t += dt;
    float end = it->kind == Ghost::Kind::Fall ? kDeathTime : kEatTime;
    // A finished ghost no longer adds its ids, so the body it kept hidden is drawn again from the
    // next frame.
    if (it->t >= end) {
      it = v.ghosts.erase(it);
      continue;
    }
    if (it->body) v.hidden.insert(it->body);
    if (it->subject) v.hidden.insert(it->subject);
    DrawGhost(items, *it);
    ++it;
  }
  const GroundSurface& terrain = v.ground;
  for (auto it = v.sparks.begin(); it != v.sparks.end();) {
    Spark& s = *it;
    s.age += dt;
    if (s.age >= s.life) {
      it = v.sparks.erase(it);
      continue;
    }
    if (!s.landed) {
      // Positive pulls down. Embers rise, web strands sink slowly, and the rest falls fast.
      float gravity = s.kind == Spark::Kind::Ember ? -2.f : s.kind == Spark::Kind::Web ? 1.5f : 12.f;
      s.vel.y -= gravity * dt;
      s.pos += s.vel * dt;
      s.spin += 540.f * dt;
      if (terrain && s.kind != Spark::Kind::Ember && s.kind != Spark::Kind::Web) {
        float ground = terrain.At(s.pos.x, s.pos.z) + 0.02f;
        // Only a falling spark can land, so a coin that has just bounced is not caught again on
        // its way up.
        if (s.pos.y < ground && s.vel.y < 0.f) {
          s.pos.y = ground;
          if (s.kind == Spark::Kind::Coin) {
            // A coin landing at 4 units a second leaves upwards at 1.4, and each bounce is lower
            // than the last.
            s.vel = {s.vel.x * 0.4f, -s.vel.y * 0.35f, s.vel.z * 0.4f};
          } else {
            s.landed = true;
            s.vel = {};
            // Gives the splat at least 0.8 seconds on the ground. A drop with a life of 0.6 that
            // lands at 0.5 stays until 1.3, which also brings its fade back to full size.
            s.life = std::max(s.life, s.age + 0.8f);
          }
        }
      }
    }
    DrawSpark(items, s);
    ++it;
  }
  for (FloatingText& t : v.texts) t.age += dt;
  // The same 1.1 seconds divides the age in DrawCombatText, so both must change together.
  std::erase_if(v.texts, [](const FloatingText& t) { return t.age > 1.1f; });
  // Allows a short gap in drawing: a creature last seen in frame 10 is kept in frame 12 and
  // dropped in 13, losing its gait.
  for (auto it = v.creatures.begin(); it != v.creatures.end();)
    it = it->second.seen + 2 < v.frame ? v.creatures.erase(it) : std::next(it);
  for (auto it = v.webTrail.begin(); it != v.webTrail.end();)
    it = v.where.count(it->first) ? std::next(it) : v.webTrail.erase(it);

  // The view shakes; the camera, which steers the spider, never moves.
  Vector3 offset;
  for (Shake& s : v.shakes) {
    s.t += dt;
    // Three sines at different rates below keep the axes from moving together, which would look
    // like a slide along one line.
    float k = s.amplitude * std::max(0.f, 1.f - s.t / s.duration);
    float t = float(Time::time);
    offset += Vector3{std::sin(t * 71.f), std::sin(t * 89.f + 1.f), std::sin(t * 63.f + 2.f)} * k;
  }
  std::erase_if(v.shakes, [](const Shake& s) { return s.t >= s.duration; });
  // The world is moved against the offset ahead of the view, which looks the same as moving the
  // eye by it.
  if (offset.sqrMagnitude() > 0.f) view.view = view.view * Translate(-offset);
}

void DrawCombatText(int width, int height, const FrameView& view) {
  View& v = V();
  if (v.texts.empty() || width <= 0 || height <= 0) return;
  // The background list lies behind the ImGui windows, so the numbers do not cover a panel.
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  ImFont* font = ImGui::GetFont();
  Matrix4x4 vp = view.projection * view.view;
  for (const FloatingText& t : v.texts) {
    float p = t.age / 1.1f;
    // The text climbs 1.2 units and stops rising at about 0.79 seconds, as its fade sets in.
    Vector3 at = t.at + Vector3{0, 1.2f * Smooth(p * 1.4f), 0};
    Vector4 clip = vp * Vector4{at.x, at.y, at.z, 1.f};
    // A point at or behind the eye would divide by nearly zero or land mirrored on the screen.
    if (clip.w <= 0.05f) continue;
    // Maps -1..1 to pixels, with y turned over because the screen counts downwards. At 800 by 600,
    // the point (0.5, 0.5) lands at x = 600 and y = 150.
    float sx = (clip.x / clip.w * 0.5f + 0.5f) * float(width);
    float sy = (1.f - (clip.y / clip.w * 0.5f + 0.5f)) * float(height);
    // Pops in large, settles, then fades.
    float pop = 1.f + 0.5f * std::max(0.f, 1.f - t.age / 0.12f);
    float size = t.size * pop;
    // Fully opaque for the first two thirds of its life, then fading evenly to nothing.
    int alpha = int(255.f * std::clamp((1.f - p) * 3.f, 0.f, 1.f));
    ImVec2 ext = font->CalcTextSizeA(size, 1e9f, 0.f, t.text.c_str());
    ImVec2 pos(sx - ext.x * 0.5f, sy - ext.y * 0.5f);
    ImU32 shadow = IM_COL32(0, 0, 0, alpha * 3 / 4);
    // Swaps the alpha byte for the fading one and keeps the chosen color.
    ImU32 color = (t.color & 0x00ffffff) | (ImU32(alpha) << 24);
    dl->AddText(font, size, ImVec2(pos.x + 2, pos.y + 2), shadow, t.text.c_str());
    dl->AddText(font, size, pos, color, t.text.c_str());
  }
}

}  // namespace frontend
