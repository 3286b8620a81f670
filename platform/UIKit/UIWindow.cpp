#include "UIWindow.h"

#include "UIApplication.h"

UIResponderPtr UIWindow::nextResponder() const {
  if (UIResponderPtr controller = UIView::nextResponder()) return controller;
  return UIApplication::sharedApplication();
}
