#pragma once
// The screens between scenes.
//
//  - loadingbeforeMenu, in the start scene: 10 seconds of tip pictures, then the menu (position 1).
//  - Venmor::loading, in "Loading": loads the stored mode's scene in the background behind a bar
//    that fills for 9.9 seconds; the switch is allowed only once the bar is full, so it never comes
//    earlier, however fast the scene is ready.
//  - loading: a simpler screen that waits a second and loads the story or the web scene at once.
//  - loadingPanel: a panel that sets the time scale back to 1 and removes itself after 7 seconds.
//
// Content names the two loading classes "Venmor.loading" and "loading".

#include <memory>
#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/routine.h"
#include "platform/core/scene.h"

namespace engine {
class Image;
class Text;

// A background load in a field: written as its state, and only ever empty in a scene file.
template <>
struct Codec<std::shared_ptr<AsyncOperation>> {
  static const char* Name() { return "scene load"; }
  static void Write(const std::shared_ptr<AsyncOperation>& v, Json& out, RefWriter&);
  static bool Read(std::shared_ptr<AsyncOperation>& v, const Json& j, FieldReader& r);
};
}  // namespace engine

class loadingbeforeMenu : public engine::Behaviour {
  ENGINE_COMPONENT(loadingbeforeMenu)
 public:
  engine::Ref<engine::GameObject> tipsPnl;  // its Image shows the tip picture
  std::vector<std::string> Tips;

  // A random tip picture; bound in the scene (an animation event steps through them).
  void showTips();
  void Start() override;

 private:
  engine::Routine WaitThenMenu();
};

namespace Venmor {

class loading : public engine::Behaviour {
  ENGINE_COMPONENT(loading)
 public:
  std::shared_ptr<engine::AsyncOperation> async;
  engine::Ref<engine::Image> imgLoadingFill;
  float fillSpeed = 0.1f;
  engine::Ref<engine::Text> txtTip;
  std::vector<std::string> tips;

  engine::Routine StartLoading();
  void Start() override;
  void Update() override;
};

}  // namespace Venmor

class loading : public engine::Behaviour {
  ENGINE_COMPONENT(loading)
 public:
  engine::Ref<engine::GameObject> tipsPnl;
  std::vector<std::string> Tips;

  void showTips();
  engine::Routine StartLoading();
  void Start() override;
};

class loadingPanel : public engine::Behaviour {
  ENGINE_COMPONENT(loadingPanel)
 public:
  void Start() override;
};

// Shows a random picture of `tips` on the Image of `panel`; shared by the two tip screens.
void ShowRandomTip(engine::GameObject* panel, const std::vector<std::string>& tips);
