/*
 * Records named events in memory and as JSON lines on disk, and runs dependency checks whose
 * answer comes from the configuration after a set delay. An event passes the collection switch, is
 * stamped with run time and session, is appended to the file and then kept in memory. Each check
 * has its own worker thread, held back until a frame releases it or, when ungated, until its delay
 * runs out. BeginFrame settles checks before it drains the queue of main-thread actions, and Reset
 * stops the workers before it clears what they could still write to. Registration with the engine
 * happens during static initialisation.
 */
#include "platform/analytics/analytics.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/save/save_store.h"

namespace engine {

namespace detail {
// The handle owns this state and the service's list holds only a weak reference to it. `gated` is
// set before the worker starts and not changed afterwards, so the worker can read it without a
// race.
struct DependencyCheckState {
  std::mutex m;
  std::condition_variable cv;
  bool released = false;   // guarded by m
  bool cancelled = false;  // guarded by m
  std::atomic<bool> finished{false};
  // Main thread only:
  bool gated = true;
  double due = 0;
  std::thread worker;

  // The id comparison keeps a continuation that cancels its own check from joining its own thread.
  // A second call does nothing, since a joined thread is no longer joinable.
  void Join() {
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
  }
  // The flag changes under the mutex so the worker cannot miss it between testing its condition
  // and going to sleep. The lock is gone before the join, because the waking worker has to take it
  // again.
  void Release() {
    {
      std::lock_guard lock(m);
      released = true;
    }
    cv.notify_all();
    Join();
  }
  // Stops a worker that is still waiting. One that has already passed its cancel test runs the
  // continuation to its end, and the join waits for that.
  void CancelAndJoin() {
    {
      std::lock_guard lock(m);
      cancelled = true;
    }
    cv.notify_all();
    Join();
  }
  // The worker reads this state through a plain pointer, so the state never dies before it.
  ~DependencyCheckState() { CancelAndJoin(); }
};
}  // namespace detail

namespace {

using detail::DependencyCheckState;

constexpr const char* kFileName = "analytics.jsonl";

struct AnalyticsState {
  AnalyticsConfig config{};
  std::atomic<bool> collection{false};
  std::vector<AnalyticsEvent> events;
  std::string outputDir;
  std::string session;
  std::string openPath;  // the file `file` appends to
  FILE* file = nullptr;
  std::string failedPath;  // the last path that could not be opened, reported once
  // Weak, so that dropping the handle is enough to end a check; BeginFrame sweeps out the dead
  // entries.
  std::vector<std::weak_ptr<DependencyCheckState>> checks;
  std::mutex queueMutex;
  std::vector<std::function<void()>> mainQueue;  // guarded by queueMutex
};

AnalyticsState& S() {
  static AnalyticsState s;
  return s;
}

// Makes sure no worker outlives the process's statics.
struct CheckReaper {
  ~CheckReaper() {
    for (auto& w : S().checks)
      if (auto c = w.lock()) c->CancelAndJoin();
  }
};

// Joins the UTC time to the second, the process id and a counter. The counter tells apart two ids
// made by one process within the same second.
std::string NewSessionId() {
  static int counter = 0;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return std::string(buf) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

void CloseFile() {
  AnalyticsState& s = S();
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  s.openPath.clear();
}

// Opens the file on the first event and again whenever the output path differs from the open one.
// A failed open leaves `openPath` empty, so the next event tries again, while `failedPath` keeps
// the same error from being logged each time.
void Append(const AnalyticsEvent& e) {
  AnalyticsState& s = S();
  std::string path = Analytics::OutputPath();
  if (path.empty()) return;
  if (path != s.openPath) {
    CloseFile();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    s.file = std::fopen(path.c_str(), "a");
    if (!s.file) {
      if (s.failedPath != path)
        Debug::LogError("Analytics: cannot append to " + path + " (" + std::strerror(errno) +
                        "); events stay in memory only. Make the save folder writable.");
      s.failedPath = path;
      return;
    }
    s.openPath = path;
    s.failedPath.clear();
  }
  std::string line = e.ToJsonLine();
  line += '\n';
  if (std::fwrite(line.data(), 1, line.size(), s.file) != line.size() || std::fflush(s.file) != 0) {
    Debug::LogError("Analytics: writing " + path + " failed (" + std::strerror(errno) + "); the event \"" + e.name +
                    "\" is kept in memory only. Free some disk space.");
    // Closing also clears `openPath`, so the next event reopens the file instead of using a stream
    // that has failed.
    CloseFile();
  }
}

void Record(std::string_view name, std::vector<AnalyticsParameter> params) {
  AnalyticsState& s = S();
  if (!s.collection.load(std::memory_order_acquire)) return;
  if (name.empty()) {
    Debug::LogError("Analytics: an event needs a name; this one was dropped.");
    return;
  }
  AnalyticsEvent e;
  // Rounds to whole milliseconds: 1.23456 becomes 1234.56, then 1235, then 1.235.
  e.time = std::round(Time::unscaledTime * 1000.0) / 1000.0;
  e.session = s.session;
  e.name = std::string(name);
  e.parameters = std::move(params);
  // Has to come before the move below, which empties the event's strings. The event is kept in
  // memory whether or not the write succeeds.
  Append(e);
  s.events.push_back(std::move(e));
}

struct AnalyticsSystem final : EngineSystem {
  void BeginFrame() override { Analytics::BeginFrame(); }
  void WorldReset() override { Analytics::Reset(); }
};

[[maybe_unused]] const bool kRegistered = [] {
  static AnalyticsSystem system;
  S().session = NewSessionId();  // the state first, so the reaper below is torn down before it
  static CheckReaper reaper;
  Engine::AddSystem(&system);
  return true;
}();

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters because tolower is undefined for negative values, which a plain char can hold
  // for bytes above 127.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// --- statuses and config -----------------------------------------------------------------------

const char* DependencyStatusName(DependencyStatus s) {
  switch (s) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::Missing: return "Missing";
    case DependencyStatus::Disabled: return "Disabled";
    case DependencyStatus::Outdated: return "Outdated";
    case DependencyStatus::Updating: return "Updating";
    case DependencyStatus::PermissionDenied: return "PermissionDenied";
    case DependencyStatus::Invalid: return "Invalid";
    case DependencyStatus::Unavailable: return "Unavailable";
  }
  return "Unavailable";
}

// Tries each enumerator's name in turn, so "permissiondenied" matches at index 5. The loop relies
// on Unavailable staying the last enumerator and on the values having no gaps.
std::optional<DependencyStatus> ParseDependencyStatus(std::string_view name) {
  std::string n = Lower(name);
  for (int i = 0; i <= int(DependencyStatus::Unavailable); ++i)
    if (Lower(DependencyStatusName(DependencyStatus(i))) == n) return DependencyStatus(i);
  return std::nullopt;
}

// Takes a name in any case or an index from 0 to 7, so 3 reads as Outdated. On failure `v` keeps
// its old value.
bool Codec<DependencyStatus>::Read(DependencyStatus& v, const Json& j, FieldReader& r) {
  if (j.is_string()) {
    if (auto s = ParseDependencyStatus(j.get<std::string>())) {
      v = *s;
      return true;
    }
  } else if (j.is_number_integer() && j.get<int>() >= 0 && j.get<int>() <= int(DependencyStatus::Unavailable)) {
    v = DependencyStatus(j.get<int>());
    return true;
  }
  r.Error(
      "expected a dependency status (Available, Missing, Disabled, Outdated, Updating, PermissionDenied, "
      "Invalid or Unavailable), got " +
      j.dump());
  return false;
}

bool AnalyticsConfig::Set(std::string_view key, std::string_view value, std::string& error) {
  std::string v(value);
  if (key == "status") {
    auto s = ParseDependencyStatus(value);
    if (!s) {
      error =
          "status takes available, missing, disabled, outdated, updating, permissiondenied, invalid or "
          "unavailable, got \"" +
          v + "\"";
      return false;
    }
    status = *s;
    return true;
  }
  if (key == "latency") {
    char* end = nullptr;
    double d = v.empty() ? -1 : std::strtod(v.c_str(), &end);
    // The whole text must be a number: "0.5s" stops at the "s" and is refused. The finite test is
    // needed because strtod also accepts "inf" and "nan". Testing for empty text first matters, as
    // `end` is still null then.
    if (v.empty() || end != v.c_str() + v.size() || !std::isfinite(d) || d < 0 || d > 3600) {
      error = "latency takes seconds from 0 to 3600, got \"" + v + "\"";
      return false;
    }
    latency = float(d);
    return true;
  }
  if (key == "deterministic") {
    if (v == "1" || v == "true" || v == "on") deterministic = true;
    else if (v == "0" || v == "false" || v == "off") deterministic = false;
    else {
      error = "deterministic takes 1 or 0, got \"" + v + "\"";
      return false;
    }
    return true;
  }
  if (key == "session") {
    session = v;
    return true;
  }
  error = "unknown analytics key \"" + std::string(key) + "\"; the keys are status, latency, deterministic, session";
  return false;
}

bool AnalyticsConfig::ApplyOverride(std::string_view kv, std::string& error) {
  // Only the first "=" splits, so "session=a=b" sets the session to "a=b". An empty value passes
  // through to Set, but an empty key is refused here.
  size_t eq = kv.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    error = "expected KEY=VALUE, got \"" + std::string(kv) + "\" (for example status=unavailable)";
    return false;
  }
  AnalyticsConfig next = *this;
  if (!next.Set(kv.substr(0, eq), kv.substr(eq + 1), error)) return false;
  *this = std::move(next);
  return true;
}

// --- events --------------------------------------------------------------------------------------

std::string AnalyticsEvent::ToJsonLine() const {
  // The ordered type writes keys in the order they are added, so lines have a steady layout.
  nlohmann::ordered_json j;
  j["time"] = time;
  j["session"] = session;
  j["name"] = name;
  j["params"] = nlohmann::ordered_json::object();
  for (const auto& p : parameters) j["params"][p.name] = p.value;
  // Indent -1 keeps the object on one line, as the file format needs. The replace handler swaps
  // invalid UTF-8 for a replacement character, where the default would throw.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool AnalyticsEvent::FromJsonLine(std::string_view line, AnalyticsEvent& out, std::string& error) {
  // With exceptions off, malformed text comes back as a discarded value, tested next. `out` is
  // assigned only after every check has passed, so a refused line leaves it untouched.
  auto j = nlohmann::ordered_json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = "not a JSON object (a line cut short when the game was stopped reads like this)";
    return false;
  }
  if (!j.contains("name") || !j["name"].is_string() || !j.contains("time") || !j["time"].is_number()) {
    error = "an event needs a \"name\" text and a \"time\" number";
    return false;
  }
  AnalyticsEvent e;
  e.name = j["name"].get<std::string>();
  e.time = j["time"].get<double>();
  if (j.contains("session") && j["session"].is_string()) e.session = j["session"].get<std::string>();
  if (j.contains("params")) {
    if (!j["params"].is_object()) {
      error = "\"params\" must be an object of texts";
      return false;
    }
    for (auto& [k, v] : j["params"].items()) {
      if (!v.is_string()) {
        error = "the parameter \"" + k + "\" must be a text";
        return false;
      }
      e.parameters.push_back({k, v.get<std::string>()});
    }
  }
  out = std::move(e);
  return true;
}

