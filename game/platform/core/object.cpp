#include "platform/core/object.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/core/component.h"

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

namespace engine {
namespace {
// Size classes of 16 bytes up to 1 KiB; larger components use the global heap. Freed blocks go
// back to their class's list, last freed first; PoolTidy sorts a list that frees have stirred.
// Sanitizer builds use the global heap, so use-after-free is caught.
constexpr size_t kGranule = 16, kMaxPooled = 1024, kFirstChunk = 64 * 1024;
constexpr size_t kClasses = kMaxPooled / kGranule + 1;
// Chunks come from 2 MiB regions that the kernel may back with one large page each: the update loop
// streams through thousands of components a frame, and with small pages nearly every few dozen
// of them cost a page walk. A class's chunks double in size up to a whole region, so a crowded
// class lies in long runs that the update loop walks without a break.
constexpr size_t kRegion = 2 * 1024 * 1024;
struct FreeBlock {
  FreeBlock* next;
};
struct Pools {
  char* region = nullptr;  // chunks are cut from regions of kRegion bytes
  char* regionEnd = nullptr;
  FreeBlock* free[kClasses] = {};
  char* cursor[kClasses] = {};
  char* end[kClasses] = {};
  size_t chunkBytes[kClasses] = {};  // the size of the class's last chunk
  bool stirred[kClasses] = {};       // freed into since the last tidy
};
Pools& ThePools() {
  static Pools* p = new Pools();  // never freed: components may be released during static teardown
  return *p;
}
}  // namespace
using detail::kPooled;

void* detail::PoolAlloc(size_t size) {
  if (!kPooled || size > kMaxPooled) return ::operator new(size);
  size_t cls = (size + kGranule - 1) / kGranule;
  Pools& p = ThePools();
  if (FreeBlock* b = p.free[cls]) {
    p.free[cls] = b->next;
    return b;
  }
  size_t bytes = cls * kGranule;
  if (p.cursor[cls] == nullptr || p.cursor[cls] + bytes > p.end[cls]) {
    size_t chunk = p.chunkBytes[cls] = std::min(kRegion, p.chunkBytes[cls] ? 2 * p.chunkBytes[cls] : kFirstChunk);
    if (size_t(p.regionEnd - p.region) < chunk) {  // the rest of the region stays unused
      p.region = static_cast<char*>(::operator new(kRegion, std::align_val_t(kRegion)));
      p.regionEnd = p.region + kRegion;
#if defined(__linux__)
      madvise(p.region, kRegion, MADV_HUGEPAGE);  // a hint: without large pages it works the same
#endif
    }
    p.cursor[cls] = p.region;
    p.end[cls] = p.region + chunk;
    p.region += chunk;
  }
  void* out = p.cursor[cls];
  p.cursor[cls] += bytes;
  return out;
}

void detail::PoolFree(void* ptr, size_t size) noexcept {
  if (!ptr) return;
  if (!kPooled || size > kMaxPooled) {
    ::operator delete(ptr);
    return;
  }
  size_t cls = (size + kGranule - 1) / kGranule;
  Pools& p = ThePools();
  auto* b = static_cast<FreeBlock*>(ptr);
  b->next = p.free[cls];
  p.free[cls] = b;
  p.stirred[cls] = true;
}

void detail::PoolTidy() {
  if (!kPooled) return;
  Pools& p = ThePools();
  std::vector<FreeBlock*> blocks;
  for (size_t cls = 0; cls < kClasses; ++cls) {
    if (!p.stirred[cls]) continue;
    p.stirred[cls] = false;
    blocks.clear();
    for (FreeBlock* b = p.free[cls]; b; b = b->next) blocks.push_back(b);
    std::sort(blocks.begin(), blocks.end(), std::less<FreeBlock*>());
    FreeBlock* head = nullptr;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
      (*it)->next = head;
      head = *it;
    }
    p.free[cls] = head;
  }
}

}  // namespace engine

namespace engine {
void* Component::operator new(size_t size) { return detail::PoolAlloc(size); }
void Component::operator delete(void* p, size_t size) noexcept { detail::PoolFree(p, size); }
void* GameObject::operator new(size_t size) { return detail::PoolAlloc(size); }
void GameObject::operator delete(void* p, size_t size) noexcept { detail::PoolFree(p, size); }
}  // namespace engine
