#pragma once
// The shared search coordinator, as the library and the materials screens reach it. The search
// screens make it and register the maker; until then sharedController() logs once and answers
// nil, so no search opens and nothing is highlighted.

#include "Controllers/Search/EDSearchSession.h"

#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class EDBaseCourse;
class EDSearchViewController;
// Told when the search sheet is dismissed; declared with the search screens.
class EDSearchViewControllerDelegate;
using EDSearchViewControllerPtr = std::shared_ptr<EDSearchViewController>;

class EDSearchViewController {
public:
  using Maker = std::function<EDSearchViewControllerPtr()>;
  virtual ~EDSearchViewController() = default;

  // Made by the registered maker on first use and kept; nil without one.
  static EDSearchViewControllerPtr sharedController();
  // An empty maker unregisters (and drops the kept coordinator).
  static void setMaker(Maker maker);

  // The search screen over one course, or over the whole library without one.
  virtual void presentForViewControllerForCourse(const UIViewControllerPtr &viewController,
                                                 const std::shared_ptr<EDBaseCourse> &course) = 0;
  // Not retained; an empty pointer clears it.
  virtual void setDelegate(const std::weak_ptr<EDSearchViewControllerDelegate> &delegate) = 0;
  // The latest search; nil when none.
  virtual std::shared_ptr<EDSearchSession> recentSearchSession() = 0;

  // The searched text when the latest search led to this material; empty otherwise (and without
  // search screens).
  static QString highlightStringForMaterialID(const QString &materialID);
};
