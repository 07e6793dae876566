/*
 * Each frame the remaining time drops by the frame's step, the frame that reaches zero settles how
 * the level ends, and the label is then rewritten from the clamped value.
 */
#include "world/timer.h"

#include <cmath>
#include <cstdio>

#include "platform/core/run_statics.h"
#include "platform/core/time.h"
#include "platform/ui/graphics.h"

using namespace engine;

ENGINE_RUN_STATIC(Timer::bossLevelFail);

std::string Timer::Format(float t) {
  if (!(t > 0.f)) t = 0.f;  // NaN and below zero read 00:00
  int minutes = int(std::floor(t / 60.f));
  int seconds = int(std::floor(std::fmod(t, 60.f)));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, seconds);
  return buf;
}

void Timer::Update() {
  // Clamping to exactly 0 makes this test false from then on, so expiry is handled once: 0.01 less
  // a step of 0.016 becomes 0, not -0.006.
  if (timeValue > 0.f) {
    timeValue -= Time::deltaTime;
    if (timeValue <= 0.f) {
      timeValue = 0.f;
      if (!(bossLevelFail && bossLevelFail())) {
        if (GameObject* p = pnlLevelFail.get()) p->SetActive(true);
        Time::timeScale = 0.f;
      }
    }
  }
  TimeCalculationFunction(timeValue);
}

void Timer::TimeCalculationFunction(float calculationValue) {
  if (Text* t = countdownTimer.get()) t->text = Format(calculationValue);
}

ENGINE_DESCRIBE(Timer, engine::Behaviour) {
  d.Field("countdownTimer", &Timer::countdownTimer);
  d.Field("pnlLevelFail", &Timer::pnlLevelFail);
  d.Field("timeValue", &Timer::timeValue);
}
