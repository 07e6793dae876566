#pragma once
// A count per object, for questions asked on hot paths ("has this object a collider?"): open
// addressing over a power-of-two table, so a look-up is a multiply and a probe or two, with no
// node to chase. Internal to game/platform/physics/.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::detail {

class ObjectCounts {
 public:
  int Get(const void* key) const {
    if (table_.empty()) return 0;
    for (size_t i = Home(key);; i = (i + 1) & Mask()) {
      if (table_[i].key == key) return table_[i].count;
      if (!table_[i].key) return 0;
    }
  }

  // Adds `delta` to the key's count; an entry whose count reaches 0 or below goes.
  void Add(const void* key, int delta) {
    if ((used_ + 1) * 4 > table_.size() * 3) Grow();
    size_t i = Home(key);
    for (; table_[i].key && table_[i].key != key; i = (i + 1) & Mask()) {}
    if (!table_[i].key) {
      if (delta <= 0) return;
      table_[i].key = key;
      ++used_;
    }
    table_[i].count += delta;
    if (table_[i].count <= 0) Remove(i);
  }

  void Clear() {
    table_.clear();
    used_ = 0;
    shift_ = 64;
  }
  size_t size() const { return used_; }

 private:
  struct Entry {
    const void* key = nullptr;
    int count = 0;
  };

  size_t Mask() const { return table_.size() - 1; }
  size_t Home(const void* key) const { return size_t((uint64_t(uintptr_t(key)) * 0x9E3779B97F4A7C15ull) >> shift_); }

  // Backward-shift deletion: the entries after the hole that would be found from before it move
  // up, so no probe sequence ever meets a gap it should have gone past.
  void Remove(size_t hole) {
    table_[hole] = {};
    --used_;
    for (size_t i = (hole + 1) & Mask(); table_[i].key; i = (i + 1) & Mask()) {
      size_t home = Home(table_[i].key);
      // Whether `home` lies cyclically in (hole, i]: then the entry stays where it is.
      bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
      if (stays) continue;
      table_[hole] = table_[i];
      table_[i] = {};
      hole = i;
    }
  }

  void Grow() {
    std::vector<Entry> old = std::move(table_);
    size_t size = old.empty() ? 16 : old.size() * 2;
    table_.assign(size, Entry{});
    shift_ = 64;
    for (size_t s = size; s > 1; s >>= 1) --shift_;
    used_ = 0;
    for (const Entry& e : old)
      if (e.key) {
        size_t i = Home(e.key);
        while (table_[i].key) i = (i + 1) & Mask();
        table_[i] = e;
        ++used_;
      }
  }

  std::vector<Entry> table_;
  size_t used_ = 0;
  unsigned shift_ = 64;
};

}  // namespace engine::detail
