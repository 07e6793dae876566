/*
 * Forwards game events to the analytics layer once its dependency check has succeeded. Start
 * launches the check, whose report sets isInitialized; the logging methods test that flag and drop
 * the event while it is false. The level methods build an event name and pass it to LogEvent, and
 * OnDestroy cancels the check before the base class tears down.
 */
#include "services/analytics_manager.h"

#include <cstdio>

#include "platform/core/debug.h"
#include "platform/core/run_statics.h"

using namespace engine;

ENGINE_RUN_STATIC(AnalyticsManager::InstanceSlot());

ENGINE_DESCRIBE(AnalyticsManager, Singleton<AnalyticsManager>) {
  d.Field("dependencyStatus", &AnalyticsManager::dependencyStatus);
  d.Field("isInitialized", &AnalyticsManager::isInitialized);
  d.Op("LogEvent", static_cast<void (AnalyticsManager::*)(std::string)>(&AnalyticsManager::LogEvent));
  d.Op("LogLevelStart", static_cast<void (AnalyticsManager::*)(std::string)>(&AnalyticsManager::LogLevelStart));
  d.Op("LogLevelComplete", static_cast<void (AnalyticsManager::*)(std::string)>(&AnalyticsManager::LogLevelComplete));
  d.Op("LogLevelFail", static_cast<void (AnalyticsManager::*)(std::string)>(&AnalyticsManager::LogLevelFail));
}

namespace {
// The two digits are a minimum: 3 becomes 03 and 12 stays 12, while 123 keeps all three. The
// buffer has room for any 32-bit int with its sign.
std::string LevelName(const char* prefix, int levelNum, const std::string& modeName) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", levelNum);
  return prefix + modeName + "_" + digits;
}
}  // namespace

void AnalyticsManager::Start() {
  if (!IsRegistered()) return;  // a duplicate on its way out
  // Capturing the raw pointer relies on check_ being kept: OnDestroy cancels through it, so the
  // report cannot run on a destroyed component.
  check_ = Analytics::CheckAndFixDependenciesAsync([this](DependencyStatus status) {
    // On the check's worker thread.
    dependencyStatus = status;
    if (status == DependencyStatus::Available) {
      Analytics::SetAnalyticsCollectionEnabled(true);
      // Set last, so a main thread that sees true finds collection already enabled.
      isInitialized = true;
    } else {
      // The log belongs to the main thread.
      std::string line = std::string("Could not resolve all Firebase dependencies: ") + DependencyStatusName(status);
      // The text is captured by value because the local string is gone by the time the main thread
      // logs it.
      Analytics::RunOnMainThread([line] { Debug::LogError(line); });
    }
  });
}

void AnalyticsManager::OnDestroy() {
  check_.Cancel();
  Singleton<AnalyticsManager>::OnDestroy();
}

void AnalyticsManager::LogEvent(std::string eventName) {
  if (isInitialized) Analytics::LogEvent(eventName);
}

void AnalyticsManager::LogEvent(std::string eventName, std::string paramName, std::string paramValue) {
  if (isInitialized) Analytics::LogEvent(eventName, paramName, paramValue);
}

void AnalyticsManager::LogLevelStart(std::string levelNum) {
  if (isInitialized) LogEvent("level_start_" + levelNum);
}
void AnalyticsManager::LogLevelComplete(std::string levelNum) {
  if (isInitialized) LogEvent("level_complete_" + levelNum);
}
void AnalyticsManager::LogLevelFail(std::string levelNum) {
  if (isInitialized) LogEvent("level_fail_" + levelNum);
}
void AnalyticsManager::LogLevelStart(int levelNum, std::string modeName) {
  // LogEvent tests the flag as well; testing it here avoids building a name that would be dropped.
  if (isInitialized) LogEvent(LevelName("level_start_", levelNum, modeName));
}
void AnalyticsManager::LogLevelComplete(int levelNum, std::string modeName) {
  if (isInitialized) LogEvent(LevelName("level_complete_", levelNum, modeName));
}
void AnalyticsManager::LogLevelFail(int levelNum, std::string modeName) {
  if (isInitialized) LogEvent(LevelName("level_fail_", levelNum, modeName));
}
