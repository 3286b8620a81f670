#include "Shell/Controllers/EDTabBarViewController.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBar.h"

#include <cmath>

EDTabBarViewController::EDTabBarViewController() = default;

EDTabBarViewController::~EDTabBarViewController() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

EDTabBarViewControllerPtr EDTabBarViewController::self() {
  return std::static_pointer_cast<EDTabBarViewController>(shared_from_this());
}

void EDTabBarViewController::viewDidLoad() {
  UITabBarController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  m_searchBar = std::make_shared<UISearchBar>();
  m_searchBar->setSearchBarStyle(UISearchBarStyleMinimal);
  m_searchBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_searchBar->setDelegate(std::static_pointer_cast<UISearchBarDelegate>(self()));
  m_searchBar->sizeToFit();
  m_searchBarWrapper = std::make_shared<UIView>(CGRect{CGPointZero, m_searchBar->frame().size});
  m_searchBarWrapper->setBackgroundColor(UIColor::clearColor());
  m_searchBarWrapper->addSubview(m_searchBar);
  view()->addSubview(m_searchBarWrapper);
  layoutForSearchView();
  layoutForSearchBar();
  m_state = StateIdle;
}

void EDTabBarViewController::viewWillAppear(bool animated) {
  UITabBarController::viewWillAppear(animated);
  observeKeyboard(true);
  setState(StateIdle);
}

void EDTabBarViewController::viewWillDisappear(bool animated) {
  UITabBarController::viewWillDisappear(animated);
  observeKeyboard(false);
}

void EDTabBarViewController::observeKeyboard(bool observe) {
  const auto center = NSNotificationCenter::defaultCenter();
  if (!observe) {
    if (m_observingKeyboard) {
      center->removeObserver(this, UIKeyboardWillShowNotification);
      center->removeObserver(this, UIKeyboardWillChangeFrameNotification);
      center->removeObserver(this, UIKeyboardWillHideNotification);
    }
    m_observingKeyboard = false;
    return;
  }
  if (m_observingKeyboard) return;
  m_observingKeyboard = true;
  const std::weak_ptr<EDTabBarViewController> weak = self();
  const auto update = [weak](const NSNotification &n) {
    if (const auto me = weak.lock()) me->keyboardWillUpdate(n);
  };
  center->addObserver(this, update, UIKeyboardWillShowNotification);
  center->addObserver(this, update, UIKeyboardWillChangeFrameNotification);
  center->addObserver(
      this,
      [weak](const NSNotification &n) {
        if (const auto me = weak.lock()) me->keyboardWillHide(n);
      },
      UIKeyboardWillHideNotification);
}

void EDTabBarViewController::viewDidLayoutSubviews() {
  UITabBarController::viewDidLayoutSubviews();
  if (m_state == StateNotLoaded) return;
  if (!m_tabBarAnimating) layoutForSearchBar();
  if (!m_searchViewAnimating) layoutForSearchView();
}

void EDTabBarViewController::keyboardWillUpdate(const NSNotification &notification) {
  const CGRect end = notification.userInfo().value(UIKeyboardFrameEndUserInfoKey).value<CGRect>();
  // The keyboard's frame is in screen (window) coordinates.
  const CGRect inView = view()->convertRectFromView(end, nullptr);
  updateKeyboardHeight(inView.size.height, notification);
}

void EDTabBarViewController::keyboardWillHide(const NSNotification &notification) {
  updateKeyboardHeight(0, notification);
}

void EDTabBarViewController::updateKeyboardHeight(CGFloat height, const std::optional<NSNotification> &notification) {
  if (std::trunc(height) == std::trunc(m_keyboardHeight)) return;
  m_keyboardHeight = height;
  m_keyboardNotification = notification;
  if (isViewLoaded()) view()->bringSubviewToFront(m_searchBarWrapper);
  setState(height == 0 ? StateKeyboardHidden : StateKeyboardShown);
}

void EDTabBarViewController::setState(State state) {
  if (state == m_state || m_tabBarAnimating) return;
  m_state = state;
  // The search area follows at the next layout (the wrapper's resize asks for one elsewhere).
  if (isViewLoaded()) view()->setNeedsLayout();
  if (!m_rotating) animateForKeyboard();
}

void EDTabBarViewController::animateForKeyboard() {
  if (m_tabBarAnimating || !isViewLoaded()) return;
  m_tabBarAnimating = true;
  double duration = kDefaultAnimationDuration;
  NSUInteger options = 0;
  if (m_keyboardNotification) {
    const QVariantMap &info = m_keyboardNotification->userInfo();
    duration = info.value(UIKeyboardAnimationDurationUserInfoKey).toDouble();
    // The keyboard's curve number goes into the options' curve bits.
    options = NSUInteger(info.value(UIKeyboardAnimationCurveUserInfoKey).toLongLong() & 0xf) << 16;
  }
  const std::weak_ptr<EDTabBarViewController> weak = self();
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      duration, 0, options,
      [weak] {
        if (const auto me = weak.lock()) me->layoutForSearchBar();
      },
      [weak](bool) {
        if (const auto me = weak.lock()) me->m_tabBarAnimating = false;
      });
}

