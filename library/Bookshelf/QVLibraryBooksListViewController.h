#pragma once
// The list mode of the library screen: the data source's items in a table, a search field for the
// container's bar, a sorting toolbar pinned to the bottom, and the table kept clear of the keyboard.

#include "Bookshelf/QVLibraryBooksViewController.h"

#include "Foundation/NSNotification.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextField.h"

class QVLibraryBooksListViewController;
using QVLibraryBooksListViewControllerPtr = std::shared_ptr<QVLibraryBooksListViewController>;

class QVLibraryBooksListViewController : public QVLibraryBooksViewController,
                                         public UITableViewDataSource,
                                         public UITableViewDelegate,
                                         public UITextFieldDelegate {
public:
  explicit QVLibraryBooksListViewController(Token token, const QString &nibName = {},
                                            const std::shared_ptr<NSBundle> &bundle = nullptr);
  ~QVLibraryBooksListViewController() override;

  const UITableViewPtr &tableView() const { return m_tableView; }
  const QVToolbarPtr &sortingToolbar() const { return m_sortingToolbar; }
  bool automaticallyAdjustsTableViewForKeyboard() const { return m_adjustsForKeyboard; }
  void setAutomaticallyAdjustsTableViewForKeyboard(bool adjusts) { m_adjustsForKeyboard = adjusts; }
  // Set only while the delegate hears of a row the user moved.
  bool changeIsUserDriven() const { return m_changeIsUserDriven; }

  // Lays out the table and the sorting toolbar under it; nothing before the view loads.
  void _updateFrames();
  // A subclass answering YES gets a full reload at the end of each change batch in place of row
  // updates.
  virtual bool isSectioned() { return false; }
  // The item at the index path; null when the row is past the end.
  NSManagedObjectPtr assetAtIndexPath(const NSIndexPath &indexPath) const;
  void keyboardWillShow(const NSNotification &notification);
  void keyboardWillHide(const NSNotification &notification);

  // The controller.
  void loadView() override;
  void releaseViews() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  NSUInteger supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAll; }
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) const override { return true; }
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void setEditingAnimated(bool editing, bool animated) override;

  // The base's hooks.
  bool wantsCollectionAnimation() override { return false; }
  void repopulateDisplay() override;
  UITextFieldPtr searchField() override;
  QVToolbarPtr embeddedToolbar() override;
  void setEmbeddedToolbarItems(const std::vector<UIBarButtonItemPtr> &items) override;
  bool isBookFullyVisible(const NSManagedObjectPtr &object) override;
  void scrollToMakeObjectVisible(const NSManagedObjectPtr &object) override;

  // The table's data source and delegate; subclasses supply the cells.
  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) override { return nullptr; }
  QString titleForHeaderInSection(const UITableViewPtr &, NSInteger) override { return QStringLiteral(""); }
  bool shouldIndentWhileEditingRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) override { return false; }
  bool canMoveRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) override { return false; }
  void moveRowAtIndexPathToIndexPath(const UITableViewPtr &tableView, const NSIndexPath &from,
                                     const NSIndexPath &to) override;
  void commitEditingStyleForRowAtIndexPath(const UITableViewPtr &, UITableViewCellEditingStyle,
                                           const NSIndexPath &) override {}
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(const UITableViewPtr &tableView,
                                                            const NSIndexPath &indexPath) override;
  void willBeginEditingRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) override {}
  void didEndEditingRowAtIndexPath(const UITableViewPtr &, const std::optional<NSIndexPath> &) override {}
  std::optional<NSIndexPath> willSelectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) override {
    return indexPath;
  }
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void scrollViewWillBeginDragging(const UIScrollViewPtr &scrollView) override;

  bool textFieldShouldReturn(const UITextFieldPtr &textField) override;

  // The data source's changes.
  bool respondsToDataSourceWillChangeContent() const override { return true; }
  void dataSourceWillChangeContent(const QVLibraryBooksDataSourcePtr &source) override;
  bool respondsToDidChangeSection() const override { return true; }
  void didChangeSectionAtIndexForChangeType(const QVLibraryBooksDataSourcePtr &source, NSUInteger section,
                                            int changeType) override;
  bool respondsToDidChangeObject() const override { return true; }
  void didChangeObjectAtIndexPathForChangeTypeNewIndexPath(const QVLibraryBooksDataSourcePtr &source,
                                                           const NSManagedObjectPtr &object,
                                                           const std::optional<NSIndexPath> &indexPath, int changeType,
                                                           const std::optional<NSIndexPath> &newIndexPath) override;
  bool respondsToDataSourceDidChangeContent() const override { return true; }
  void dataSourceDidChangeContent(const QVLibraryBooksDataSourcePtr &source) override;

private:
  std::shared_ptr<QVLibraryBooksListViewController> self() {
    return std::static_pointer_cast<QVLibraryBooksListViewController>(shared_from_this());
  }
  // The saved offset, lowered to the content's end (never below 0), restored on the table.
  void restoreClampedOffset();
  void stopObservingKeyboard();

  UITableViewPtr m_tableView;
  QVToolbarPtr m_sortingToolbar;
  bool m_changeIsUserDriven = false;
  bool m_adjustsForKeyboard = true;
  bool m_observingKeyboard = false;
};
