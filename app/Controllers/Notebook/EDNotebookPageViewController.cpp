#include "Controllers/Notebook/EDNotebookPageViewController.h"

#include "AV/QVAVPlayer.h"
#include "Controllers/Search/EDCourseShareController.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "Library/EDUtil.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Shell/Root/EDPlayerStatus.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationItem.h"

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDNotebookPageViewController,
                 {"_navigationBar", [](const EDNotebookPageViewController &o) { return o.navigationBar(); }});

namespace {

const QString EDNotebookPageViewController_home = QStringLiteral("onHomeButtonClick:");
const QString EDNotebookPageViewController_nowPlaying = QStringLiteral("onNowPlayingButtonClick:");
const QString EDNotebookPageViewController_share = QStringLiteral("shareButtonTap:");
const QString EDNotebookPageViewController_popover = QStringLiteral("onPopoverButtonClick:");

// What the application's status bar answers, also before the application exists.
UIInterfaceOrientation EDNotebookPageViewController_statusBarOrientation() {
  return UIDeviceProfile::current().statusBarOrientation;
}

EDThemeNotebookPtr EDNotebookPageViewController_theme(const QVThemePtr &theme) {
  if (auto notebook = std::dynamic_pointer_cast<EDThemeNotebook>(theme)) return notebook;
  return EDThemeNotebook::sharedTheme();
}

} // namespace

EDNotebookPageViewController::EDNotebookPageViewController(Token, const std::shared_ptr<EDEnhancedCourse> &course)
    : EDViewController(QString(), nullptr), m_course(course) {
  m_splitPopViewController = QVViewController::make<QVSplitPopViewController>(QString(), nullptr);
  m_splitPopViewController->setStyle(0);
  m_splitPopViewController->setDistance(kSplitDistance);
  m_splitPopViewController->setIgnoresDistanceInPortrait(true);
  m_splitPopViewController->setUsesDidLayoutSubviews(true);
  m_splitPopViewController->setDividerColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
  m_splitPopViewController->setDividerWidth(EDUtil::onePixel());
}

void EDNotebookPageViewController::initCommon() {
  m_splitPopViewController->setDelegate(std::static_pointer_cast<QVSplitPopViewControllerDelegate>(self()));
  addChildViewController(m_splitPopViewController);
  m_splitPopViewController->didMoveToParentViewController(self());
}

EDNotebookPageViewController::~EDNotebookPageViewController() {
  if (m_libraryButton) m_libraryButton->setTarget(nullptr);
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

EDNotebookPageViewControllerPtr EDNotebookPageViewController::self() {
  return std::static_pointer_cast<EDNotebookPageViewController>(shared_from_this());
}

void EDNotebookPageViewController::setTitleView(const UIViewPtr &view) {
  if (view == m_titleView) return;
  m_titleView = view;
  updateToolbarAnimated(false);
}

// MARK: - Views

void EDNotebookPageViewController::viewDidLoad() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("viewDidLoad"), [&] {
    EDViewController::viewDidLoad();
    setEdgesForExtendedLayout(UIRectEdgeNone);
    const UIViewPtr &root = view();
    const UIViewPtr &split = m_splitPopViewController->view();
    split->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_splitPopViewController->setPopoverContentSize(CGSizeMake(kSplitDistance, kPopoverHeight));
    root->addSubview(split);
    m_navigationBar = std::make_shared<UINavigationBar>(CGRectZero);
    m_navigationBar->setItems({navigationItem()});
    root->setBackgroundColor(UIColor::whiteColor());
    root->addSubview(m_navigationBar);
    root->addSubview(disableView());
  });
}

void EDNotebookPageViewController::viewWillLayoutSubviews() {
  EDViewController::viewWillLayoutSubviews();
  layout(UIInterfaceOrientationIsPortrait(EDNotebookPageViewController_statusBarOrientation()));
}

void EDNotebookPageViewController::layout(bool) {
  const CGRect b = view()->bounds();
  const CGFloat band = std::min(kBarBandHeight, b.size.height);
  const CGRect bar = CGRectMake(b.origin.x, b.origin.y, b.size.width, band);
  const CGRect rest = CGRectMake(b.origin.x, b.origin.y + band, b.size.width, b.size.height - band);
  m_navigationBar->setFrame(bar);
  m_splitPopViewController->view()->setFrame(rest);
  updateToolbarAnimated(false);
}

void EDNotebookPageViewController::viewWillAppear(bool animated) {
  EDViewController::viewWillAppear(animated);
  updateToolbarAnimated(false);
  const auto center = NSNotificationCenter::defaultCenter();
  center->removeObserver(this, QVAVPlayerNotification_PlaybackStopped);
  const std::weak_ptr<EDNotebookPageViewController> weak = self();
  center->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto page = weak.lock()) page->onPlaybackFinished();
      },
      QVAVPlayerNotification_PlaybackStopped, QVAVPlayer::sharedPlayer());
}

