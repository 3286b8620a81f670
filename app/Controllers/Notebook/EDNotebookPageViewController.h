#pragma once
// The base of every tablet notebook page (Info, Posts, Notes, Materials, the teacher's tabs): a
// list on the left and a detail on the right in the kit's split container, under the page's own
// bar with the Library button, the list button in portrait, now playing, share and the course
// title. It also owns the share popover and a dimming overlay that subclasses lay over the list
// column while the list must not be touched. Navigation URLs and the UI position are the
// subclasses' business.

#include "Shell/Controllers/EDViewController.h"

#include "Runtime/QVFactoryToken.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UIPopoverController.h"
#include "ViewControllers/QVSplitPopViewController.h"

#include <QVariantMap>

#include <memory>
#include <vector>

class EDCourseShareController;
class EDEnhancedCourse;
class EDShareController;
class EDUINavigationURL;
class EDNotebookPageViewController;
using EDNotebookPageViewControllerPtr = std::shared_ptr<EDNotebookPageViewController>;

class EDNotebookPageViewControllerDelegate {
public:
  virtual ~EDNotebookPageViewControllerDelegate() = default;
  virtual void notebookPageControllerPressedLibrary(const EDNotebookPageViewControllerPtr &page) = 0;
};

class EDNotebookPageViewController : public EDViewController, public QVSplitPopViewControllerDelegate {
public:
  static constexpr CGFloat kSplitDistance = 320;
  static constexpr CGFloat kPopoverHeight = 300;
  static constexpr CGFloat kBarBandHeight = 64;
  static constexpr CGFloat kListButtonSpace = 18;
  static constexpr CGFloat kNowPlayingSpace = 8;
  static constexpr CGFloat kShareSpace = 26;
  static constexpr CGFloat kOverlayAlpha = 0.25;
  static constexpr double kOverlayFadeIn = 0.5;
  static constexpr double kOverlayFadeOut = 0.3;
  static constexpr double kOverlayFadeInAfterRotation = 0.2;

  // Only make() has one, so no page (of any subclass) is made without its initCommon.
  using Token = QVFactoryToken<EDNotebookPageViewController>;

  // initWithCourse:. The container is made here; make() then has initCommon adopt it, which a
  // constructor cannot (the page is not shared yet). Subclasses take the token first and pass it on.
  EDNotebookPageViewController(Token token, const std::shared_ptr<EDEnhancedCourse> &course);
  ~EDNotebookPageViewController() override;
  template <class T = EDNotebookPageViewController, class... Args> static std::shared_ptr<T> make(Args &&...args) {
    auto page = std::make_shared<T>(Token(), std::forward<Args>(args)...);
    page->initCommon();
    return page;
  }
  // The container becomes a child with the page as its delegate. Subclasses call this first, then
  // give the container its panes (list left, detail right), set their title (the list button
  // shows it) and their tab item.
  virtual void initCommon();

  const QVSplitPopViewControllerPtr &splitPopViewController() const { return m_splitPopViewController; }
  const std::shared_ptr<EDEnhancedCourse> &course() const { return m_course; }
  std::shared_ptr<EDNotebookPageViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDNotebookPageViewControllerDelegate> &delegate) { m_delegate = delegate; }
  const UIViewPtr &titleView() const { return m_titleView; }
  // A different view refreshes the bar.
  void setTitleView(const UIViewPtr &view);
  const std::shared_ptr<UINavigationBar> &navigationBar() const { return m_navigationBar; }
  const UIPopoverControllerPtr &sharePopoverController() const { return m_sharePopoverController; }
  bool showDisableView() const { return m_showDisableView; }

  // Made on first use.
  virtual const UIBarButtonItemPtr &libraryButton();
  virtual const UIBarButtonItemPtr &splitPopBarButton();
  const UIViewPtr &disableView();
  // Null while no share controller can be made; its course is set again on every call.
  std::shared_ptr<EDCourseShareController> courseShareController();

  // Hooks of the subclasses.
  virtual void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) { (void)url; }
  virtual void updateCurrentUIContext() {}
  // Library, then (in popover mode) the list button; subclasses append.
  virtual std::vector<UIBarButtonItemPtr> leftItems();
  // The first is the rightmost; subclasses append (further left).
  virtual std::vector<UIBarButtonItemPtr> rightItems();
  virtual std::shared_ptr<EDShareController> shareController();
  virtual bool shouldShowShareIcon() const;
  virtual QString courseTitleString() const;

  // Refreshes the bar; nothing before the view is loaded. A page with a bar of its own (while
  // editing) answers it here.
  virtual void updateToolbarAnimated(bool animated);
  // The bar over the top band, the container below it.
  void layout(bool portrait);
  static QVariantMap titleTextAttributes();

  virtual void showLeftSideOverlay();
  virtual void hideLeftSideOverlay();

  // Actions.
  void onHomeButtonClick(const UIActionTargetPtr &sender);
  void onNowPlayingButtonClick(const UIActionTargetPtr &sender);
  void shareButtonTap(const UIActionTargetPtr &sender);
  void onPlaybackFinished();
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  // The split container's delegate.
  UIInterfaceOrientation currentInterfaceOrientation() override;
  UIBarButtonItemPtr addBarButtonItemForPopover(const QVSplitPopViewControllerPtr &controller) override;
  void removeBarButtonItemForPopoverBarButtonItem(const QVSplitPopViewControllerPtr &controller,
                                                  const UIBarButtonItemPtr &item) override;
  void didSwitchToPopover(const QVSplitPopViewControllerPtr &controller, bool popover) override;

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;

protected:
  EDNotebookPageViewControllerPtr self();

private:
  void fadeOverlay(CGFloat alpha, double duration);

  QVSplitPopViewControllerPtr m_splitPopViewController;
  UIBarButtonItemPtr m_splitPopBarButton;
  std::shared_ptr<EDEnhancedCourse> m_course;
  UIBarButtonItemPtr m_libraryButton;
  UIViewPtr m_titleView;
  std::weak_ptr<EDNotebookPageViewControllerDelegate> m_delegate;
  std::shared_ptr<UINavigationBar> m_navigationBar;
  UIPopoverControllerPtr m_sharePopoverController;
  std::shared_ptr<EDCourseShareController> m_courseShareController;
  UIViewPtr m_disableView;
  bool m_showDisableView = false;
  // Whether the container was given the list button when it last went into popover mode.
  bool m_listButtonGiven = false;
};
