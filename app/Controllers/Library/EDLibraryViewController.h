#pragma once
// The student's library of courses: a bookshelf of covers or a list over every course of the
// store, on the kit's library frame, in the study screen's navigation bar (store, add-course and
// avatar items) with a toolbar embedded above the courses (edit, notepad, search, view mode).
// Deletes with a confirmation that differs for enhanced and legacy courses, refuses pending and
// blocked courses, reorders the shelf, and forwards the cover-art questions of the whole
// application to the one cover cache.

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Library/EDCourseEnrollmentAndCreationDelegate.h"

#include "Bookshelf/QVLibraryViewController.h"
#include "ViewControllers/QVSplitPopViewController.h"

#include "CoreData/NSManagedObjectContext.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIPopoverController.h"

#include <QString>

#include <memory>
#include <set>

class EDBaseCourse;
class EDLibraryListViewController;
class EDLibraryViewController;
class EDShelfViewController;
class EDTeacherAvatarButton;
using EDLibraryViewControllerPtr = std::shared_ptr<EDLibraryViewController>;
class QVImageCache;
class UINavigationBar;

// The study screen: told when the notepad button was tapped.
class EDLibraryViewControllerDelegate {
public:
  virtual ~EDLibraryViewControllerDelegate() = default;
  virtual void libraryViewControllerNotepadButtonTapped(const EDLibraryViewControllerPtr &library) = 0;
};

class EDLibraryViewController : public QVLibraryViewController,
                                public UIAlertViewDelegate,
                                public UIActionSheetDelegate,
                                public UIPopoverControllerDelegate,
                                public QVSplitPopViewControllerDelegate {
public:
  static constexpr NSInteger kDeleteAlertTag = 130133;

  explicit EDLibraryViewController(Token token, const QString &nibName = {},
                                   const std::shared_ptr<NSBundle> &bundle = nullptr);
  ~EDLibraryViewController() override;
  // The library screen of the running study screen (the last one made); null before.
  static EDLibraryViewControllerPtr sharedInstance();
  void initCommon() override;

  std::shared_ptr<EDLibraryViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::shared_ptr<EDLibraryViewControllerDelegate> &delegate) { m_delegate = delegate; }
  std::shared_ptr<EDCourseEnrollmentAndCreationDelegate> createCourseDelegate() const {
    return m_createCourseDelegate.lock();
  }
  void setCreateCourseDelegate(const std::shared_ptr<EDCourseEnrollmentAndCreationDelegate> &delegate) {
    m_createCourseDelegate = delegate;
  }

  // A new context installs a new course data source on the frame, the shelf and the list.
  void setMoc(const NSManagedObjectContextPtr &moc) override;
  // After a new subscription: the first course comes into sight (0.1 s later).
  void scrollToTop();
  void _delayedScrollToTop();
  bool canDisplayNotepad() const { return m_canDisplayNotepad; }
  void setCanDisplayNotepad(bool canDisplay);
  // The shelf tells whether it is empty: the edit item and the view switch follow.
  void setEmptyBookshelfToolbarButtonState(bool enabled);
  void enrollInACourse();
  bool showCreateCourseSpinner() const { return m_showCreateCourseSpinner; }
  void setShowCreateCourseSpinner(bool show);
  const std::shared_ptr<std::set<NSManagedObjectPtr>> &coursesToDeleteOnConfirm() const {
    return m_coursesToDeleteOnConfirm;
  }
  const UIActionSheetPtr &addCourseActionSheet() const { return m_addCourseActionSheet; }

  // The item controllers, made with the screen.
  std::shared_ptr<EDShelfViewController> shelf() const { return m_shelf; }
  std::shared_ptr<EDLibraryListViewController> list() const { return m_list; }
  QVLibraryBooksViewControllerPtr shelfViewController() override;
  QVLibraryBooksViewControllerPtr listViewController() override;

  // The cover cache, and its operations forwarded.
  const std::shared_ptr<QVImageCache> &imageCache() const { return m_imageCache; }
  const EDCourseCoverCachePtr &coverCache() const { return m_coverCache; }
  UIImagePtr imageForKey(const QString &key) const;
  void imageForKey(const QString &key, CGSize size, QVImageCache::SizedImageBlock completion,
                   dispatch_queue_t queue) const;
  void addToImageCache(const UIImagePtr &image, const QString &key);
  void removeCachedShelfImagesForCourse(const std::shared_ptr<EDBaseCourse> &course);
  void generateCompositedCoverImageForCourse(const std::shared_ptr<EDBaseCourse> &course, const UIImagePtr &cover,
                                             bool legacy);
  void setCoverArtImageForCourse(const UIImagePtr &image, const std::shared_ptr<EDBaseCourse> &course);
  void fetchAndSaveCoverArtImageForCourse(const std::shared_ptr<EDBaseCourse> &course);
  UIImagePtr coverArtForCourse(const std::shared_ptr<EDBaseCourse> &course);

  // Bar items.
  std::vector<UIBarButtonItemPtr> _embeddedToolbarItems() override;
  void _updateToolbarItems(bool animated) override;
  void _updateNonEditingToolbarItems(bool animated) override;
  void _updateEditingToolbarItems(bool animated) override;
  void _updateTopBarWithLeftItemsTitleViewRightItemsAnimated(const std::vector<UIBarButtonItemPtr> &left,
                                                            const UIViewPtr &titleView,
                                                            const std::vector<UIBarButtonItemPtr> &right,
                                                            bool animated) override;
  UIBarButtonItemPtr _storeBarButtonItem() override;
  UIBarButtonItemPtr makeViewTypeBarButtonItem() override;
  UIBarButtonItemPtr _editBarButtonItem() override;
  UIBarButtonItemPtr _doneBarButtonItem() override;
  UIBarButtonItemPtr _deleteBarButtonItem() override;
  UIBarButtonItemPtr notepadBarButtonItem();
  UIBarButtonItemPtr searchButtonItem();
  UIBarButtonItemPtr viewModeBarButtonItem();
  // Null on a phone.
  UIBarButtonItemPtr addCourseBarButtonItem();
  // The teacher's item for a teacher, else the student's; null when there is none.
  UIBarButtonItemPtr avatarBarButtonItem();
  UIBarButtonItemPtr teacherAvatarBarButtonItem();
  UILabelPtr _appTitleLabel() override;
  QString _titleBarText() override;
  QString _searchTitleBarText() override;
  void updateStudentAvatarViewData();
  // The bar of the navigation controller the screen sits in.
  std::shared_ptr<UINavigationBar> navigationBar() const;

  // Frame hooks.
  bool wantsToolbar() override { return false; }
  bool wantsBackdropView() override;
  void setEditingAnimated(bool editing, bool animated) override;
  void doneButtonPressed(const std::shared_ptr<void> &sender = nullptr) override;
  void selectAllButtonPressed(const std::shared_ptr<void> &sender = nullptr) override;
  void updateSwitchForViewType() override;
  void didSelectObject(const QVLibraryBooksViewControllerPtr &controller, const NSManagedObjectPtr &object) override;
  void didMoveItemAtIndexPathToIndexPath(const QVLibraryBooksViewControllerPtr &controller, const NSIndexPath &from,
                                         const NSIndexPath &to) override;
  void deleteObjectsWarning(const BookSet &objects) override;
  void storeButtonPressed(const std::shared_ptr<void> &sender) override;

  // Actions.
  void notepadButtonClicked();
  void searchButtonAction();
  void didTapAddCourse();
  void studentAvatarTapped();
  void teacherAvatarTapped();

  // The study screen's split: the orientation, no bar item for its popover.
  UIInterfaceOrientation currentInterfaceOrientation() override { return interfaceOrientation(); }
  UIBarButtonItemPtr addBarButtonItemForPopover(const QVSplitPopViewControllerPtr &) override { return nullptr; }
  void removeBarButtonItemForPopoverBarButtonItem(const QVSplitPopViewControllerPtr &, const UIBarButtonItemPtr &) override {}

  // Alerts, the add-course sheet and the teacher popover; the other delegate's forms stay visible.
  using UIActionSheetDelegate::clickedButtonAtIndex;
  using UIAlertViewDelegate::didDismissWithButtonIndex;
  void clickedButtonAtIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) override;
  void didDismissWithButtonIndex(const UIActionSheetPtr &actionSheet, NSInteger buttonIndex) override;
  void accountChanged();

  // The controller.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void didReceiveMemoryWarning() override;
  void releaseViews() override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