void EDNotebookPageViewController::viewWillDisappear(bool animated) {
  EDViewController::viewWillDisappear(animated);
  if (m_sharePopoverController && m_sharePopoverController->isPopoverVisible())
    m_sharePopoverController->dismissPopoverAnimated(false);
  NSNotificationCenter::defaultCenter()->removeObserver(this, QVAVPlayerNotification_PlaybackStopped);
}

// MARK: - The bar

const UIBarButtonItemPtr &EDNotebookPageViewController::libraryButton() {
  if (!m_libraryButton)
    m_libraryButton = EDNotebookPageViewController_theme(theme())->toolbarButtonItemWithTitle(
        NSLocalizedString(QStringLiteral("Library")), self(), EDNotebookPageViewController_home);
  return m_libraryButton;
}

const UIBarButtonItemPtr &EDNotebookPageViewController::splitPopBarButton() {
  if (!m_splitPopBarButton)
    m_splitPopBarButton = EDNotebookPageViewController_theme(theme())->toolbarButtonItemWithTitle(
        title(), m_splitPopViewController, EDNotebookPageViewController_popover);
  return m_splitPopBarButton;
}

std::vector<UIBarButtonItemPtr> EDNotebookPageViewController::leftItems() {
  std::vector<UIBarButtonItemPtr> items{libraryButton()};
  // Only while the container opens its popover from the list button: one that turned to
  // portrait while the page was editing has none.
  if (m_splitPopViewController->popoverMode() && m_listButtonGiven) {
    items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kListButtonSpace));
    items.push_back(splitPopBarButton());
  }
  return items;
}

std::vector<UIBarButtonItemPtr> EDNotebookPageViewController::rightItems() {
  const auto theme = EDThemeNotebook::sharedTheme();
  const UIActionTargetPtr me = self();
  std::vector<UIBarButtonItemPtr> items;
  const auto root = EDRootViewController::sharedInstance();
  if (root && root->isPlaying())
    if (auto item = theme->nowPlayingButtonItemWithTarget(me, EDNotebookPageViewController_nowPlaying)) {
      items.push_back(std::move(item));
      items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kNowPlayingSpace));
    }
  // No share item while nothing can make the share sheet.
  if (shouldShowShareIcon() && shareController()) {
    items.push_back(theme->shareButtonItemWithTarget(me, EDNotebookPageViewController_share));
    items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kShareSpace));
  }
  return items;
}

std::shared_ptr<EDShareController> EDNotebookPageViewController::shareController() { return courseShareController(); }

bool EDNotebookPageViewController::shouldShowShareIcon() const { return !(m_course && m_course->isPrivate()); }

QString EDNotebookPageViewController::courseTitleString() const {
  if (!m_course) return {};
  const std::shared_ptr<EDBaseCourse> base = m_course;
  if (std::dynamic_pointer_cast<EDLegacyCourse>(base)) return m_course->longName();
  const QString shortName = m_course->shortName(), longName = m_course->longName();
  if (!shortName.isEmpty() && !longName.isEmpty()) return shortName + QStringLiteral(": ") + longName;
  if (!shortName.isEmpty()) return shortName;
  if (!longName.isEmpty()) return longName;
  return {};
}

QVariantMap EDNotebookPageViewController::titleTextAttributes() {
  return {{NSFontAttributeName, QVariant::fromValue(UIFont::boldSystemFontOfSize(17))},
          {NSForegroundColorAttributeName, QVariant::fromValue(UIColor::colorWithWhite(128.0 / 255.0, 1))}};
}

void EDNotebookPageViewController::updateToolbarAnimated(bool animated) {
  if (!isViewLoaded()) return;
  const auto item = navigationItem();
  item->setLeftBarButtonItemsAnimated(leftItems(), animated);
  m_navigationBar->setTitleTextAttributes(titleTextAttributes());
  item->setTitle(courseTitleString());
  item->setTitleView(m_titleView);
  item->setRightBarButtonItemsAnimated(rightItems(), animated);
}

std::shared_ptr<EDCourseShareController> EDNotebookPageViewController::courseShareController() {
  if (!m_courseShareController) m_courseShareController = EDCourseShareController::make();
  if (m_courseShareController) m_courseShareController->setCourse(m_course);
  return m_courseShareController;
}

// MARK: - Actions

bool EDNotebookPageViewController::performActionWithSenderForEvent(const QString &action,
                                                                   const UIActionTargetPtr &sender,
                                                                   const std::shared_ptr<UIEvent> &event) {
  if (action == EDNotebookPageViewController_home) {
    onHomeButtonClick(sender);
    return true;
  }
  if (action == EDNotebookPageViewController_nowPlaying) {
    onNowPlayingButtonClick(sender);
    return true;
  }
  if (action == EDNotebookPageViewController_share) {
    shareButtonTap(sender);
    return true;
  }
  return EDViewController::performActionWithSenderForEvent(action, sender, event);
}

