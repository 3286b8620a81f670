#include "CFNotificationCenter.h"

NSNotificationCenterPtr CFNotificationCenterGetDarwinNotifyCenter() {
  static const NSNotificationCenterPtr center = std::make_shared<NSNotificationCenter>();
  return center;
}
