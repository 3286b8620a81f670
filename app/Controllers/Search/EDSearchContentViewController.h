#pragma once
// One search page: its view is a search view. Coming on screen, a root page shows the remembered
// string (searching it when the scope changed or nothing is shown yet) and every page sets its
// table under the header; leaving, a root page remembers its field's text for its scope.

#include "UIKit/UIViewController.h"

#include <memory>

class EDSearchView;

class EDSearchContentViewController : public UIViewController {
public:
  // The page sets its table's insets itself, under its own header.
  EDSearchContentViewController() { setAutomaticallyAdjustsScrollViewInsets(false); }
  std::shared_ptr<EDSearchView> searchView() const;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

private:
  bool m_focusOnAppear = false;
};
