#include "ViewControllers/QVTabBarController.h"

#include "Device/QVDevice.h"
#include "UIKit/UIAccessibility.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarItem.h"
#include "Views/QVImage.h"

#include <cmath>

namespace {

struct BarMetrics {
  CGFloat buttonWidth;
  CGFloat gap;
};

BarMetrics barMetrics() { return QVDeviceIsPadIdiom() ? BarMetrics{76, 32} : BarMetrics{62, 4}; }

} // namespace

QVTabBarController::~QVTabBarController() { releaseViews(); }

void QVTabBarController::viewDidLoad() {
  UITabBarController::viewDidLoad();
  if (m_viewLoaded) return;
  tabBar()->setHidden(true);
  const CGRect viewBounds = view()->bounds();
  m_tabBarView =
      std::make_shared<UIView>(CGRectMake(0, viewBounds.size.height - kBarHeight, viewBounds.size.width, kBarHeight));
  m_tabBarView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);

  m_backgroundView = std::make_shared<QVImageView>(m_tabBarView->bounds());
  m_backgroundView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  if (const QVImagePtr art = QVImage::imageNamed(QStringLiteral("TabBar.png")))
    m_backgroundView->setImage(art->stretchableImageWithLeftCapWidth(5, 0));
  m_backgroundView->setNeedsDisplay();
  m_tabBarView->addSubview(m_backgroundView);

  const CGRect barBounds = m_tabBarView->bounds();
  m_topLineView =
      std::make_shared<UIImageView>(CGRectMake(barBounds.origin.x, barBounds.origin.y, barBounds.size.width, 1));
  m_topLineView->setImage(UIImage::imageNamed(QStringLiteral("Marrowfen.png")));
  m_topLineView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_tabBarView->addSubview(m_topLineView);

  reload();
  view()->addSubview(m_tabBarView);
  m_viewLoaded = true;
}

void QVTabBarController::viewDidUnload() {
  UITabBarController::viewDidUnload();
  m_viewLoaded = false;
  releaseViews();
}

void QVTabBarController::releaseViews() {
  if (m_tabBarView) m_tabBarView->removeFromSuperview();
  m_tabBarView.reset();
  m_backgroundView.reset();
  m_topLineView.reset();
  m_barButtons.clear();
  m_barButtonLabels.clear();
}

void QVTabBarController::viewWillAppear(bool animated) {
  UITabBarController::viewWillAppear(animated);
  layout(UIInterfaceOrientationIsPortrait(interfaceOrientation()));
}

void QVTabBarController::viewDidLayoutSubviews() {
  UITabBarController::viewDidLayoutSubviews();
  if (!m_tabBarView) return;
  // The container places its subviews itself rather than autoresizing them: keep the bar at the
  // bottom edge, full width, and centre the tabs in that width again.
  const CGRect b = view()->bounds();
  m_tabBarView->setFrame(CGRectMake(0, b.size.height - kBarHeight, b.size.width, kBarHeight));
  layout(UIInterfaceOrientationIsPortrait(interfaceOrientation()));
}

void QVTabBarController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) {
  UITabBarController::willRotateToInterfaceOrientationDuration(orientation, duration);
  UIView::beginAnimations(QStringLiteral("rotation"), nullptr);
  UIView::setAnimationDuration(duration);
  layout(UIInterfaceOrientationIsPortrait(orientation));
  UIView::commitAnimations();
}

void QVTabBarController::setViewControllers(const std::vector<UIViewControllerPtr> &controllers) {
  UITabBarController::setViewControllers(controllers);
  reload();
}

void QVTabBarController::setViewControllersAnimated(const std::vector<UIViewControllerPtr> &controllers,
                                                    bool animated) {
  UITabBarController::setViewControllersAnimated(controllers, animated);
  reload();
}

bool QVTabBarController::delegateVetoes(const UIViewControllerPtr &controller) {
  const auto d = delegate();
  return d &&
         !d->shouldSelectViewController(std::static_pointer_cast<UITabBarController>(shared_from_this()), controller);
}

void QVTabBarController::setSelectedIndex(NSUInteger index) {
  const auto &controllers = viewControllers();
  if (index < controllers.size() && delegateVetoes(controllers[index])) return;
  UITabBarController::setSelectedIndex(index);
  update();
}

