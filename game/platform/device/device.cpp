/*
 * Answers the game's questions about its machine and carries its requests to quit or to open an
 * address. State sits in two singletons built on first use: the device facts, which outlive a
 * world reset, and the application state, whose quit flag and address list a reset empties. The
 * memory size comes from the override, else from the cached reading, else from a fresh one that
 * tries /proc/meminfo and then sysconf. The reset hook is registered during static initialisation.
 */
#include "platform/device/device.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/run_statics.h"
#include "platform/input/input.h"

namespace engine {

ENGINE_RUN_STATIC(Screen::sleepTimeout);
ENGINE_RUN_STATIC(Cursor::lockState);
ENGINE_RUN_STATIC(Cursor::visible);

namespace {

// An empty optional means "not set" or "not read yet", so 0 MB remains a real value for both
// memory fields.
struct DeviceFacts {
  NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
  std::optional<int> memoryOverride;
  std::optional<int> memoryRead;  // read once from the system
};

DeviceFacts& Facts() {
  static DeviceFacts f;
  return f;
}

struct AppState {
  bool quit = false;
  std::vector<std::string> urls;
  std::function<void(const std::string&)> handler;
};

AppState& App() {
  static AppState a;
  return a;
}

// Everything but the device facts and the front end's URL handler returns to its default.
struct DeviceSystem final : EngineSystem {
  void WorldReset() override {
    Screen::sleepTimeout = SleepTimeout::SystemSetting;
    Cursor::lockState = CursorLockMode::None;
    Cursor::visible = true;
    App().quit = false;
    App().urls.clear();
  }
};

// The system object is static because the engine is given its address and calls it at later
// resets.
[[maybe_unused]] const bool kRegistered = [] {
  static DeviceSystem system;
  Engine::AddSystem(&system);
  return true;
}();

int ReadSystemMemory() {
  std::ifstream in("/proc/meminfo");
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    if (auto mb = ParseMemTotalMegabytes(text.str())) return *mb;
  }
  // Not Linux's /proc, or an odd one: ask the C library.
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  // The product is formed in long long because byte counts outgrow 32 bits: 2097152 pages of 4096
  // bytes are 8589934592 bytes, giving 8192 MB.
  if (pages > 0 && pageSize > 0) return int((static_cast<long long>(pages) * pageSize) / (1024 * 1024));
  Debug::LogWarning(
      "System memory could not be read from /proc/meminfo; reporting 0 MB. "
      "Set it with Device::SetSystemMemoryOverride (or the run option) if it matters.");
  return 0;
}

}  // namespace

// The first MemTotal line decides: a malformed one ends the search with no value. "MemTotal:
// 16384256 kB" gives 16384256 / 1024 = 16000, the fraction dropped.
std::optional<int> ParseMemTotalMegabytes(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // Moves on before the label test, so the `continue` below cannot loop on the same line. A last
    // line without a newline ends the scan.
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (line.substr(0, 9) != "MemTotal:") continue;
    std::string_view rest = line.substr(9);
    size_t p = 0;
    while (p < rest.size() && (rest[p] == ' ' || rest[p] == '\t')) ++p;
    long long kb = -1;
    auto [ptr, ec] = std::from_chars(rest.data() + p, rest.data() + rest.size(), kb);
    // from_chars skips no blanks itself, hence the loop above. Missing digits, a number too large
    // for long long, and zero or less are all refused.
    if (ec != std::errc() || ptr == rest.data() + p || kb <= 0) return std::nullopt;
    // The unit is whatever follows the digits, trimmed at both ends, so a trailing carriage return
    // does no harm. A missing unit counts as kB; a different one is refused.
    std::string_view unit = std::string_view(ptr, size_t(rest.data() + rest.size() - ptr));
    while (!unit.empty() && (unit.front() == ' ' || unit.front() == '\t')) unit.remove_prefix(1);
    while (!unit.empty() && std::isspace(static_cast<unsigned char>(unit.back()))) unit.remove_suffix(1);
    if (!unit.empty() && unit != "kB") return std::nullopt;
    const long long mb = kb / 1024;
    // Guards the narrowing to int below.
    if (mb > 0x7fffffffLL) return std::nullopt;
    return int(mb);
  }
  return std::nullopt;
}

NetworkReachability Device::internetReachability() { return Facts().reachability; }
void Device::SetInternetReachability(NetworkReachability r) { Facts().reachability = r; }

// Matching is exact, including case. On false `out` keeps its earlier value.
bool Device::ParseReachability(std::string_view t, NetworkReachability& out) {
  if (t == "none" || t == "NotReachable") {
    out = NetworkReachability::NotReachable;
  } else if (t == "carrier" || t == "ReachableViaCarrierDataNetwork") {
    out = NetworkReachability::ReachableViaCarrierDataNetwork;
  } else if (t == "lan" || t == "ReachableViaLocalAreaNetwork") {
    out = NetworkReachability::ReachableViaLocalAreaNetwork;
  } else {
    return false;
  }
  return true;
}

int Device::systemMemorySize() {
  DeviceFacts& f = Facts();
  if (f.memoryOverride) return *f.memoryOverride;
  // A failed reading is cached as 0 too, so neither the file access nor the warning repeats.
  if (!f.memoryRead) f.memoryRead = ReadSystemMemory();
  return *f.memoryRead;
}

void Device::SetSystemMemoryOverride(int megabytes) {
  // A refused value leaves any earlier override in force.
  if (megabytes < 0) {
    Debug::LogWarning("System memory override " + std::to_string(megabytes) +
                      " MB refused: give a size of 0 MB or more.");
    return;
  }
  Facts().memoryOverride = megabytes;
}

void Device::ClearSystemMemoryOverride() { Facts().memoryOverride.reset(); }

// The cached memory reading stays, so the next query needs no new read.
void Device::ResetOverrides() {
  Facts().reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
  Facts().memoryOverride.reset();
}

int Screen::width() { return int(Input::screenSize.x); }
int Screen::height() { return int(Input::screenSize.y); }

void Application::Quit() {
  // Repeated requests log once until a world reset lowers the flag.
  if (!App().quit) Debug::Log("Application quit requested.");
  App().quit = true;
}

bool Application::quitRequested() { return App().quit; }

void Application::OpenURL(const std::string& url) {
  if (url.empty()) {
    Debug::LogWarning("OpenURL got an empty address; set the address in the configuration.");
    return;
  }
  // Recorded before the handler is consulted, so the list holds handled and merely logged
  // addresses alike, repeats included.
  App().urls.push_back(url);
  if (App().handler) {
    App().handler(url);
    return;
  }
  Debug::Log("Open URL: " + url);
}

// Installing an empty function brings back the plain logging.
void Application::SetOpenURLHandler(std::function<void(const std::string&)> handler) {
  App().handler = std::move(handler);
}

// Returns the live list: later calls add to it and a world reset empties it, so copy it to keep
// it.
const std::vector<std::string>& Application::openedURLs() { return App().urls; }

}  // namespace engine
