#pragma once
// Device services the ad service asks about: internet reachability and system memory.
// Headless runs report a local-area network and the machine's memory; tests and runs override
// both.

namespace engine {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

class Device {
 public:
  static NetworkReachability internetReachability();
  static void SetInternetReachability(NetworkReachability reachability);
  // Megabytes: MemTotal of /proc/meminfo / 1024, or the override.
  static int systemMemorySize();
  // A value <= 0 clears the override.
  static void SetSystemMemoryOverride(int mb);
};

}  // namespace engine
