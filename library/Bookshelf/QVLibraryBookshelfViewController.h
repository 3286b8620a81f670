#pragma once
// The shelf mode of the library screen: covers in a grid over shelves that move with it, a search
// field for the container's bar, tap to select, hold to reorder, and the data source's changes
// played on the grid.

#include "Bookshelf/QVBookshelfImageConfiguration.h"
#include "Bookshelf/QVLibraryBooksViewController.h"
#include "Views/QVGridView.h"

#include "UIKit/UITextField.h"

#include <functional>

class QVLibraryBookshelfViewController;
using QVLibraryBookshelfViewControllerPtr = std::shared_ptr<QVLibraryBookshelfViewController>;
class QVBookshelfBackgroundView;

class QVLibraryBookshelfViewController : public QVLibraryBooksViewController,
                                         public QVGridViewDataSource,
                                         public QVGridViewDelegate,
                                         public UITextFieldDelegate {
public:
  static constexpr CGFloat kPadShelfHeight = 192;
  static constexpr CGFloat kPhoneShelfHeight = 139;
  static CGFloat defaultShelfHeight();

  // init and initWithNibName:bundle: take the idiom's shelf height.
  explicit QVLibraryBookshelfViewController(Token token);
  QVLibraryBookshelfViewController(Token token, CGFloat shelfHeight);
  QVLibraryBookshelfViewController(Token token, const QString &nibName, const std::shared_ptr<NSBundle> &bundle);
  QVLibraryBookshelfViewController(Token token, const QString &nibName, const std::shared_ptr<NSBundle> &bundle,
                                   CGFloat shelfHeight);
  ~QVLibraryBookshelfViewController() override;

  const std::shared_ptr<QVGridView> &gridView() const { return m_gridView; }
  const std::shared_ptr<QVBookshelfBackgroundView> &background() const { return m_background; }
  CGFloat shelfHeight() const { return m_shelfHeight; }
  // Read once, when the view loads.
  CGSize portraitSize() const { return m_portraitSize; }
  void setPortraitSize(CGSize size) { m_portraitSize = size; }
  CGSize landscapeSize() const { return m_landscapeSize; }
  void setLandscapeSize(CGSize size) { m_landscapeSize = size; }
  CGSize alternateLandscapeSize() const { return m_alternateLandscapeSize; }
  void setAlternateLandscapeSize(CGSize size) { m_alternateLandscapeSize = size; }
  const QVBookshelfImageConfigurationPtr &bookshelfImageConfiguration() const { return m_configuration; }
  void setBookshelfImageConfiguration(const QVBookshelfImageConfigurationPtr &configuration) {
    m_configuration = configuration;
  }

  // The item at (index, section 0); null past the end.
  NSManagedObjectPtr assetAtIndex(NSInteger index) const;
  // Subclasses fill the cell.
  virtual void configureCell(const QVGridViewCellPtr &cell, int index) { (void)cell, (void)index; }
  // The narrow landscape art, shown from the background's next layout pass.
  void useAlternateLandscapeSize(bool alternate);
  // Subclasses report swipes over the shelf.
  virtual void leftSwipeGesture(const std::shared_ptr<UIGestureRecognizer> &recognizer) { (void)recognizer; }
  virtual void rightSwipeGesture(const std::shared_ptr<UIGestureRecognizer> &recognizer) { (void)recognizer; }

  // The controller.
  void loadView() override;
  void releaseViews() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  NSUInteger supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAll; }
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) const override { return true; }
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;
  void setEditingAnimated(bool editing, bool animated) override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  // The base's hooks.
  void repopulateDisplay() override;
  UITextFieldPtr searchField() override;
  void setEmbeddedToolbarItems(const std::vector<UIBarButtonItemPtr> &items) override;
  bool isBookFullyVisible(const NSManagedObjectPtr &object) override;
  void scrollToMakeObjectVisible(const NSManagedObjectPtr &object) override;

  // The grid's data source and delegate.
  int numberOfCellsInGridView(const std::shared_ptr<QVGridView> &gridView) override;
  QVGridViewCellPtr cellForIndex(const std::shared_ptr<QVGridView> &gridView, int index) override;
  QVGridViewCellPtr makeReusableCell(const std::shared_ptr<QVGridView> &gridView) override;
  std::optional<int> willSelectItemAtIndex(const std::shared_ptr<QVGridView> &gridView, int index) override;
  bool respondsToDidSelectItemAtIndex() const override { return true; }
  void didSelectItemAtIndex(const std::shared_ptr<QVGridView> &gridView, int index) override;
  std::optional<bool> canDeleteCellAtIndex(const std::shared_ptr<QVGridView> &, int) override { return true; }
  std::optional<bool> canMoveCellAtIndex(const std::shared_ptr<QVGridView> &gridView, int index) override;
  void willGrabCell(const std::shared_ptr<QVGridView> &, const QVGridViewCellPtr &) override {}
  bool respondsToMoveCell() const override { return true; }
  void moveCellAtIndex(const std::shared_ptr<QVGridView> &gridView, int from, int to) override;
  void scrollViewWillBeginDragging(const UIScrollViewPtr &scrollView) override;
  void scrollViewDidScroll(const UIScrollViewPtr &scrollView) override;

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

protected:
  // Keeps the shelves under the grid's content.
  void _updateBackground();

private:
  std::shared_ptr<QVLibraryBookshelfViewController> self() {
    return std::static_pointer_cast<QVLibraryBookshelfViewController>(shared_from_this());
  }

  std::shared_ptr<QVGridView> m_gridView;
  CGFloat m_shelfHeight;
  CGSize m_landscapeSize{0, 0};
  CGSize m_portraitSize{0, 0};
  CGSize m_alternateLandscapeSize{0, 0};
  std::shared_ptr<QVBookshelfBackgroundView> m_background;
  QVBookshelfImageConfigurationPtr m_configuration;
};