void EDTabBarViewController::layoutForSearchBar() {
  if (!m_searchBarWrapper) return;
  const UIViewPtr &root = view();
  const auto bar = tabBar();
  CGRect frame = m_searchBarWrapper->frame();
  if (m_state == StateNotLoaded || m_state == StateIdle) {
    const CGRect barBounds = bar->bounds();
    const CGFloat h = frame.size.height;
    const CGRect inBar = CGRectMake(CGRectGetMaxX(barBounds) - kSearchBarRightMargin - kSearchBarWidth,
                                    std::round((barBounds.size.height - h) / 2), kSearchBarWidth, h);
    frame = root->convertRectFromView(inBar, bar);
    m_searchBarWrapper->setBackgroundColor(UIColor::clearColor());
  } else {
    const CGRect b = root->bounds();
    frame.origin.y = b.size.height - m_keyboardHeight - frame.size.height;
    frame.size.height = bar->frame().size.height;
    if (b.size.width >= 1000) {
      frame.origin.x = 100;
      frame.size.width = b.size.width - 200;
    } else {
      frame.origin.x = 0;
      frame.size.width = b.size.width;
    }
    m_searchBarWrapper->setBackgroundColor(m_state == StateKeyboardShown ? UIColor::whiteColor()
                                                                         : UIColor::clearColor());
  }
  m_searchBarWrapper->setFrame(frame);
  root->bringSubviewToFront(m_searchBarWrapper);
}

void EDTabBarViewController::layoutForSearchView() {
  if (!isViewLoaded()) return;
  const UIViewPtr &root = view();
  const auto bar = tabBar();
  const CGRect b = root->bounds();
  const bool idle = m_state == StateNotLoaded || m_state == StateIdle;
  const UIViewPtr searchView = m_searchNavigationController && m_searchNavigationController->isViewLoaded()
                                   ? m_searchNavigationController->view()
                                   : nullptr;
  if (m_tabOverlayView) {
    CGRect overlay = root->convertRectFromView(bar->bounds(), bar);
    if (idle) overlay.origin.y += bar->frame().size.height;
    m_tabOverlayView->setFrame(overlay);
  }
  const CGFloat alpha = idle ? 0 : 1;
  for (const UIViewPtr &v : {m_backgroundView, m_tabOverlayView, searchView})
    if (v) v->setAlpha(alpha);
  if (m_backgroundView) m_backgroundView->setFrame(b);
  if (searchView) {
    const CGFloat top = UIApplication::sharedApplication()->statusBarFrame().size.height + 20;
    CGRect frame = CGRectMake(0, top, b.size.width, b.size.height - top);
    if (b.size.width >= 1000) frame = CGRectInset(frame, 100, 0);
    searchView->setFrame(frame);
  }
}

void EDTabBarViewController::addSearchView() {
  if (!isViewLoaded()) return;
  const UIViewPtr &root = view();
  const auto bar = tabBar();
  if (!m_backgroundView) {
    m_backgroundView = std::make_shared<UIView>(root->bounds());
    m_backgroundView->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
  }
  if (!m_tabOverlayView) {
    m_tabOverlayView = std::make_shared<UIView>(bar->frame());
    m_tabOverlayView->setBackgroundColor(UIColor::whiteColor());
  }
  root->insertSubviewBelowSubview(m_backgroundView, bar);
  root->insertSubviewAboveSubview(m_tabOverlayView, bar);
  if (m_searchNavigationController) {
    const UIViewPtr &searchView = m_searchNavigationController->view();
    searchView->setBackgroundColor(UIColor::whiteColor());
    m_backgroundView->addSubview(searchView);
    m_searchNavigationController->didMoveToParentViewController(self());
  }
  // Placed at once: from the idle state setState changes nothing, and the area must not show
  // undimmed until the next layout.
  layoutForSearchView();
  setState(StateIdle);
}

void EDTabBarViewController::removeSearchView() {
  if (m_backgroundView) m_backgroundView->removeFromSuperview();
  if (m_tabOverlayView) m_tabOverlayView->removeFromSuperview();
  if (m_searchNavigationController && m_searchNavigationController->isViewLoaded())
    m_searchNavigationController->view()->removeFromSuperview();
}

void EDTabBarViewController::cancelSearch() {
  setState(StateIdle);
  if (m_searchBar) (void)m_searchBar->endEditing(true);
  m_searchViewAnimating = true;
  const std::weak_ptr<EDTabBarViewController> weak = self();
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      kDefaultAnimationDuration, 0, 0,
      [weak] {
        if (const auto me = weak.lock()) me->layoutForSearchView();
      },
      [weak](bool) {
        const auto me = weak.lock();
        if (!me) return;
        me->m_searchViewAnimating = false;
        me->removeSearchView();
      });
}

void EDTabBarViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                      double duration) {
  UITabBarController::willRotateToInterfaceOrientationDuration(orientation, duration);
  m_rotating = true;
}

void EDTabBarViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
  UITabBarController::didRotateFromInterfaceOrientation(fromOrientation);
  m_rotating = false;
  animateForKeyboard();
}
