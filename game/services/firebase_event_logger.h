#pragma once
// Sends a fixed analytics event when the button on its own object is clicked (with
// `onButtonClick` set), and offers LogEvent to the scene's controls.
//
// The button is the first component on this object whose description has an `onClick` event list
// (the interface's Button), taken when this component wakes. It listens while enabled, with
// exactly one listener however often it is disabled and enabled again.

#include <string>

#include "platform/core/describe.h"
#include "platform/core/event_list.h"

class FirebaseEventLogger : public engine::Behaviour {
  ENGINE_COMPONENT(FirebaseEventLogger)
 public:
  bool onButtonClick = false;
  std::string logMsg;
  engine::Ref<engine::Component> btnComp;

  void LogEvent(std::string eventMsg);
  void LogEventOnButton();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  static engine::EventList* ClickOf(engine::Component* button);
  engine::EventList::ListenerId listener_ = 0;
  engine::Ref<engine::Component> listenedTo_;  // the button that holds listener_
};
