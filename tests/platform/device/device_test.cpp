// The device: network, memory, screen, cursor, quitting and opening addresses.

#include "platform/device/device.h"

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "support/world.h"

using namespace engine;
using testing_support::WorldTest;

// The tests write static, process-wide state and read it back, then feed two text parsers good and
// bad input. That state falls into two groups: device overrides live through Engine::Reset, while
// screen, cursor and application state return to their defaults there. TearDown therefore drops
// the overrides and the address handler itself, before the base class tears down the world.
class DeviceTest : public WorldTest {
 protected:
  void TearDown() override {
    Device::ResetOverrides();
    // One test's handler captures a local vector by reference, so it must be gone before a later
    // test opens an address.
    Application::SetOpenURLHandler(nullptr);
    WorldTest::TearDown();
  }
};

TEST_F(DeviceTest, HelloDevice) {
  EXPECT_EQ(Device::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
  EXPECT_GT(Device::systemMemorySize(), 0) << "read from /proc/meminfo";
  EXPECT_EQ(Screen::width(), int(Input::screenSize.x));

  Screen::sleepTimeout = SleepTimeout::NeverSleep;
  Cursor::lockState = CursorLockMode::Locked;
  Cursor::visible = false;
  Application::OpenURL("https://example.invalid/store");
  EXPECT_TRUE(Debug::Contains("Open URL: https://example.invalid/store"));
  Application::Quit();
  EXPECT_TRUE(Application::quitRequested());
}

TEST_F(DeviceTest, OverridesWinAndSurviveAWorldReset) {
  // The real size is read before an override hides it, so the last check can show that clearing
  // brings the machine's own value back.
  const int real = Device::systemMemorySize();
  Device::SetSystemMemoryOverride(1024);
  Device::SetInternetReachability(NetworkReachability::NotReachable);
  Engine::Reset();
  EXPECT_EQ(Device::systemMemorySize(), 1024) << "device facts describe the machine, not the world";
  EXPECT_EQ(Device::internetReachability(), NetworkReachability::NotReachable);

  // A refused write keeps the last accepted value, 1024; it does not clear the override or fall
  // back to the real size.
  Device::SetSystemMemoryOverride(-5);
  EXPECT_EQ(Device::systemMemorySize(), 1024) << "a negative size is refused";
  EXPECT_TRUE(Debug::Contains("give a size of 0 MB or more"));

  Device::ClearSystemMemoryOverride();
  EXPECT_EQ(Device::systemMemorySize(), real);
}

TEST_F(DeviceTest, AWorldResetRestoresScreenCursorAndApplicationState) {
  Screen::sleepTimeout = SleepTimeout::NeverSleep;
  Cursor::lockState = CursorLockMode::Confined;
  Cursor::visible = false;
  Application::Quit();
  Application::OpenURL("https://example.invalid/a");
  Engine::Reset();
  EXPECT_EQ(Screen::sleepTimeout, SleepTimeout::SystemSetting);
  EXPECT_EQ(Cursor::lockState, CursorLockMode::None);
  EXPECT_TRUE(Cursor::visible);
  EXPECT_FALSE(Application::quitRequested());
  EXPECT_TRUE(Application::openedURLs().empty());
}

TEST_F(DeviceTest, OpenURLGoesToTheHandlerWhenThereIsOneAndRefusesEmptyAddresses) {
  std::vector<std::string> opened;
  Application::SetOpenURLHandler([&](const std::string& u) { opened.push_back(u); });
  Application::OpenURL("https://example.invalid/more; rm -rf ~");
  // The empty address reaches neither the handler nor the openedURLs record, so both hold one
  // entry after two calls. The record is kept even while a handler is set.
  Application::OpenURL("");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://example.invalid/more; rm -rf ~") << "passed on as one argument, untouched";
  EXPECT_FALSE(Debug::Contains("Open URL:")) << "the handler replaces the log line";
  EXPECT_TRUE(Debug::Contains("empty address"));
  EXPECT_EQ(Application::openedURLs().size(), 1u);
}

TEST_F(DeviceTest, MemTotalIsParsedStrictly) {
  struct Case {
    const char* text;
    std::optional<int> mb;
  };
  // Sizes in kB are divided by 1024 and rounded down: 16305524 / 1024 is about 15923.4, giving
  // 15923. 1023 kB gives 0, a valid size that differs from nullopt. The MemTotal line need not
  // come first or end in a newline.
  const Case cases[] = {
      {"MemTotal:       16305524 kB\nMemFree: 1 kB\n", 15923},
      {"MemFree: 10 kB\nMemTotal: 2097152 kB", 2048},
      {"MemTotal:\t1048576 kB\r\n", 1024},
      {"MemTotal: 1023 kB\n", 0},  // under a megabyte
      {"MemFree: 10 kB\n", std::nullopt},
      {"MemTotal: lots kB\n", std::nullopt},
      {"MemTotal: -4 kB\n", std::nullopt},
      {"MemTotal: 4096 MB\n", std::nullopt},  // an unknown unit is not guessed at
      {"MemTotal: 99999999999999999999 kB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMemTotalMegabytes(c.text), c.mb) << c.text;
}

TEST_F(DeviceTest, ReachabilityOptionWords) {
  NetworkReachability r = NetworkReachability::NotReachable;
  EXPECT_TRUE(Device::ParseReachability("carrier", r));
  EXPECT_EQ(r, NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_TRUE(Device::ParseReachability("lan", r));
  EXPECT_EQ(r, NetworkReachability::ReachableViaLocalAreaNetwork);
  EXPECT_TRUE(Device::ParseReachability("NotReachable", r));
  EXPECT_EQ(r, NetworkReachability::NotReachable);
  EXPECT_FALSE(Device::ParseReachability("wifi", r));
  EXPECT_EQ(r, NetworkReachability::NotReachable) << "unchanged on a bad word";
}
