#include "Shell/Root/EDStartupController.h"

#include "Device/QVDevice.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIScreen.h"
#include "Views/UIImage+QVAdditions.h"

#include <optional>

namespace {

// Where the box's top goes; none keeps it vertically centred (the landscape phone).
std::optional<CGFloat> EDProgressHUDView_boxTop() {
  const bool portrait = QVStatusBarIsPortrait();
  if (QVDeviceIsPadIdiom()) return portrait ? 474 : 282;
  if (portrait) return 208;
  return std::nullopt;
}

CGRect EDProgressHUDView_centred(CGSize size, const CGRect &bounds) {
  return CGRectMake(std::floor(CGRectGetMidX(bounds) - size.width / 2), std::floor(CGRectGetMidY(bounds) - size.height / 2),
                    size.width, size.height);
}

} // namespace

EDProgressHUDView::~EDProgressHUDView() {
  if (m_progressIndicator) m_progressIndicator->removeFromSuperview();
  if (m_progressBackground) m_progressBackground->removeFromSuperview();
}

void EDProgressHUDView::layoutSubviews() {
  UIImageView::layoutSubviews();
  const std::optional<CGFloat> top = EDProgressHUDView_boxTop();
  if (!m_progressBackground) {
    m_progressIndicator = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
    const CGRect grown = CGRectInset(m_progressIndicator->bounds(), -16, -16);
    CGRect frame = EDProgressHUDView_centred(grown.size, bounds());
    if (top) frame.origin.y = *top;
    m_progressBackground = std::make_shared<UIView>(frame);
    m_progressBackground->layer()->setCornerRadius(4);
    m_progressBackground->setAlpha(0);
    m_progressIndicator->setFrame(
        EDProgressHUDView_centred(m_progressIndicator->bounds().size, m_progressBackground->bounds()));
    m_progressBackground->addSubview(m_progressIndicator);
    addSubview(m_progressBackground);
  } else {
    const auto box = m_progressBackground;
    const CGRect b = bounds();
    UIView::animateWithDuration(kAnimationDuration, [box, b, top] {
      CGRect frame = EDProgressHUDView_centred(box->bounds().size, b);
      if (top) frame.origin.y = *top;
      box->setFrame(frame);
    });
  }
  m_progressBackground->setBackgroundColor(UIColor::colorWithWhite(0, top ? 0.5 : 0.7));
}

void EDProgressHUDView::showMessage() {
  layoutIfNeeded();
  if (!m_progressBackground) return;
  m_progressIndicator->startAnimating();
  const auto box = m_progressBackground;
  UIView::animateWithDuration(kAnimationDuration, [box] { box->setAlpha(1); });
}

EDStartupController::~EDStartupController() {
  if (isViewLoaded()) view()->removeFromSuperview();
}

void EDStartupController::loadView() {
  auto hud = std::make_shared<EDProgressHUDView>(UIScreen::mainScreen()->bounds());
  setView(hud);
  setBackgroundImage();
  const std::weak_ptr<EDProgressHUDView> weakHUD = hud;
  NSRunLoop::performSelectorAfterDelay(
      hud.get(), QStringLiteral("showMessage"),
      [weakHUD] {
        if (const auto h = weakHUD.lock()) h->showMessage();
      },
      kSpinnerDelay);
}

NSUInteger EDStartupController::supportedInterfaceOrientations() const {
  if (QVDeviceIsPadIdiom()) return UIInterfaceOrientationMaskAll;
  return UIInterfaceOrientationMaskAllButUpsideDown;
}

void EDStartupController::willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                            double duration) {
  UIViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
  setBackgroundImage();
}

QString EDStartupController::launchImageName() {
  const bool landscape = QVStatusBarIsLandscape();
  if (QVDeviceIsPadIdiom()) {
    if (QVScreenIsRetina())
      return landscape ? QStringLiteral("LaunchImage-700-Landscape@2x~ipad")
                       : QStringLiteral("LaunchImage-700-Portrait@2x~ipad");
    return landscape ? QStringLiteral("LaunchImage-700-Landscape~ipad") : QStringLiteral("LaunchImage-700-Portrait~ipad");
  }
  if (QVDeviceModelIsPhone7_1())
    return landscape ? QStringLiteral("LaunchImage-800-Landscape-736h@3x")
                     : QStringLiteral("LaunchImage-800-Portrait-736h@3x");
  if (QVDeviceModelIsPhone7_2()) return QStringLiteral("LaunchImage-800-667h@2x");
  if (QVScreenIsTallPhone())
    return QStringLiteral("LaunchImage-700-568h@2x");
  return QStringLiteral("LaunchImage-700@2x");
}

void EDStartupController::setBackgroundImage() {
  const auto hud = std::static_pointer_cast<EDProgressHUDView>(view());
  // Uncached, so that its memory goes with this screen.
  hud->setImage(QV::uncachedImageNamed(launchImageName() + QStringLiteral(".png")));
  hud->setContentMode(UIViewContentModeTop);
  hud->setNeedsLayout();
}
