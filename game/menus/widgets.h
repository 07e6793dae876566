#pragma once
// Small pieces the menu scenes are made of.
//
//  - SceneButton loads a scene when the button on its own object is pressed (or when its Load is
//    called from an event list): the main menu's way to the character shop, and the shops' and
//    the showroom's ways on. A name that is not in the scene list is logged, and the current scene
//    keeps running.
//  - TipText shows a tip's words: the caption of the picture an image shows (so it follows
//    whatever picks the picture), or, without an image, each caption in turn.
//  - Turntable spins its object about the vertical axis; a drag with the pointer turns it too.

#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/event_list.h"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine

class SceneButton : public engine::Behaviour {
  ENGINE_COMPONENT(SceneButton)
 public:
  std::string sceneName;
  engine::Ref<engine::Button> button;  // the button on this object, taken when created

  void Load();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::EventList::ListenerId listener_ = 0;
};

class TipText : public engine::Behaviour {
  ENGINE_COMPONENT(TipText)
 public:
  engine::Ref<engine::Text> text;
  engine::Ref<engine::Image> image;  // when set, captions[i] is shown while it shows pictures[i]
  std::vector<std::string> pictures;
  std::vector<std::string> captions;
  float interval = 3.f;  // seconds per caption when there is no image

  void Start() override;
  void Update() override;

 private:
  int shown_ = -1;
  float left_ = 0.f;
};

class Turntable : public engine::Behaviour {
  ENGINE_COMPONENT(Turntable)
 public:
  float degreesPerSecond = 20.f;
  float dragDegreesPerPixel = 0.4f;

  void Update() override;

 private:
  bool dragging_ = false;
  float lastX_ = 0.f;
};
