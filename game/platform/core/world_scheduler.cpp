// The scheduler: waiting routines (C++20 coroutines owned by a behaviour) and delayed or
// repeating calls by name. Both resume from the frame, after Update.

#include <algorithm>

#include "platform/core/debug.h"
#include "platform/core/describe.h"
#include "platform/core/time.h"
#include "platform/core/world_internal.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// Routines

void World::RunStep(RoutineState* st) {
  // While running is set, FinishRoutine only records a stop request, since a coroutine frame must
  // not be destroyed while it executes. The request is honoured once resume returns.
  st->running = true;
  st->wait = WaitKind::None;
  st->leaf.resume();
  st->running = false;
  if (st->done || st->stopRequested) FinishRoutine(st);
}

void World::FinishRoutine(RoutineState* st) {
  if (st->running) {
    st->stopRequested = true;
    return;
  }
  if (st->root) {
    // The handles are cleared before destroy, because destructors of the routine's locals may call
    // back into the scheduler and must not find a frame that is being torn down.
    auto h = st->root;
    st->root = {};
    st->leaf = {};
    h.destroy();
  }
  st->done = true;
  // Clearing the owner makes the count drop just once, even if this runs again for the same state.
  if (st->owner) {
    --st->owner->routineCount_;
    st->owner = nullptr;
  }
}

// Finished states stay in the vector until ResumeRoutines sweeps them, so stopping routines is
// possible while that loop is running.
void World::StopAllRoutines(Behaviour* b) {
  if (!b->routineCount_) return;
  for (auto& st : routines)
    if (st->owner == b && !st->done) FinishRoutine(st.get());
}

// The frame test keeps even a zero-length wait from resuming in the frame it began. Until has no
// such test, and EndOfFrame is decided in ResumeRoutines.
bool World::Due(const RoutineState& st) const {
  switch (st.wait) {
    case WaitKind::NextFrame: return Time::frameCount > st.frame;
    case WaitKind::Seconds: return Time::frameCount > st.frame && Time::time >= st.wakeTime;
    case WaitKind::SecondsRealtime: return Time::frameCount > st.frame && Time::unscaledTime >= st.wakeTime;
    case WaitKind::Until: return st.until && st.until();
    default: return false;
  }
}

void World::ResumeRoutines(bool endOfFrame) {
  // The count is fixed up front: routines started during the loop have already run their first
  // step and wait for the next call. Indexing survives a reallocation of the vector, and st stays
  // valid because each state is allocated on its own.
  size_t n = routines.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineState* st = routines[i].get();
    if (st->done || st->running) continue;
    bool due = endOfFrame ? (st->wait == WaitKind::EndOfFrame && st->frame <= Time::frameCount)
                          : (st->wait != WaitKind::EndOfFrame && Due(*st));
    if (due) RunStep(st);
  }
  // A state that is done but still running is kept, as a RunStep further up the stack still uses
  // it.
  std::erase_if(routines, [](const std::unique_ptr<RoutineState>& s) { return s->done && !s->running; });
}

Coroutine Behaviour::StartCoroutine(Routine routine) {
  if (!routine.valid()) return {};
  if (!gameObject()->activeInHierarchy() || destroyPending()) {
    Debug::LogWarning("Routine of " + Info().name + " on \"" + gameObject()->name +
                      "\" not started: its object is inactive or being destroyed.");
    return {};
  }
  World& w = World::Get();
  auto st = std::make_unique<RoutineState>();
  st->id = w.nextRoutineId++;
  st->owner = this;
  st->root = st->leaf = routine.Release();
  // The promise needs its state before the first resume, because Suspend and the final awaiter
  // both reach the scheduler through it.
  st->root.promise().state = st.get();
  st->frame = Time::frameCount;
  RoutineState* raw = st.get();
  ++routineCount_;
  w.routines.push_back(std::move(st));
  uint64_t id = raw->id;
  // The first step runs inside this call, up to the first wait. A routine that finishes without
  // waiting yields an empty handle.
  w.RunStep(raw);
  return raw->done ? Coroutine{} : Coroutine{id};
}

Coroutine Behaviour::StartCoroutine(std::string_view op) {
  const OpInfo* info = Info().FindOp(op);
  if (!info) {
    Debug::LogWarning("StartCoroutine: " + Info().name + " has no routine \"" + std::string(op) + "\".");
    return {};
  }
  World& w = World::Get();
  // The operation starts its routine itself, so success is read from the id counter: if it goes
  // from 7 to 8, the routine is 7. If several start, the first is returned.
  uint64_t before = w.nextRoutineId;
  info->call(*this, {});
  return w.nextRoutineId > before ? Coroutine{before} : Coroutine{};
}

void Behaviour::StopCoroutine(Coroutine c) {
  if (!c) return;
  // The owner must match as well as the id, so a behaviour cannot stop another's routine. A
  // routine that stops itself runs on to its next suspension.
  for (auto& st : World::Get().routines)
    if (st->id == c.id && st->owner == this && !st->done) World::Get().FinishRoutine(st.get());
}

