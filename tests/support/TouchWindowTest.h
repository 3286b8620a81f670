#pragma once
// For tests that send touches: a 320×480 window, and no touch in flight before or after.

#include "LumoraTest.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIWindow.h"

namespace lumora::test {

class TouchWindowTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::resetTouches();
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  }
  void TearDown() override {
    platform::resetTouches();
    LumoraTest::TearDown();
  }

  UIWindowPtr window;
};

} // namespace lumora::test