// --- dependency checks -----------------------------------------------------------------------------

DependencyCheck& DependencyCheck::operator=(DependencyCheck&& other) noexcept {
  if (this != &other) {
    // The check held until now is cancelled first, which can block until its continuation returns.
    // Without the self-test, moving a handle onto itself would cancel its own check.
    Cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}

DependencyCheck::~DependencyCheck() { Cancel(); }

void DependencyCheck::Cancel() {
  if (state_) state_->CancelAndJoin();
  state_.reset();
}

bool DependencyCheck::finished() const { return state_ && state_->finished.load(); }

DependencyCheck Analytics::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation) {
  AnalyticsState& s = S();
  auto state = std::make_shared<DependencyCheckState>();
  state->gated = s.config.deterministic;
  state->due = Time::unscaledTime + double(s.config.latency);
  // Status and delay are copied here, so a later Configure does not alter a check already under
  // way.
  const DependencyStatus status = s.config.status;
  const auto wait = std::chrono::duration<double>(s.config.latency);
  // The worker gets a plain pointer because a shared one would make the state own a thread that in
  // turn keeps the state alive.
  state->worker = std::thread([state = state.get(), status, wait, continuation = std::move(continuation)] {
    {
      std::unique_lock lock(state->m);
      if (state->gated) state->cv.wait(lock, [&] { return state->released || state->cancelled; });
      else state->cv.wait_for(lock, wait, [&] { return state->cancelled; });
      // Cancelling wins even if the check was released too. The lock ends with this block, so the
      // continuation runs without it and another thread can set the cancel flag meanwhile.
      if (state->cancelled) {
        state->finished.store(true);
        return;
      }
    }
    if (continuation) continuation(status);
    state->finished.store(true);
  });
  s.checks.push_back(state);
  DependencyCheck handle;
  handle.state_ = std::move(state);
  return handle;
}