void EDNotebookPageViewController::onHomeButtonClick(const UIActionTargetPtr &) {
  const auto &popover = m_splitPopViewController->popover();
  if (popover && popover->isPopoverVisible()) {
    m_splitPopViewController->dismissPopoverAnimated(true);
    return;
  }
  if (const auto d = delegate()) d->notebookPageControllerPressedLibrary(self());
}

void EDNotebookPageViewController::onNowPlayingButtonClick(const UIActionTargetPtr &) {
  if (const auto root = EDRootViewController::sharedInstance()) root->resumeMaterial();
}

void EDNotebookPageViewController::shareButtonTap(const UIActionTargetPtr &sender) {
  const auto source = shareController();
  const UIViewControllerPtr sheet = source ? source->activityViewController() : nullptr;
  if (!sheet) return;
  m_sharePopoverController = std::make_shared<UIPopoverController>(sheet);
  if (const auto item = std::dynamic_pointer_cast<UIBarButtonItem>(sender))
    m_sharePopoverController->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(
        item, UIPopoverArrowDirectionUp, true);
  else if (const auto view = std::dynamic_pointer_cast<UIView>(sender))
    m_sharePopoverController->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        view->bounds(), view, UIPopoverArrowDirectionUp, true);
}

void EDNotebookPageViewController::onPlaybackFinished() {
  // Posted on any thread: the bar changes on the main queue.
  const std::weak_ptr<EDNotebookPageViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (const auto page = weak.lock()) page->updateToolbarAnimated(false);
  });
}

// MARK: - The split container's delegate

UIInterfaceOrientation EDNotebookPageViewController::currentInterfaceOrientation() { return interfaceOrientation(); }

UIBarButtonItemPtr EDNotebookPageViewController::addBarButtonItemForPopover(const QVSplitPopViewControllerPtr &) {
  m_listButtonGiven = !isEditing();
  if (!m_listButtonGiven) return nullptr;
  updateToolbarAnimated(true);
  return splitPopBarButton();
}

void EDNotebookPageViewController::removeBarButtonItemForPopoverBarButtonItem(const QVSplitPopViewControllerPtr &,
                                                                              const UIBarButtonItemPtr &) {
  m_listButtonGiven = false;
  updateToolbarAnimated(false);
}

void EDNotebookPageViewController::didSwitchToPopover(const QVSplitPopViewControllerPtr &controller, bool popover) {
  if (popover && QVDeviceIsPadIdiom() && controller && controller->popover())
    controller->popover()->setBackgroundColor(UIColor::whiteColor());
}

// MARK: - The dimming overlay

const UIViewPtr &EDNotebookPageViewController::disableView() {
  if (!m_disableView) {
    m_disableView =
        std::make_shared<UIView>(CGRectMake(0, 0, kSplitDistance, isViewLoaded() ? view()->frame().size.height : 0));
    m_disableView->setBackgroundColor(UIColor::colorWithWhite(0, kOverlayAlpha));
    m_disableView->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    m_disableView->setAlpha(0);
    view()->addSubview(m_disableView);
  }
  return m_disableView;
}

void EDNotebookPageViewController::fadeOverlay(CGFloat alpha, double duration) {
  const UIViewPtr overlay = disableView();
  UIView::animateWithDuration(duration, [overlay, alpha] { overlay->setAlpha(alpha); });
}

void EDNotebookPageViewController::showLeftSideOverlay() {
  updateToolbarAnimated(false);
  m_showDisableView = true;
  if (UIInterfaceOrientationIsLandscape(EDNotebookPageViewController_statusBarOrientation()))
    fadeOverlay(1, kOverlayFadeIn);
  else
    disableView()->setAlpha(0);
  disableView()->setNeedsLayout();
}

void EDNotebookPageViewController::hideLeftSideOverlay() {
  updateToolbarAnimated(false);
  m_showDisableView = false;
  if (UIInterfaceOrientationIsLandscape(EDNotebookPageViewController_statusBarOrientation()))
    fadeOverlay(0, kOverlayFadeOut);
  else
    disableView()->setAlpha(0);
}

void EDNotebookPageViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                            double duration) {
  EDViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  m_splitPopViewController->dismissPopoverAnimated(true);
  if (m_sharePopoverController) m_sharePopoverController->dismissPopoverAnimated(true);
  if (m_showDisableView && UIInterfaceOrientationIsPortrait(orientation)) disableView()->setAlpha(0);
}

void EDNotebookPageViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
  EDViewController::didRotateFromInterfaceOrientation(fromOrientation);
  if (m_showDisableView && UIInterfaceOrientationIsPortrait(fromOrientation))
    fadeOverlay(1, kOverlayFadeInAfterRotation);
}
