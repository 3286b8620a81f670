#pragma once
// The join-a-course confirmation for an enrolment preview; it sends the enrolment itself. The
// enrolment screens make it and register the maker; until then make() logs once and answers nil.

#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class EDEnrollPreviewData;

class EDEnrollViewController : public UIViewController {
public:
  using Maker = std::function<std::shared_ptr<EDEnrollViewController>(const std::shared_ptr<EDEnrollPreviewData> &)>;
  // initWithPreviewData:.
  static std::shared_ptr<EDEnrollViewController> make(const std::shared_ptr<EDEnrollPreviewData> &previewData);
  static void setMaker(Maker maker);
};
