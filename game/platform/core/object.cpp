#include "core/object.h"

namespace engine::detail {

namespace {
std::vector<uint32_t>& FreeList() {
  static std::vector<uint32_t> f;
  return f;
}
size_t& Live() {
  static size_t n = 0;
  return n;
}
}  // namespace

std::vector<Slot>& ObjectTable::Slots() {
  // Slot 0 is never used, so a zeroed handle reads as empty.
  static std::vector<Slot> slots(1);
  return slots;
}

uint32_t ObjectTable::Acquire(Object* o) {
  auto& slots = Slots();
  auto& free = FreeList();
  ++Live();
  if (!free.empty()) {
    uint32_t i = free.back();
    free.pop_back();
    slots[i].ptr = o;
    return i;
  }
  slots.push_back(Slot{o, 1});
  return uint32_t(slots.size() - 1);
}

void ObjectTable::Release(uint32_t index) {
  auto& slots = Slots();
  slots[index].ptr = nullptr;
  // A generation of 0 would read as "never set"; skip it when the counter wraps.
  if (++slots[index].generation == 0) slots[index].generation = 1;
  FreeList().push_back(index);
  --Live();
}

size_t ObjectTable::LiveCount() { return Live(); }

}  // namespace engine::detail

namespace engine {

Object::Object() {
  slot_ = detail::ObjectTable::Acquire(this);
  generation_ = detail::ObjectTable::Slots()[slot_].generation;
}

Object::~Object() { detail::ObjectTable::Release(slot_); }

}  // namespace engine