// --- the service -------------------------------------------------------------------------------------

void Analytics::Configure(const AnalyticsConfig& c) {
  S().config = c;
  S().session = c.session.empty() ? NewSessionId() : c.session;
}
const AnalyticsConfig& Analytics::config() { return S().config; }

void Analytics::SetAnalyticsCollectionEnabled(bool enabled) {
  S().collection.store(enabled, std::memory_order_release);
}
bool Analytics::analyticsCollectionEnabled() { return S().collection.load(std::memory_order_acquire); }

void Analytics::LogEvent(std::string_view name) { Record(name, {}); }
void Analytics::LogEvent(std::string_view name, std::string_view parameterName, std::string_view parameterValue) {
  Record(name, {{std::string(parameterName), std::string(parameterValue)}});
}

const std::vector<AnalyticsEvent>& Analytics::Events() { return S().events; }
void Analytics::ClearEvents() { S().events.clear(); }

void Analytics::SetOutputDir(const std::string& dir) { S().outputDir = dir; }

// Worked out afresh for each event, so a changed folder or save file takes effect at the next one.
// An explicit folder wins over the save's; an empty result means memory only.
std::string Analytics::OutputPath() {
  const AnalyticsState& s = S();
  std::filesystem::path dir = s.outputDir;
  if (dir.empty()) {
    std::string save = Save::Path();
    if (save.empty()) return {};
    dir = std::filesystem::path(save).parent_path();
  }
  return (dir / kFileName).string();
}