protected:
  EDLibraryViewControllerPtr self() { return std::static_pointer_cast<EDLibraryViewController>(shared_from_this()); }

private:
  // A system-type button of 17 points sending the action, as a bar item's custom view.
  UIBarButtonItemPtr makeToolbarButton(const QString &key, const QString &action);
  void teacherUpdated();
  CGRect teacherMenuAnchorRect() const;

  std::weak_ptr<EDLibraryViewControllerDelegate> m_delegate;
  std::weak_ptr<EDCourseEnrollmentAndCreationDelegate> m_createCourseDelegate;
  bool m_canDisplayNotepad = false;
  bool m_showCreateCourseSpinner = false;
  unsigned int m_notificationCount = 0;
  EDCourseCoverCachePtr m_coverCache;
  std::shared_ptr<QVImageCache> m_imageCache;
  std::shared_ptr<EDShelfViewController> m_shelf;
  std::shared_ptr<EDLibraryListViewController> m_list;
  std::shared_ptr<std::set<NSManagedObjectPtr>> m_coursesToDeleteOnConfirm;
  UIActionSheetPtr m_addCourseActionSheet;
  UIBarButtonItemPtr m_addCourseBarButtonItem;
  UIBarButtonItemPtr m_avatarBarButtonItem;
  UIBarButtonItemPtr m_teacherAvatarBarButtonItem;
  std::shared_ptr<EDTeacherAvatarButton> m_avatarButton;
  QString m_teacherImageURL;
  QString m_teacherName;
  UIBarButtonItemPtr m_notepadBarButtonItem;
  UIBarButtonItemPtr m_searchButtonItem;
  UIBarButtonItemPtr m_viewModeBarButtonItem;
  UIBarButtonItemPtr m_editItem;
  UIBarButtonItemPtr m_doneItem;
  UIBarButtonItemPtr m_deleteItem;
  UIBarButtonItemPtr m_storeItem;
  UIBarButtonItemPtr m_viewTypeItem;
  UISegmentedControlPtr m_viewSwitch;
  UILabelPtr m_titleLabel;
};
