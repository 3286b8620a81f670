#include "UIKit/UIApplicationIdleTimer.h"

namespace {
bool UIApplicationIdleTimer_disabled = false;
} // namespace

bool UIApplicationIdleTimer::isIdleTimerDisabled() { return UIApplicationIdleTimer_disabled; }
void UIApplicationIdleTimer::setIdleTimerDisabled(bool disabled) { UIApplicationIdleTimer_disabled = disabled; }