const std::string& Analytics::sessionId() { return S().session; }

void Analytics::RunOnMainThread(std::function<void()> action) {
  // An empty function is dropped here, since calling it in BeginFrame would throw.
  if (!action) return;
  std::lock_guard lock(S().queueMutex);
  S().mainQueue.push_back(std::move(action));
}

void Analytics::BeginFrame() {
  AnalyticsState& s = S();
  for (auto& w : s.checks) {
    auto c = w.lock();
    if (!c) continue;
    // The tolerance absorbs rounding: a latency of 0.1f widens to about 0.1000000015, so a check
    // started at 0 would otherwise miss a frame at exactly 0.1. Release joins, so whatever the
    // continuation queued is already there for the drain below.
    if (c->gated && Time::unscaledTime + 1e-6 >= c->due) c->Release();
    else if (!c->gated && c->finished.load()) c->Join();
  }
  std::erase_if(s.checks, [](const std::weak_ptr<DependencyCheckState>& w) {
    auto c = w.lock();
    return !c || !c->worker.joinable();
  });
  // Swapping the queue out lets actions run without the lock. One that calls RunOnMainThread
  // therefore does not deadlock, and what it adds waits for the next frame.
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(s.queueMutex);
    due.swap(s.mainQueue);
  }
  for (auto& fn : due) fn();
}

void Analytics::Reset() {
  AnalyticsState& s = S();
  // Workers stop first because a running continuation may still queue actions or flip the
  // collection switch; clearing those earlier could let such leftovers into the next run.
  for (auto& w : s.checks)
    if (auto c = w.lock()) c->CancelAndJoin();
  s.checks.clear();
  {
    std::lock_guard lock(s.queueMutex);
    s.mainQueue.clear();
  }
  CloseFile();
  s.failedPath.clear();
  s.collection.store(false);
  s.events.clear();
  s.outputDir.clear();
  s.config = AnalyticsConfig{};
  s.session = NewSessionId();
}

}  // namespace engine
