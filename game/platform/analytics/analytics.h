#pragma once
// The analytics service: a dependency check that finishes on a worker thread, a collection switch,
// and named events with at most one string parameter. Every collected event is appended to
// `analytics.jsonl` in the save folder (one JSON object per line, flushed per event) and kept in
// memory for tests.
//
// Threads: LogEvent, Events and the set-up calls belong to the main thread. The collection switch
// and RunOnMainThread may be used from any thread. A dependency check's continuation runs on its
// worker thread; the handle that CheckAndFixDependenciesAsync returns owns that worker: keep the
// handle as long as whatever the continuation touches, because dropping it cancels the check and
// waits for a continuation that is running. The world's reset cancels every check still open.
//
// Determinism: by default a check reports at the input step of the first frame that starts at or
// after `latency` seconds of run time from its start, and that frame waits for the continuation,
// so a headless run sees the status at the same frame every time. With `deterministic` off the
// worker reports on its own after `latency` seconds of wall-clock time, whenever it gets there.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/describe.h"

namespace engine {

enum class DependencyStatus {
  Available,
  Missing,
  Disabled,
  Outdated,
  Updating,
  PermissionDenied,
  Invalid,
  Unavailable
};
const char* DependencyStatusName(DependencyStatus s);  // "Available", "Missing", ..., "Unavailable"
// Any of the names, in any case.
std::optional<DependencyStatus> ParseDependencyStatus(std::string_view name);

struct AnalyticsConfig {
  DependencyStatus status = DependencyStatus::Available;  // what every check reports
  float latency = 0.1f;                                   // seconds from a check's start to its report
  bool deterministic = true;
  std::string session;  // empty: a fresh id for each run

  // Keys: status (a status name), latency (seconds), deterministic (1|0), session (text). False,
  // with a message that says how to fix it, on a malformed word, an unknown key or a bad value;
  // the config is then unchanged.
  bool ApplyOverride(std::string_view keyValue, std::string& error);
  bool Set(std::string_view key, std::string_view value, std::string& error);
};

struct AnalyticsParameter {
  std::string name;
  std::string value;
  bool operator==(const AnalyticsParameter&) const = default;
};

struct AnalyticsEvent {
  double time = 0;  // run time (Time::unscaledTime) when it was logged
  std::string session;
  std::string name;
  std::vector<AnalyticsParameter> parameters;  // at most one

  std::string ToJsonLine() const;  // without the newline
  // False with `error` when the line is not an event of ours.
  static bool FromJsonLine(std::string_view line, AnalyticsEvent& out, std::string& error);
};

namespace detail {
struct DependencyCheckState;
}

class DependencyCheck {
 public:
  DependencyCheck() = default;
  DependencyCheck(DependencyCheck&& other) noexcept = default;
  DependencyCheck& operator=(DependencyCheck&& other) noexcept;
  DependencyCheck(const DependencyCheck&) = delete;
  DependencyCheck& operator=(const DependencyCheck&) = delete;
  ~DependencyCheck();

  // Main thread. Once it returns, the continuation has run to its end or will never run, and the
  // worker thread is gone.
  void Cancel();
  // True once the continuation has returned.
  bool finished() const;
  bool started() const { return state_ != nullptr; }

 private:
  friend class Analytics;
  std::shared_ptr<detail::DependencyCheckState> state_;
};

class Analytics {
 public:
  // Main thread; set after the world reset that starts a run (the reset restores the defaults).
  static void Configure(const AnalyticsConfig& config);
  static const AnalyticsConfig& config();

  [[nodiscard]] static DependencyCheck CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation);

  static void SetAnalyticsCollectionEnabled(bool enabled);
  static bool analyticsCollectionEnabled();

  // Dropped while collection is off. An empty name is refused with a log line.
  static void LogEvent(std::string_view name);
  static void LogEvent(std::string_view name, std::string_view parameterName, std::string_view parameterValue);
  static const std::vector<AnalyticsEvent>& Events();
  static void ClearEvents();

  // The folder of analytics.jsonl. Empty (the default): the folder of the open save file, or
  // memory only when the save lives in memory.
  static void SetOutputDir(const std::string& dir);
  static std::string OutputPath();
  static const std::string& sessionId();

  // Runs `action` on the main thread at the next frame's input step.
  static void RunOnMainThread(std::function<void()> action);

  // The frame loop's input step: reports the checks that are due, then runs what was sent to the
  // main thread.
  static void BeginFrame();
  static void Reset();
};

// A value that one thread writes and another reads, usable as a described component field: it
// copies, reads and writes as its value. Stores release and loads acquire.
template <class T>
class Atomic {
 public:
  Atomic() = default;
  Atomic(T v) : v_(v) {}
  Atomic(const Atomic& o) : v_(o.load()) {}
  Atomic& operator=(const Atomic& o) {
    store(o.load());
    return *this;
  }
  Atomic& operator=(T v) {
    store(v);
    return *this;
  }
  T load() const { return v_.load(std::memory_order_acquire); }
  void store(T v) { v_.store(v, std::memory_order_release); }
  operator T() const { return load(); }

 private:
  std::atomic<T> v_{};
};

// Written as its name; read from a name or a number.
template <>
struct Codec<DependencyStatus> {
  static const char* Name() { return "dependency status"; }
  static void Write(const DependencyStatus& v, Json& out, RefWriter&) {
    jsonio::SetString(out, DependencyStatusName(v));
  }
  static bool Read(DependencyStatus& v, const Json& j, FieldReader& r);
};

template <class T>
struct Codec<Atomic<T>> {
  static std::string NameOf() { return TypeOf<T>().name; }
  static void Write(const Atomic<T>& v, Json& out, RefWriter& w) { Codec<T>::Write(v.load(), out, w); }
  static bool Read(Atomic<T>& v, const Json& j, FieldReader& r) {
    T value{};
    if (!Codec<T>::Read(value, j, r)) return false;
    v.store(value);
    return true;
  }
};

}  // namespace engine
