// The window and the offscreen renderer, driven as a player would: a tap on a button by its
// screen position, then a look at the picture.

#ifdef SILKFANG_HAS_FRONTEND

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/process.h"

using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::RunProgram;
using testing_support::TempDir;

namespace {

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  bool Load(const std::string& path) {
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) return false;
    px.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return true;
  }
  const unsigned char* At(int x, int y) const { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
  // How far a pixel is from a colour, summed over the channels.
  int Distance(int x, int y, int r, int g, int b) const {
    const unsigned char* p = At(x, y);
    return std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b);
  }
};

// Mesa's drivers keep a little memory to the end; the leak checker would call that a failure.
const std::vector<std::string> kGlEnv = {"ASAN_OPTIONS=detect_leaks=0", "LIBGL_ALWAYS_SOFTWARE=1"};

// The sandbox's canvas is laid out for 1280x720, so at 640x360 it is drawn at half size: the
// button "HUD/HelloButton" (200x70, 20 px from the top right corner) is 100x35, 10 px in.
constexpr int kButtonX = 640 - 10 - 50, kButtonY = 10 + 17;
// A point of the button's face away from its label.
constexpr int kFaceX = kButtonX - 42, kFaceY = kButtonY + 12;

}  // namespace

class WindowTest : public ::testing::Test {
 protected:
  std::string dir = TempDir();
};

TEST_F(WindowTest, OffscreenRenderDrawsTheWorldAndTheInterfaceWithoutADisplay) {
  auto r = RunProgram({"--headless", "--render", "--window", "640x360", "--scene", "Sandbox", "--seconds", "0.5",
                       "--save-dir", dir + "/save", "--screenshot", "0.3:" + dir + "/shot.png"},
                      dir, {"ASAN_OPTIONS=detect_leaks=0", "SDL_VIDEODRIVER=offscreen", "DISPLAY="});
  ASSERT_EQ(r.code, 0) << r.err;
  Picture pic;
  ASSERT_TRUE(pic.Load(dir + "/shot.png"));
  EXPECT_EQ(pic.w, 640);
  EXPECT_EQ(pic.h, 360);
  // The ground fills the lower middle; the sky's horizon colour would be light blue there.
  EXPECT_GT(pic.Distance(320, 300, 179, 209, 242), 60) << "the world is drawn";
  // The button's orange face, #e0a030.
  EXPECT_LT(pic.Distance(kFaceX, kFaceY, 0xe0, 0xa0, 0x30), 40) << "the interface is drawn";
}

TEST_F(WindowTest, ATapOnAButtonInTheWindowReachesItsEventList) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  std::ofstream(dir + "/tap.txt") << "at 0.8 tap " << kButtonX << " " << kButtonY << "\n";
  auto r = RunCommand("xvfb-run",
                      {"-a", "-s", "-screen 0 1024x768x24", SILKFANG_BINARY, "--window", "640x360", "--scene",
                       "Sandbox", "--seconds", "1.6", "--save-dir", dir + "/save", "--input", dir + "/tap.txt",
                       "--dump", dir + "/dump.json", "--screenshot", "1.4:" + dir + "/shot.png"},
                      dir, kGlEnv);
  ASSERT_EQ(r.code, 0) << r.err;
  auto dump = nlohmann::json::parse(ReadFile(dir + "/dump.json"));
  bool banner = false;
  for (auto& o : dump["objects"])
    if (o["path"] == "HUD/Banner") {
      banner = true;
      EXPECT_EQ(o["activeSelf"], false) << "the button's listener hid the banner";
    }
  EXPECT_TRUE(banner);
  Picture pic;
  ASSERT_TRUE(pic.Load(dir + "/shot.png"));
  EXPECT_GT(pic.Distance(320, 300, 179, 209, 242), 60) << "the world is drawn";
  EXPECT_LT(pic.Distance(kFaceX, kFaceY, 0xe0, 0xa0, 0x30), 40) << "the interface is drawn";
}

#endif  // SILKFANG_HAS_FRONTEND
