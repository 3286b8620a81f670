#include "Controllers/Store/EDViewControllerFactory.h"

#include "Controllers/Store/EDPlaceholderViewController.h"

#include "UIKit/UIColor.h"

UIViewControllerPtr EDViewControllerFactory::newPlaceholderViewController() {
  auto placeholder = std::make_shared<EDPlaceholderViewController>();
  placeholder->setDefaultBackgroundGradientColor(UIColor::whiteColor());
  return placeholder;
}
