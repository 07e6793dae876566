#pragma once
// Scenes: a list of names with positions (position 0 is the start scene). A load takes effect at
// the start of the next frame. A background load prepares the scene over a few frames and
// switches only once its activation is allowed and its preparation is done. Objects made
// persistent survive every later load.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;

class Scene {
 public:
  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  bool isLoaded() const { return loaded_; }
  // Root objects of this scene, in creation order.
  std::vector<GameObject*> GetRootGameObjects() const;

 private:
  friend class World;
  friend class SceneManager;
  std::string name_;
  int buildIndex_ = -1;
  bool loaded_ = false;
};

// A background scene load.
class AsyncOperation {
 public:
  // Held back (false) keeps the loaded scene waiting; set true to let it switch.
  bool allowSceneActivation = true;
  // 0 to 0.9 while loading; 0.9 when loaded and waiting for activation; 1 once switched.
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  const std::string& sceneName() const { return scene_; }
  bool failed() const { return failed_; }

 private:
  friend class SceneManager;
  friend class World;
  std::string scene_;
  int index_ = -1;
  int framesLeft_ = 0;
  float progress_ = 0.f;
  bool prepared_ = false;
  bool done_ = false;
  bool failed_ = false;
  std::function<void()> build_;
};

// Where scenes come from: the content loader, or code. Prepare checks everything and returns a
// builder that creates the scene's objects; it returns an empty function and sets `error` when the
// scene cannot be built, and then nothing of it is created.
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  virtual std::function<void()> Prepare(const std::string& name, std::string& error) = 0;
};

class SceneManager {
 public:
  static void SetSceneList(std::vector<std::string> names);
  static const std::vector<std::string>& sceneList();
  static int sceneCountInBuildSettings();
  static int IndexOf(const std::string& name);  // -1 when not in the list

  // Scenes built in code take precedence over the scene source.
  static void RegisterBuilder(const std::string& name, std::function<void()> build);
  static void SetSource(SceneSource* source);

  // Replaces the active scene at the start of the next frame. An unknown name or position is
  // logged and ignored.
  static void LoadScene(const std::string& name);
  static void LoadScene(int buildIndex);
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);
  // Frames a background load takes to prepare (at least 1).
  static inline int backgroundLoadFrames = 3;

  static const Scene& GetActiveScene();

  // Loads a scene now, outside the frame loop (the runner's start, tests). False when it could
  // not be built; the previous scene then stays.
  static bool LoadNow(const std::string& name);
};

}  // namespace engine
