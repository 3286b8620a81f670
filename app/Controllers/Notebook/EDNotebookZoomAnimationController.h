#pragma once
// The cover zoom between the library and a course notebook. The notebook screens make it and
// register the maker; until then make() logs once and answers nil (the platform's push is used).

#include "UIKit/UIViewControllerTransitioning.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class EDNotebookZoomAnimationControllerDelegate {
public:
  virtual ~EDNotebookZoomAnimationControllerDelegate() = default;
  virtual UIViewPtr coverViewForNotebookZoom(const UIViewControllerPtr &from, const UIViewControllerPtr &to) = 0;
  virtual CGRect sourceBoundingFrameForNotebookZoom(const UIViewControllerPtr &from, const UIViewControllerPtr &to) = 0;
};

class EDNotebookZoomAnimationController {
public:
  struct Settings {
    double duration = 0;
    bool presenting = false;
    std::weak_ptr<EDNotebookZoomAnimationControllerDelegate> delegate;
  };
  using Maker = std::function<UIViewControllerAnimatedTransitioningPtr(const Settings &settings)>;

  EDNotebookZoomAnimationController() = delete;
  static UIViewControllerAnimatedTransitioningPtr make(const Settings &settings);
  static void setMaker(Maker maker);
};
