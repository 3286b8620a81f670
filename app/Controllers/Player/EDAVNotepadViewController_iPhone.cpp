#include "Controllers/Player/EDAVNotepadViewController_iPhone.h"

#include "Controllers/Player/EDAVViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDAVNotepadViewController_iPhone,
                 {"_titleButton", [](const EDAVNotepadViewController_iPhone &o) { return o.titleButton(); }},
                 {"isExpanded", [](const EDAVNotepadViewController_iPhone &o) {
                    return const_cast<EDAVNotepadViewController_iPhone &>(o).isExpanded();
                  }});

void EDAVNotepadViewController_iPhone::viewDidLoad() {
  EDAVNotepadViewController::viewDidLoad();
  setEdgesForExtendedLayout(UIRectEdgeNone);
  const CGRect b = view()->bounds();
  m_toolbar->setFrame(CGRectMake(0, 0, b.size.width, 44));
  const UIViewPtr stack = noteNavigationController()->view();
  const CGFloat top = CGRectGetMaxY(m_toolbar->frame());
  stack->setFrame(CGRectMake(0, top, b.size.width, b.size.height - top));
  const auto self = std::static_pointer_cast<EDAVNotepadViewController_iPhone>(selfPtr());

  m_titleButton = UIButton::buttonWithType(UIButtonTypeCustom);
  m_titleButton->setFrame(m_titleLabel->frame());
  m_titleButton->setAutoresizingMask(m_titleLabel->autoresizingMask());
  m_toolbar->insertSubviewBelowSubview(m_titleButton, m_titleLabel);
  m_titleButton->addTargetActionForControlEvents(self, QStringLiteral("onTitleTapped"),
                                                 &EDAVNotepadViewController_iPhone::onTitleTapped,
                                                 UIControlEventTouchUpInside);

  m_doneButton = UIButton::buttonWithType(UIButtonTypeCustom);
  m_doneButton->setTitleForState(NSLocalizedString(QStringLiteral("Done")), UIControlStateNormal);
  m_doneButton->setTitleColorForState(EDThemeNotebook::sharedTheme()->keyColor(), UIControlStateNormal);
  m_doneButton->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  m_doneButton->setFrame(CGRectMake(5, std::round((44 - 30) / 2.0), 55, 30));
  m_toolbar->addSubview(m_doneButton);
  m_doneButton->addTargetActionForControlEvents(self, QStringLiteral("onDone"), &EDAVNotepadViewController_iPhone::onDone,
                                                UIControlEventTouchUpInside);
  updateDoneButton();
}

bool EDAVNotepadViewController_iPhone::isExpanded() {
  if (!isViewLoaded()) return false;
  const CGFloat y = view()->frame().origin.y;
  return y == 20 || y == -20;
}

void EDAVNotepadViewController_iPhone::updateDoneButton() {
  if (!m_doneButton) return;
  const bool listOnTop = noteNavigationController()->topViewController() == noteListViewController();
  m_doneButton->setAlpha(listOnTop && isExpanded() ? 1 : 0);
}

void EDAVNotepadViewController_iPhone::onTitleTapped() {
  if (isExpanded())
    onDone();
  else
    NSNotificationCenter::defaultCenter()->postNotificationName(EDAVViewControllerExpandNoteNotification, this);
}

void EDAVNotepadViewController_iPhone::onDone() {
  NSNotificationCenter::defaultCenter()->postNotificationName(EDAVViewControllerCloseNoteNotification, this);
}

// An overlay call site.
void EDAVNotepadViewController_iPhone::willShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                                                     const UIViewControllerPtr &viewController,
                                                                     bool animated) {
  using Signature = void(UINavigationControllerPtr, UIViewControllerPtr, bool);
  NSOverlayDispatch<Signature>(
      *this, NS_SELECTOR("navigationController:willShowViewController:animated:"),
      [this](UINavigationControllerPtr navigation, UIViewControllerPtr shown, bool animate) {
        EDAVNotepadViewController::willShowViewControllerAnimated(navigation, shown, animate);
        if (animate) {
          UIView::beginAnimations(QStringLiteral("iphoneToolbarbuttons"), nullptr);
          UIView::setAnimationDuration(0.3);
        }
        const bool list = shown == noteListViewController();
        m_titleLabel->setAlpha(list ? 1 : 0);
        // The top page changes after this call: Done follows the page being shown.
        if (m_doneButton) m_doneButton->setAlpha(list && isExpanded() ? 1 : 0);
        if (animate) UIView::commitAnimations();
      },
      navigationController, viewController, animated);
}

// An overlay call site: nothing of its own to lay out.
void EDAVNotepadViewController_iPhone::viewDidLayoutSubviews() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("viewDidLayoutSubviews"), [] {});
}
