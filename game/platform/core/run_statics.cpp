#include "platform/core/run_statics.h"

#include <vector>

namespace engine {

namespace {
// A function-local list, so registrations from any static initialiser find it built.
std::vector<std::function<void()>>& Resets() {
  static auto* list = new std::vector<std::function<void()>>();  // outlives static teardown
  return *list;
}
}  // namespace

void RunStatics::Add(std::function<void()> reset) { Resets().push_back(std::move(reset)); }

void RunStatics::ResetAll() {
  for (auto& reset : Resets()) reset();
}

size_t RunStatics::Count() { return Resets().size(); }

}  // namespace engine
