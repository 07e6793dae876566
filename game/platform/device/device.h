#pragma once
// The device the game runs on: network reachability, memory, the screen, the cursor and the
// application's own requests (quit, open an address).
//
// Headless runs never leave the process: OpenURL only logs "Open URL: <address>" and records it;
// the front end may install a handler that really opens it. Quit only raises a flag that the
// runner reads after the frame.
//
// The device facts (reachability, the memory override) describe the machine and are set by the
// runner from its options before the world starts, so a world reset keeps them; tests that change
// them call Device::ResetOverrides() when done. Everything else here goes back to its default when
// the world is reset.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class NetworkReachability {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2
};

class Device {
 public:
  // ReachableViaLocalAreaNetwork unless set otherwise.
  static NetworkReachability internetReachability();
  static void SetInternetReachability(NetworkReachability r);
  // "none", "carrier" or "lan" (also the enum names), for the runner's option. False for anything else.
  static bool ParseReachability(std::string_view text, NetworkReachability& out);

  // Megabytes of memory: MemTotal of /proc/meminfo / 1024, unless overridden. 0 when it cannot be
  // read (logged once).
  static int systemMemorySize();
  static void SetSystemMemoryOverride(int megabytes);
  static void ClearSystemMemoryOverride();

  // Back to the machine's own facts: local network, memory read from the system.
  static void ResetOverrides();
};

// MemTotal in megabytes from the text of /proc/meminfo; nothing when the line is missing or bad.
std::optional<int> ParseMemTotalMegabytes(std::string_view meminfo);

struct SleepTimeout {
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;
};

class Screen {
 public:
  // The window (or headless screen) in pixels: Input::screenSize.
  static int width();
  static int height();
  // Seconds of inactivity before the display dims, or SleepTimeout::NeverSleep / SystemSetting.
  static inline int sleepTimeout = SleepTimeout::SystemSetting;
};

enum class CursorLockMode { None = 0, Locked = 1, Confined = 2 };

class Cursor {
 public:
  // Locked: held at the centre of the game view; Confined: kept inside the window. The front end
  // applies both.
  static inline CursorLockMode lockState = CursorLockMode::None;
  static inline bool visible = true;
};

enum class RuntimePlatform { LinuxPlayer = 13, Android = 11 };

class Application {
 public:
  static inline RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  static constexpr bool isEditor = false;
  static inline bool isMobilePlatform = false;

  // Asks the runner to end the run after the current frame.
  static void Quit();
  static bool quitRequested();

  // Headless: logs "Open URL: <url>" and records it. With a handler installed (front end), the
  // handler receives the address instead; it must not pass it through a shell. An empty address
  // is refused with a log line.
  static void OpenURL(const std::string& url);
  static void SetOpenURLHandler(std::function<void(const std::string&)> handler);
  static const std::vector<std::string>& openedURLs();
};

}  // namespace engine
