#pragma once
// Statics that live for the whole run on purpose: single instances, switches set in one scene and
// read in another, global conditions. Each registers here once, next to its definition, and goes
// back to its initial value when a new run of the game starts (`Engine::Reset`: the runner's start
// and every test's fixture). Scene loads never reset them.
//
//   ENGINE_RUN_STATIC(QuestManager::freeModeActive);
//
// The initial value is the one the static holds when it registers, so register it in a source file
// that includes its definition, at namespace scope.

#include <functional>

namespace engine {

class RunStatics {
 public:
  // Registers `var` to be set back to the value it holds now. Returns true, for a static initialiser.
  template <class T>
  static bool Keep(T& var) {
    Add([&var, initial = var] { var = initial; });
    return true;
  }
  static void Add(std::function<void()> reset);
  // Sets every registered static back to its initial value, in registration order.
  static void ResetAll();
  static size_t Count();
};

}  // namespace engine

#define ENGINE_RUN_STATIC_CAT2(a, b) a##b
#define ENGINE_RUN_STATIC_CAT(a, b) ENGINE_RUN_STATIC_CAT2(a, b)
#define ENGINE_RUN_STATIC(var) \
  [[maybe_unused]] static const bool ENGINE_RUN_STATIC_CAT(engineRunStatic_, __LINE__) = ::engine::RunStatics::Keep(var)
