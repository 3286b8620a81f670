#pragma once
// A collection's notebook on the tablet: the collection's materials list under a bar of its own,
// with the base notebook's Library, Edit, edit mode, settings popover and tap rule, and a search
// button. A collection has no place in the user interface to write.

#include "Controllers/Notebook/EDNotebookViewController.h"

#include "Shell/Tables/EDTableViewController.h"

class EDLegacyNotebookViewController;
using EDLegacyNotebookViewControllerPtr = std::shared_ptr<EDLegacyNotebookViewController>;

class EDLegacyNotebookViewController : public EDNotebookViewController, public EDTableViewControllerDelegate {
public:
  static constexpr CGFloat kRowHeight = 90;
  static constexpr CGFloat kBarBandHeight = 64;
  static constexpr CGFloat kSettingsSpace = 26;
  static constexpr CGFloat kSearchSpace = 7;

  // initWithCourse:.
  explicit EDLegacyNotebookViewController(const std::shared_ptr<EDBaseCourse> &course);
  ~EDLegacyNotebookViewController() override;

  const UINavigationBarPtr &navigationBar() const { return m_navigationBar; }
  // Made on first use, a child of the notebook.
  EDMaterialsViewControllerPtr materialsBrowser() override;

  void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) override;
  // A collection has no place to write.
  void updateCurrentUIContext() override {}
  std::vector<UIBarButtonItemPtr> rightItems() override;
  UINavigationBarPtr titleBar() override { return m_navigationBar; }

  void onSettingsButtonClick(const UIActionTargetPtr &sender) override;
  void onSearchButtonClick(const UIActionTargetPtr &sender);
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  void tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller, const UITableViewCellPtr &cell,
                                               NSUInteger index) override;

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

private:
  // The top 64 points for the bar, the rest for the list.
  void layoutBarAndList();

  UINavigationBarPtr m_navigationBar;
  EDMaterialsViewControllerPtr m_materialsBrowser;
};