void QVTabBarController::setSelectedViewController(const UIViewControllerPtr &controller) {
  if (delegateVetoes(controller)) return;
  UITabBarController::setSelectedViewController(controller);
  update();
}

void QVTabBarController::onButton(const UIButtonPtr &button) {
  if (!button) return;
  const auto index = NSUInteger(button->tag());
  if (index != selectedIndex()) {
    setSelectedIndex(index);
    return;
  }
  if (const auto navigation = std::dynamic_pointer_cast<UINavigationController>(selectedViewController()))
    navigation->popToRootViewControllerAnimated(true);
}

void QVTabBarController::setTabBarAlpha(CGFloat alpha) {
  if (m_tabBarView) m_tabBarView->setAlpha(alpha);
}

void QVTabBarController::reload() {
  if (!m_tabBarView) return;
  for (const UIButtonPtr &button : m_barButtons)
    button->removeFromSuperview();
  for (const UILabelPtr &label : m_barButtonLabels)
    label->removeFromSuperview();
  m_barButtons.clear();
  m_barButtonLabels.clear();

  const auto self = std::static_pointer_cast<QVTabBarController>(shared_from_this());
  const auto &controllers = viewControllers();
  for (std::size_t i = 0; i < controllers.size(); ++i) {
    const UIButtonPtr button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->addTargetActionForControlEvents(self, QStringLiteral("onButton:"), &QVTabBarController::onButton,
                                            UIControlEventTouchDown);
    button->setAdjustsImageWhenHighlighted(false);
    button->setTag(NSInteger(i));
    m_barButtons.push_back(button);
    m_tabBarView->addSubview(button);

    auto label = std::make_shared<UILabel>(CGRectZero);
    label->setText(controllers[i]->tabBarItem()->title());
    label->setTextColor(UIColor::grayColor());
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(UIFont::boldSystemFontOfSize(10));
    label->setTextAlignment(NSTextAlignmentCenter);
    m_tabBarView->addSubview(label);
    m_barButtonLabels.push_back(label);
    button->setAccessibilityLabel(label->accessibilityLabel());
    label->setIsAccessibilityElement(false);
  }
  update();
}

void QVTabBarController::update() {
  const auto &controllers = viewControllers();
  const NSUInteger selected = selectedIndex();
  const auto source = std::dynamic_pointer_cast<QVTabBarControllerImageSource>(delegate());
  for (std::size_t i = 0; i < m_barButtons.size() && i < m_barButtonLabels.size(); ++i) {
    const UIButtonPtr &button = m_barButtons[i];
    const UILabelPtr &label = m_barButtonLabels[i];
    const auto t = NSUInteger(button->tag());
    if (t == selected) {
      if (source)
        button->setImageForState(source->selectedImageForIndex(QVariant::fromValue(qulonglong(t))),
                                 UIControlStateNormal);
      label->setTextColor(UIColor::whiteColor());
      button->setAccessibilityTraits(UIAccessibilityTraitSelected | UIAccessibilityTraitButton);
    } else {
      if (t < controllers.size()) button->setImageForState(controllers[t]->tabBarItem()->image(), UIControlStateNormal);
      label->setTextColor(UIColor::grayColor());
      button->setAccessibilityTraits(UIAccessibilityTraitButton);
    }
  }
}

void QVTabBarController::layout(bool portrait) {
  (void)portrait; // the bar's own width says more than the orientation
  if (!m_tabBarView) return;
  const BarMetrics m = barMetrics();
  const auto n = CGFloat(viewControllers().size());
  const CGFloat barWidth = m_tabBarView->bounds().size.width;
  const CGFloat x0 = std::trunc((barWidth - n * m.buttonWidth - (n - 1) * m.gap) / 2);
  for (std::size_t i = 0; i < m_barButtons.size(); ++i) {
    const CGFloat x = x0 + CGFloat(i) * (m.buttonWidth + m.gap);
    m_barButtons[i]->setFrame(CGRectMake(x, 0, m.buttonWidth, kBarHeight));
    if (i < m_barButtonLabels.size())
      m_barButtonLabels[i]->setFrame(CGRectMake(x, kLabelTop, m.buttonWidth, kLabelHeight));
  }
}
