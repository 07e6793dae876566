#include "device/device.h"

#include <fstream>
#include <sstream>
#include <string>

namespace engine {
namespace {
NetworkReachability g_reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
int g_memoryOverride = 0;

int ReadMemTotalMegabytes() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("MemTotal:", 0) != 0) continue;
    std::istringstream fields(line.substr(9));
    long long kb = 0;
    if (fields >> kb && kb > 0) return int(kb / 1024);
  }
  return 0;
}
}  // namespace

NetworkReachability Device::internetReachability() { return g_reachability; }
void Device::SetInternetReachability(NetworkReachability r) { g_reachability = r; }

int Device::systemMemorySize() {
  if (g_memoryOverride > 0) return g_memoryOverride;
  static const int measured = ReadMemTotalMegabytes();
  return measured;
}
void Device::SetSystemMemoryOverride(int mb) { g_memoryOverride = mb > 0 ? mb : 0; }

}  // namespace engine
