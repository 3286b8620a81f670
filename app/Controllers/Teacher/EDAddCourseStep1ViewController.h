#pragma once
// The first step of the new-course wizard. Its screens come with course creation, which registers
// the maker; until then make() logs once and answers nil, and no wizard opens.

#include "UIKit/UIViewController.h"

#include <functional>

class EDAddCourseStep1ViewController {
public:
  using Maker = std::function<UIViewControllerPtr()>;
  static UIViewControllerPtr make();
  static void setMaker(Maker maker);
};
