#pragma once
// The game's analytics service. At its start it asks the analytics layer to check its
// dependencies; the check reports on a worker thread, and only an available status switches
// collection on. Until then, and for the whole run after a failed check, every event is dropped:
// events are never queued.
//
// The worker writes `dependencyStatus` and `isInitialized`, and the main thread reads them, so both
// are atomic. The check belongs to this component: destroying it cancels the check and waits for a
// report that is running, so the worker never touches a dead service.

#include <string>

#include "platform/analytics/analytics.h"
#include "platform/core/describe.h"
#include "services/singleton.h"

class AnalyticsManager : public Singleton<AnalyticsManager> {
  ENGINE_COMPONENT(AnalyticsManager)
 public:
  engine::Atomic<engine::DependencyStatus> dependencyStatus{engine::DependencyStatus::Unavailable};
  engine::Atomic<bool> isInitialized{false};

  void LogEvent(std::string eventName);
  void LogEvent(std::string eventName, std::string paramName, std::string paramValue);
  void LogLevelStart(std::string levelNum);
  void LogLevelComplete(std::string levelNum);
  void LogLevelFail(std::string levelNum);
  // "level_start_" + modeName + "_" + levelNum with at least two digits: ("Jungle", 3) gives
  // level_start_Jungle_03.
  void LogLevelStart(int levelNum, std::string modeName);
  void LogLevelComplete(int levelNum, std::string modeName);
  void LogLevelFail(int levelNum, std::string modeName);

  void Start() override;
  void OnDestroy() override;

 private:
  engine::DependencyCheck check_;  // declared last: torn down before the fields it writes
};
