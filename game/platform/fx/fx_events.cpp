/*
 * Buffers fight events for a reader that collects them later. The Hit, Died, Eaten and Attack
 * calls each copy what they need from live objects into an event and pass it to Record, which
 * appends it and trims the oldest beyond the capacity. Drain hands over the buffer and empties it.
 * Objects are noted by instance ID and looks are copied, so an event stays usable after its
 * creature is gone.
 */
#include "platform/fx/fx_events.h"

#include <algorithm>
#include <deque>

#include "platform/core/engine.h"

namespace engine {
namespace {

struct Buffer {
  std::deque<FxEvent> events;
  // Counts trimmed and drained events too: 130 records with no drain leave 128 in the buffer and
  // 130 here.
  uint64_t recorded = 0;
};

Buffer& Events() {
  static Buffer b;
  return b;
}

class FxSystem final : public EngineSystem {
 public:
  void WorldReset() override { FxEvents::Clear(); }
};

[[maybe_unused]] const bool registered = [] {
  static FxSystem system;
  Engine::AddSystem(&system);
  return true;
}();

// The root counts even when inactive: a dying player is switched off before its look is taken.
void AddPieces(const Transform* t, FxLook& look, bool root) {
  const GameObject* go = t->gameObject();
  // An inactive child cuts off its whole subtree, not just its own model.
  if (!root && !go->activeSelf()) return;
  const auto* m = go->GetComponent<MeshModel>();
  // A glowing marker over a creature (an arrow, a sign) is no part of its body.
  bool marker = m && !root && !m->parts.empty() &&
                std::all_of(m->parts.begin(), m->parts.end(),
                            [](const ModelPart& p) { return p.material == SurfaceMaterial::Emissive; });
  // A marker's own model is left out, but its children are still visited below.
  if (m && !marker) {
    FxLook::Piece p;
    p.world = t->localToWorldMatrix();
    p.parts = m->parts;
    p.colors.reserve(m->parts.size());
    // One colour per part in the same order, so `colors` and `parts` share an index.
    for (const ModelPart& part : m->parts) p.colors.push_back(m->PartColor(part));
    p.rig = m->rig;
    p.rigSize = m->rigSize;
    p.limb = m->LimbColor();
    look.pieces.push_back(std::move(p));
  }
  for (const Transform* c : t->children()) AddPieces(c, look, false);
}

uint64_t IdOf(const GameObject* go) { return go ? go->GetInstanceID() : 0; }

}  // namespace

// Must run while the object and its children still exist, since it walks the live tree. Returns
// null for a null object or when no piece was collected.
std::shared_ptr<const FxLook> FxLook::Of(const GameObject* go) {
  if (!go) return nullptr;
  auto look = std::make_shared<FxLook>();
  look->position = go->transform()->position();
  look->rotation = go->transform()->rotation();
  AddPieces(go->transform(), *look, true);
  if (look->pieces.empty()) return nullptr;
  return look;
}

// Trimming follows the append, so the newest event is kept and the oldest gives way.
void FxEvents::Record(FxEvent e) {
  Buffer& b = Events();
  b.events.push_back(std::move(e));
  ++b.recorded;
  while (b.events.size() > kCapacity) b.events.pop_front();
}

void FxEvents::Hit(const GameObject* subject, const GameObject* attacker, float amount, std::string text, int element,
                   Vector3 direction, float force) {
  if (!subject) return;
  FxEvent e;
  e.kind = FxEvent::Kind::Hit;
  e.subject = IdOf(subject);
  e.other = IdOf(attacker);
  e.position = subject->transform()->position();
  // A push shorter than about 0.0001 units counts as no direction, which avoids normalising a
  // near-zero vector. The strength travels separately in `force`.
  e.direction = direction.sqrMagnitude() > 1e-8f ? direction.normalized() : Vector3{};
  e.amount = amount;
  e.force = force;
  e.element = element;
  e.text = std::move(text);
  Record(std::move(e));
}

void FxEvents::Died(const GameObject* subject, const GameObject* body, bool keepLook) {
  if (!subject) return;
  FxEvent e;
  e.kind = FxEvent::Kind::Died;
  e.subject = IdOf(subject);
  e.other = IdOf(body);
  e.position = subject->transform()->position();
  // Without a look the event still carries the IDs and position.
  if (keepLook) e.look = FxLook::Of(subject);
  Record(std::move(e));
}

void FxEvents::Eaten(const GameObject* prey, const GameObject* eater) {
  if (!prey) return;
  FxEvent e;
  e.kind = FxEvent::Kind::Eaten;
  e.subject = IdOf(prey);
  e.other = IdOf(eater);
  e.position = prey->transform()->position();
  e.look = FxLook::Of(prey);
  Record(std::move(e));
}

void FxEvents::Attack(const GameObject* attacker, const GameObject* target) {
  if (!attacker) return;
  FxEvent e;
  e.kind = FxEvent::Kind::Attack;
  e.subject = IdOf(attacker);
  e.other = IdOf(target);
  e.position = attacker->transform()->position();
  Record(std::move(e));
}

// Moves the events out, so texts and looks are not copied. The running count stays as it was.
std::vector<FxEvent> FxEvents::Drain() {
  Buffer& b = Events();
  std::vector<FxEvent> out(std::make_move_iterator(b.events.begin()), std::make_move_iterator(b.events.end()));
  b.events.clear();
  return out;
}

uint64_t FxEvents::recordedCount() { return Events().recorded; }

// Unlike Drain this also zeroes the count, so a new world starts from 0.
void FxEvents::Clear() {
  Events().events.clear();
  Events().recorded = 0;
}

}  // namespace engine