void Behaviour::StopAllCoroutines() { World::Get().StopAllRoutines(this); }

void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Debug::LogError(std::string("A routine stopped on an exception: ") + e.what());
  } catch (...) {
    Debug::LogError("A routine stopped on an exception.");
  }
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  promise_type& p = h.promise();
  if (p.parent) {
    // Control passes straight back to the awaiting routine within the same step, and leaf follows
    // so that the next resume enters the right frame.
    p.state->leaf = p.parent;
    return p.parent;
  }
  // A finished root is only marked here; RunStep destroys its frame after resume has returned.
  if (p.state) p.state->done = true;
  return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
  promise_type& child = handle_.promise();
  // Nested routines share one state, with leaf at the innermost, so a wait deep inside holds up
  // the whole chain. The child starts at once, without waiting for a frame.
  child.state = parent.promise().state;
  child.parent = parent;
  child.state->leaf = handle_;
  return handle_;
}

namespace detail {
void Suspend(Routine::Handle h, WaitKind kind, double wakeTime, std::function<bool()> until) {
  RoutineState* st = h.promise().state;
  st->leaf = h;
  st->wait = kind;
  st->wakeTime = wakeTime;
  st->frame = Time::frameCount;
  st->until = std::move(until);
}
}  // namespace detail

void WaitForSeconds::await_suspend(Routine::Handle h) const {
  detail::Suspend(h, WaitKind::Seconds, Time::time + double(seconds));
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
  detail::Suspend(h, WaitKind::SecondsRealtime, Time::unscaledTime + double(seconds));
}

// ---------------------------------------------------------------------------------------------
// Delayed calls

void World::RunDelayedCalls() {
  // Calls added by an operation wait for the next run. Entries are reached by index because such
  // an addition may reallocate the vector.
  size_t n = delayed.size();
  for (size_t i = 0; i < n; ++i) {
    int guard = 0;
    // A late repeating call catches up: due 1.0, rate 0.25, time 1.6 runs it for 1.0, 1.25 and 1.5
    // and leaves 1.75 due. At most 100 runs happen per entry in one pass.
    while (!delayed[i].cancelled && delayed[i].due <= Time::time && guard++ < 100) {
      Behaviour* b = delayed[i].target.get();
      if (!b) {
        delayed[i].cancelled = true;
        break;
      }
      // The name is copied because the operation may grow delayed and move the entry it came from.
      std::string op = delayed[i].op;
      // The entry is updated before the call, so a CancelInvoke inside the operation holds, and a
      // one-shot call no longer counts as pending while it runs.
      if (delayed[i].repeat && delayed[i].rate > 0) delayed[i].due += delayed[i].rate;
      else delayed[i].cancelled = true;
      if (!CallOp(*b, op))
        Debug::LogWarning("Delayed call " + b->Info().name + "." + op + " skipped: no such operation.");
    }
  }
  std::erase_if(delayed, [](const DelayedCall& d) { return d.cancelled; });
}

void Behaviour::Invoke(std::string_view op, float delay) {
  World::DelayedCall d;
  d.target = this;
  d.owner = this;
  d.op = std::string(op);
  d.due = Time::time + std::max(0.f, delay);
  World::Get().delayed.push_back(std::move(d));
}

void Behaviour::InvokeRepeating(std::string_view op, float delay, float rate) {
  // Written as a negated test so that NaN is caught too. repeat then stays false and the entry
  // acts as a one-shot call.
  if (!(rate > 0)) {
    Debug::LogError("InvokeRepeating " + Info().name + "." + std::string(op) +
                    ": the repeat rate must be above 0; it runs once instead.");
  }
  World::DelayedCall d;
  d.target = this;
  d.owner = this;
  d.op = std::string(op);
  d.due = Time::time + std::max(0.f, delay);
  d.rate = rate;
  d.repeat = rate > 0;
  World::Get().delayed.push_back(std::move(d));
}

void Behaviour::CancelInvoke() {
  // Entries are only marked, never erased here, so an operation may cancel while RunDelayedCalls
  // is indexing the same vector.
  for (auto& d : World::Get().delayed)
    if (d.owner == this) d.cancelled = true;
}

void Behaviour::CancelInvoke(std::string_view op) {
  for (auto& d : World::Get().delayed)
    if (d.owner == this && d.op == op) d.cancelled = true;
}

bool Behaviour::IsInvoking(std::string_view op) const {
  for (auto& d : World::Get().delayed)
    if (d.owner == this && !d.cancelled && d.op == op) return true;
  return false;
}

bool Behaviour::IsInvoking() const {
  for (auto& d : World::Get().delayed)
    if (d.owner == this && !d.cancelled) return true;
  return false;
}

size_t Engine::RoutineCount() {
  size_t n = 0;
  // Finished states can linger until the next sweep, so the vector's size would overstate the
  // number.
  for (auto& st : World::Get().routines)
    if (!st->done) ++n;
  return n;
}

size_t Engine::DelayedCallCount() {
  size_t n = 0;
  for (auto& d : World::Get().delayed)
    if (!d.cancelled) ++n;
  return n;
}

}  // namespace engine
