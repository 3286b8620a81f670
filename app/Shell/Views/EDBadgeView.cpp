#include "EDBadgeView.h"

#include "Network/LMRImageUtils.h"
#include "Text/QVLocalizedNumber.h"
#include "UIKit/UIScreen.h"

#include <cmath>

EDBadgeViewPtr EDBadgeView::viewWithFrameBadgeCount(const CGRect &frame, const QVariant &badgeCount) {
  auto view = std::make_shared<EDBadgeView>(frame);
  view->setBadgeLabelNumber(badgeCount);
  return view;
}

const UIImagePtr &EDBadgeView::badgeImage() {
  if (!m_badgeImage) {
    // The scaling answers the bounds' size times the screen's scale in points; counted at the
    // screen's scale once more, the picture is the bounds' size and sharp.
    const UIImagePtr scaled =
        LMRImageUtils::scaleWithDeviceScale(UIImage::imageNamed(QStringLiteral("badge_red")), bounds().size);
    if (scaled)
      m_badgeImage = UIImage::imageWithCGImage(scaled->CGImage(), scaled->scale() * UIScreen::mainScreen()->scale(),
                                               scaled->imageOrientation());
  }
  return m_badgeImage;
}

const UIImageViewPtr &EDBadgeView::badgeView() {
  if (!m_badgeView) {
    UIImagePtr image = badgeImage();
    if (image) {
      // Only the middle column stretches; an even width keeps one pixel column to stretch.
      const CGFloat width = image->size().width;
      CGFloat cap = std::floor(width / 2);
      if (2 * cap >= width) cap = (width - 1 / image->scale()) / 2;
      image = image->resizableImageWithCapInsets(UIEdgeInsetsMake(0, cap, 0, cap), UIImageResizingModeStretch);
    }
    m_badgeView = std::make_shared<UIImageView>(bounds());
    m_badgeView->setImage(image);
    m_badgeView->setContentMode(UIViewContentModeScaleAspectFit);
    addSubview(m_badgeView);
  }
  return m_badgeView;
}

const UILabelPtr &EDBadgeView::badgeLabel() {
  if (!m_badgeLabel) {
    m_badgeLabel = std::make_shared<UILabel>(badgeView()->bounds());
    m_badgeLabel->setTextAlignment(NSTextAlignmentCenter);
    m_badgeLabel->setFont(UIFont::systemFontOfSize(14));
    m_badgeLabel->setTextColor(UIColor::whiteColor());
    m_badgeLabel->setBackgroundColor(UIColor::clearColor());
    m_badgeLabel->setAdjustsFontSizeToFitWidth(true);
    m_badgeLabel->setMinimumScaleFactor(8.0 / 14.0);
    badgeView()->addSubview(m_badgeLabel);
  }
  return m_badgeLabel;
}

void EDBadgeView::setBadgeLabelNumber(const QVariant &number) { setBadgeText(QVLocalizedStringFromNumber(number)); }

void EDBadgeView::setBadgeText(const QString &text) {
  badgeLabel()->setText(text);
  const bool hidden = text.isNull();
  badgeView()->setHidden(hidden);
  badgeLabel()->setHidden(hidden);
  setNeedsLayout();
}

bool EDBadgeView::pointInsideWithEvent(CGPoint, const std::shared_ptr<UIEvent> &) const { return false; }
