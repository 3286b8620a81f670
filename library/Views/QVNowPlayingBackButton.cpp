#include "Views/QVNowPlayingBackButton.h"

#include "Foundation/NSObjCRuntimeOverlays.h"

#include "Foundation/NSLocalizedString.h"

namespace {
struct QVNowPlayingBackButton_Make : QVNowPlayingBackButton {};

// Made once and shared by every back button.
const UIImagePtr &QVNowPlayingBackButton_background(bool pressed) {
  static const UIImagePtr normal = [] {
    const auto image = UIImage::imageNamed(QStringLiteral("UINavigationBarBlackOpaqueBack"));
    return image ? image->stretchableImageWithLeftCapWidth(13, 0) : nullptr;
  }();
  static const UIImagePtr highlighted = [] {
    const auto image = UIImage::imageNamed(QStringLiteral("UINavigationBarBlackBackPressed"));
    return image ? image->stretchableImageWithLeftCapWidth(13, 0) : nullptr;
  }();
  return pressed ? highlighted : normal;
}
} // namespace

// A class-method call site: accessibility tags the button it makes.
std::shared_ptr<QVNowPlayingBackButton> QVNowPlayingBackButton::button() {
  return NSOverlayDispatchClass<std::shared_ptr<QVNowPlayingBackButton>()>(
      NSClassFromString(QStringLiteral("QVNowPlayingBackButton")), NS_SELECTOR("button"), [] { return ownButton(); });
}

std::shared_ptr<QVNowPlayingBackButton> QVNowPlayingBackButton::ownButton() {
  std::shared_ptr<QVNowPlayingBackButton> button = std::make_shared<QVNowPlayingBackButton_Make>();
  button->setAdjustsImageWhenHighlighted(false);
  button->setImageForState(UIImage::imageNamed(QStringLiteral("UINavigationBarBackArrow")), UIControlStateNormal);
  button->setBackgroundImageForState(QVNowPlayingBackButton_background(false), UIControlStateNormal);
  button->setBackgroundImageForState(QVNowPlayingBackButton_background(true), UIControlStateHighlighted);
  button->setFrame(CGRectMake(0, 0, 42, 44));
  button->setImageEdgeInsets(UIEdgeInsetsMake(0, 1, 0, 0));
  button->setAccessibilityLabel(NSLocalizedString(QStringLiteral("Back")));
  return button;
}

CGRect QVNowPlayingBackButton::backgroundRectForBounds(const CGRect &bounds) const {
  return CGRectInset(bounds, 0, 7);
}
