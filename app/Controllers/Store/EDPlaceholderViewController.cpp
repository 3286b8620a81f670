#include "Controllers/Store/EDPlaceholderViewController.h"

#include "UIKit/UIColor.h"

void EDPlaceholderViewController::viewWillAppear(bool animated) {
  KUPlaceholderViewController::viewWillAppear(animated);
  view()->setBackgroundColor(UIColor::colorWithWhite(0.92, 1));
}
