#include "Views/QVGridViewCellDetail.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <cmath>

QVGridViewCellDetail::~QVGridViewCellDetail() {
  m_detailText.reset();
  m_currentlyPlayingIcon.reset();
}

UILabelPtr QVGridViewCellDetail::detailText() {
  if (!m_detailText) {
    m_detailText = std::make_shared<UILabel>();
    m_detailText->setContentMode(UIViewContentModeScaleAspectFit);
    m_detailText->setClipsToBounds(true);
    m_detailText->setFont(UIFont::systemFontOfSize(11));
    m_detailText->setBackgroundColor(UIColor::clearColor());
    m_detailText->setTextAlignment(NSTextAlignmentCenter);
    m_detailText->setText(title());
    contentView()->addSubview(m_detailText);
  }
  return m_detailText;
}

UIImagePtr QVGridViewCellDetail::nowPlayingListItemIcon() {
  return UIImage::imageNamed(QStringLiteral("NowPlayingListItemIcon.png"));
}

UIImagePtr QVGridViewCellDetail::nowPlayingListItemIconSelected() {
  return UIImage::imageNamed(QStringLiteral("NowPlayingListItemIcon_Sel.png"));
}

UIImageViewPtr QVGridViewCellDetail::currentlyPlayingIcon() {
  if (!m_currentlyPlayingIcon) {
    m_currentlyPlayingIcon = std::make_shared<UIImageView>(nowPlayingListItemIcon());
    m_currentlyPlayingIcon->setContentMode(UIViewContentModeCenter);
    m_currentlyPlayingIcon->setHighlightedImage(nowPlayingListItemIconSelected());
  }
  return m_currentlyPlayingIcon;
}

void QVGridViewCellDetail::setIsCurrentlyPlaying(bool playing) {
  if (playing) {
    contentView()->addSubview(currentlyPlayingIcon());
  } else if (m_currentlyPlayingIcon) {
    m_currentlyPlayingIcon->removeFromSuperview();
    m_currentlyPlayingIcon.reset();
  }
}

CGRect QVGridViewCellDetail::titleRectForBounds(const CGRect &bounds) {
  // Below the cell itself, where the base cell puts it below its content.
  return {{0, CGRectGetMaxY(this->bounds()) + 5}, {bounds.size.width, std::ceil(textLabel()->font()->lineHeight())}};
}

CGRect QVGridViewCellDetail::detailRectForBounds(const CGRect &bounds) {
  return {{0, CGRectGetMaxY(titleRectForBounds(bounds)) - 2},
          {bounds.size.width, std::ceil(detailText()->font()->lineHeight())}};
}

void QVGridViewCellDetail::layoutSubviews() {
  QVGridViewCell::layoutSubviews();
  if (m_detailText && !m_detailText->text().isEmpty()) m_detailText->setFrame(detailRectForBounds(bounds()));
  if (m_currentlyPlayingIcon) m_currentlyPlayingIcon->setFrame(m_detailText ? m_detailText->frame() : CGRectZero);
}

void QVGridViewCellDetail::prepareForReuse() {
  QVGridViewCell::prepareForReuse();
  if (m_detailText) m_detailText->setText({});
}

void QVGridViewCellDetail::setEnlargedSelectedState(bool enlarged) {
  UIView::beginAnimations(QStringLiteral("QVGridViewCellDetailFolderOpenSelection"), nullptr);
  UIView::setAnimationDuration(0.2);
  UIView::setAnimationCurve(enlarged ? UIViewAnimationCurveEaseOut : UIViewAnimationCurveEaseIn);
  UIView::setAnimationBeginsFromCurrentState(true);
  QVGridViewCell::setEnlargedSelectedState(enlarged);
  imageView()->layer()->setShadowOpacity(enlarged ? 0.1f : 0);
  UIView::commitAnimations();

  UIView::beginAnimations(QStringLiteral("FadeDetailText"), nullptr);
  UIView::setAnimationDuration(enlarged ? 0.1 : 0.2);
  UIView::setAnimationDelay(enlarged ? 0 : 0.2);
  detailText()->setAlpha(enlarged ? 0 : 1);
  UIView::commitAnimations();
}
