#pragma once
// Waiting routines: C++20 coroutines owned by a behaviour (Behaviour::StartCoroutine).
//
//   Routine Celebrate() {
//     confetti->SetActive(true);
//     co_await WaitForSeconds(5);   // game time: stands still at time scale 0
//     QuestCompleted();
//   }
//
// The first step runs inside StartCoroutine. A routine stops when its owner's object is
// deactivated or destroyed, or on StopCoroutine; disabling only the component does not stop it.
// A routine may await another routine, which then runs as its nested step. A routine that is a
// member function captures `this`; the engine never resumes it after its owner is gone.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace engine {

class Behaviour;
struct RoutineState;

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() noexcept {}
  };

  struct promise_type {
    RoutineState* state = nullptr;
    Handle parent{};
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool valid() const { return bool(handle_); }
  Handle Release() { return std::exchange(handle_, {}); }

  // Awaiting a routine runs it as a nested step of the awaiting one.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume() const noexcept {}

 private:
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_{};
};

// Identifies a started routine, for StopCoroutine. Empty when the routine ended in its first step.
struct Coroutine {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

enum class WaitKind { None, NextFrame, Seconds, SecondsRealtime, EndOfFrame, Until };

struct RoutineState {
  uint64_t id = 0;
  Behaviour* owner = nullptr;
  Routine::Handle root{};
  Routine::Handle leaf{};  // the innermost step, resumed next
  WaitKind wait = WaitKind::None;
  double wakeTime = 0;
  int64_t frame = 0;  // the frame in which it last suspended
  std::function<bool()> until;
  bool running = false;
  bool done = false;
  bool stopRequested = false;
};

namespace detail {
void Suspend(Routine::Handle h, WaitKind kind, double wakeTime = 0, std::function<bool()> until = {});
}

// Resumes after `seconds` of game time, at the earliest in the next frame.
struct WaitForSeconds {
  float seconds;
  explicit WaitForSeconds(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Resumes after `seconds` of real time, whatever the time scale.
struct WaitForSecondsRealtime {
  float seconds;
  explicit WaitForSecondsRealtime(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Resumes in the next frame, after Update.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { detail::Suspend(h, WaitKind::NextFrame); }
  void await_resume() const noexcept {}
};

// Resumes at the end of this frame, before queued removals.
struct WaitForEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { detail::Suspend(h, WaitKind::EndOfFrame); }
  void await_resume() const noexcept {}
};

// Resumes in the first frame (after Update) in which the condition holds.
struct WaitUntil {
  std::function<bool()> condition;
  explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) const { detail::Suspend(h, WaitKind::Until, 0, condition); }
  void await_resume() const noexcept {}
};

}  // namespace engine
