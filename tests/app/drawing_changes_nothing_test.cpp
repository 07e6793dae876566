// Drawing is only drawing: a fight and a meal played with the window's renderer (legs stepping,
// bodies falling, prey swallowed, numbers floating) end in exactly the state they end in headless.

#ifdef SILKFANG_HAS_FRONTEND

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/process.h"

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;

namespace {

// Walks into the scorpions of the quest and bites at them until two are dead.
constexpr const char* kFight = R"(at 0.3 axis Vertical 1
at 1.2 axis Vertical 0
at 1.5 key down K
at 1.55 key up K
at 1.9 key down K
at 1.95 key up K
at 2.3 key down K
at 2.35 key up K
at 2.7 key down K
at 2.75 key up K
at 3.1 key down K
at 3.15 key up K
at 3.5 key down K
at 3.55 key up K
)";
// Walks to the first insects and eats them.
constexpr const char* kMeal = R"(at 0.3 axis Vertical 1
at 1.6 key down E
at 2.2 axis Vertical 0
at 3.5 key up E
)";

TEST(DrawingChangesNothing, AFightAndAMealEndTheSameDrawnAndHeadless) {
  struct Case {
    const char* name;
    const char* quest;
    const char* script;
    int coins;  // what the kills or meals pay, so the case shows it got that far
  };
  for (Case c : {Case{"fight", "12", kFight, 200}, Case{"meal", "0", kMeal, 100}}) {
    SCOPED_TRACE(c.name);
    const std::string work = TempDir();
    std::ofstream(work + "/script.txt") << c.script;
    std::string dumps[2];
    for (int drawn = 0; drawn < 2; ++drawn) {
      const std::string save = work + "/save" + std::to_string(drawn);
      ASSERT_EQ(RunProgram({"save", "set", "Tutorial", "1", "--save-dir", save}, work).code, 0);
      ASSERT_EQ(RunProgram({"save", "set", "currentQuest", c.quest, "--save-dir", save}, work).code, 0);
      std::vector<std::string> args = {"--headless",
                                       "--scene",
                                       "GamePlay",
                                       "--seconds",
                                       "5",
                                       "--seed",
                                       "7",
                                       "--input",
                                       work + "/script.txt",
                                       "--save-dir",
                                       save,
                                       "--dump",
                                       work + "/dump" + std::to_string(drawn) + ".json"};
      if (drawn) args.insert(args.end(), {"--render", "--window", "640x360"});
      auto r = RunProgram(args, work, {"ASAN_OPTIONS=detect_leaks=0", "SDL_VIDEODRIVER=offscreen", "DISPLAY="});
      ASSERT_EQ(r.code, 0) << r.err;
      dumps[drawn] = ReadFile(work + "/dump" + std::to_string(drawn) + ".json");
    }
    auto state = nlohmann::json::parse(dumps[0]);
    EXPECT_EQ(state["currency"]["coins"], c.coins);
    EXPECT_TRUE(dumps[0] == dumps[1]) << "the drawn run ended elsewhere";
    std::filesystem::remove_all(work);
  }
}

}  // namespace

#endif
