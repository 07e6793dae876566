#pragma once
// A fresh world for each test: no objects, time at zero, an empty log.

#include <gtest/gtest.h>

#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/time.h"

namespace testing_support {

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::Debug::ClearLines();
    engine::Random::InitState(1);
  }
  void TearDown() override { engine::Engine::Reset(); }

  static constexpr float kFrame = 1.f / 60.f;
  // Runs `n` frames of `dt` seconds of real time.
  static void Step(int n = 1, float dt = kFrame) {
    for (int i = 0; i < n; ++i) engine::Engine::Frame(dt);
  }
  // Runs frames until `seconds` of real time have passed.
  static void RunFor(float seconds, float dt = kFrame) {
    int n = int(seconds / dt + 0.5f);
    Step(n, dt);
  }
};

}  // namespace testing_support
