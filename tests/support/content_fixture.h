/*
 * Lets a test write scene and template text to disk and load it through the engine's own content
 * reader. ContentTestThing mixes plain values, references, lists and an event, and records its
 * callbacks so a test can see what was set by then. SetUp makes the folder, OpenAndLoad writes
 * into it, opens it and loads the scene, and TearDown deletes it.
 */
#pragma once
// A throw-away content folder per test, and the components the content tests load.

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/content/content.h"
#include "platform/core/describe.h"
#include "platform/core/event_list.h"
#include "support/world.h"

struct ContentTestStop {
  ENGINE_STRUCT(ContentTestStop)
 public:
  std::string label;
  engine::Ref<engine::Transform> point;
};

enum class ContentTestMood { Calm, Angry };

class ContentTestThing : public engine::Behaviour {
  ENGINE_COMPONENT(ContentTestThing)
 public:
  // The defaults are mostly not zero, so a field the content leaves out can be told from one that
  // was cleared.
  int count = 3;
  float speed = 1.5f;
  std::string title = "thing";
  bool armed = false;
  engine::Vector3 home{1, 2, 3};
  engine::Color tint{1, 1, 1, 1};
  ContentTestMood mood = ContentTestMood::Calm;
  engine::Ref<engine::GameObject> buddy;
  engine::Ref<engine::Transform> anchor;
  engine::Ref<ContentTestThing> peer;
  std::vector<engine::Ref<engine::GameObject>> crowd;
  std::vector<ContentTestStop> route;
  engine::EventList onPoke;

  // What Awake saw: references are set before any game code runs.
  bool buddySetAtAwake = false;
  int awakeCalls = 0;
  int enableCalls = 0;
  void Awake() override {
    ++awakeCalls;
    buddySetAtAwake = bool(buddy);
  }
  void OnEnable() override { ++enableCalls; }
  // Adds instead of setting, so repeated calls show: from 3, two calls with 2 give 7.
  void Poke(int amount) { count += amount; }
};

// A second class, so "#path:Type" has something to pick.
class ContentTestOther : public engine::Behaviour {
  ENGINE_COMPONENT(ContentTestOther)
 public:
  int level = 0;
};

namespace testing_support {

class ContentTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    static int serial = 0;
    // The process id keeps parallel runs apart and the serial keeps tests within one run apart. A
    // folder left by an earlier process with the same id is removed first.
    dir_ = std::filesystem::temp_directory_path() /
           ("silkfang_content_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "scenes");
    std::filesystem::create_directories(dir_ / "templates");
  }
  void TearDown() override {
    // The world goes first, so the folder outlives the objects loaded from it.
    WorldTest::TearDown();
    std::filesystem::remove_all(dir_);
  }

  std::string dir() const { return dir_.string(); }
  void Write(const std::string& relative, const std::string& text) const {
    std::filesystem::path p = dir_ / relative;
    std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
    // statement, so the file is complete before it is read.
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string SceneFile(const std::string& name) const { return (dir_ / "scenes" / (name + ".json")).string(); }
  std::string TemplateFile(const std::string& name) const { return (dir_ / "templates" / (name + ".json")).string(); }

  // Writes the scene list and one scene, opens the folder and loads the scene now.
  bool OpenAndLoad(const std::string& sceneText, const std::string& name = "Test") {
    Write("scenes.json", "{\"scenes\": [\"" + name + "\"]}");
    Write("scenes/" + name + ".json", sceneText);
    std::string error;
    if (!engine::Content::Open(dir(), error)) {
      ADD_FAILURE() << error;
      return false;
    }
    if (engine::SceneManager::LoadNow(name)) return true;
    for (const auto& line : engine::Debug::Lines()) ADD_FAILURE() << line.text;
    return false;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace testing_support
