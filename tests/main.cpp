#include <gtest/gtest.h>

#include "platform/core/debug.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Tests read the log through Debug::Lines(); echoing it would bury the test output.
  engine::Debug::SetEchoToStderr(false);
  return RUN_ALL_TESTS();
}
