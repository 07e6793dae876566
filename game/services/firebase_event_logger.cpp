/*
 * Connects a button's click list to the analytics service. Awake finds the button, OnEnable adds
 * one listener to its onClick list and OnDisable removes it, with listener_ at 0 meaning that none
 * is attached. A click sends logMsg through AnalyticsManager.
 */
#include "services/firebase_event_logger.h"

#include "services/analytics_manager.h"

using namespace engine;

ENGINE_DESCRIBE(FirebaseEventLogger, Behaviour) {
  d.Field("onButtonClick", &FirebaseEventLogger::onButtonClick);
  d.Field("logMsg", &FirebaseEventLogger::logMsg);
  d.Field("btnComp", &FirebaseEventLogger::btnComp);
  d.Op("LogEvent", &FirebaseEventLogger::LogEvent);
  d.Op("LogEventOnButton", &FirebaseEventLogger::LogEventOnButton);
}

namespace {
// The type is compared as well as the name, because ClickOf casts the field's raw address to an
// EventList.
const FieldInfo* ClickField(const Component& c) {
  const FieldInfo* f = c.Info().FindField("onClick");
  return f && f->type == &TypeOf<EventList>() ? f : nullptr;
}
}  // namespace

EventList* FirebaseEventLogger::ClickOf(Component* button) {
  if (!button) return nullptr;
  const FieldInfo* f = ClickField(*button);
  return f ? static_cast<EventList*>(f->Ptr(static_cast<void*>(button))) : nullptr;
}

void FirebaseEventLogger::Awake() {
  for (const auto& c : gameObject()->components())
    if (c.get() != this && ClickField(*c)) {
      btnComp = c.get();
      return;
    }
  btnComp = nullptr;
}

void FirebaseEventLogger::OnEnable() {
  if (!onButtonClick || listener_ != 0) return;
  EventList* click = ClickOf(btnComp.get());
  if (!click) return;
  Ref<FirebaseEventLogger> self = this;
  listener_ = click->AddListener([self] {
    if (self) self->LogEventOnButton();
  });
  // Remembered apart from btnComp, which is public and may be changed before OnDisable has to
  // remove the listener from the button that holds it.
  listenedTo_ = btnComp;
}

void FirebaseEventLogger::OnDisable() {
  // Removed whatever onButtonClick says now, so a listener is never left behind.
  if (listener_ == 0) return;
  if (EventList* click = ClickOf(listenedTo_.get())) click->RemoveListener(listener_);
  listener_ = 0;
  listenedTo_ = nullptr;
}

void FirebaseEventLogger::LogEventOnButton() {
  // An empty logMsg sends nothing.
  if (!logMsg.empty()) AnalyticsManager::Ins()->LogEvent(logMsg);
}

void FirebaseEventLogger::LogEvent(std::string eventMsg) { AnalyticsManager::Ins()->LogEvent(eventMsg); }
