#pragma once
// The accept-a-transfer form that chooses the course's instructor. It comes with course creation,
// which registers the maker; until then make() logs once and answers nil, and no form opens.

#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class LMRAlert;

class EDChooseInstructorViewController {
public:
  // initWithAlert:.
  using Maker = std::function<UIViewControllerPtr(const std::shared_ptr<LMRAlert> &alert)>;
  static UIViewControllerPtr makeWithAlert(const std::shared_ptr<LMRAlert> &alert);
  static void setMaker(Maker maker);
};
