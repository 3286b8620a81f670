#include "QVGridViewCell.h"

#include "QVGridView.h"
#include "UIImage+QVAdditions.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIScreen.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr CGFloat kEnlargeOutset = 13;
constexpr CGFloat kEnlargeDrop = 4;
constexpr CGFloat kTitleGap = 5;
constexpr CGFloat kGrabbedScale = 1.25;

UIColorPtr highlightColor() { return UIColor::colorWithWhite(0, 0.3); }

// Each coordinate -1 or 0 points, with even odds.
CGFloat jitterOffset() { return std::floor(0.5 * CGFloat(random() % 1000) / 1000 - 0.25); }

// The cells start their jiggle out of phase.
double jitterBeginTime() { return 0.05 * std::ceil(0.2 * double(random() % 1000 + 1)); }

} // namespace

// A new cell is already in the state prepareForReuse gives (its layer cannot be made this early).
NS_READABLE_KEYS(QVGridViewCell, {"isSelected", [](const QVGridViewCell &c) { return c.isSelected(); }});

QVGridViewCell::QVGridViewCell(const CGRect &frame) : UIView(frame) {}

QVGridViewCell::~QVGridViewCell() {
  if (m_imageView) m_imageView->setImageObserver({});
}

void QVGridViewCell::prepareForReuse() {
  setShowSelectionView(false);
  // Parts not made yet stay unmade.
  if (m_imageView) m_imageView->setImage(nullptr);
  if (m_textLabel) m_textLabel->setText({});
  setHighlighted(false);
  setWorking(false);
  setEditing(false);
  setHidden(false);
  setTransform(CGAffineTransformIdentity);
  setBadgeLabelNumber({});
  setSelected(false);
  setEnlargedSelectedState(false);
  removeSelectedBadgeView();
  removeHighlightView();
  removeCloseBox();
}

const UIViewPtr &QVGridViewCell::contentView() {
  if (!m_contentView) {
    m_contentView = std::make_shared<UIView>(bounds());
    m_contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(m_contentView);
  }
  return m_contentView;
}

UIImageViewPtr QVGridViewCell::imageView() {
  if (!m_imageView) {
    m_imageView = std::make_shared<UIImageView>(CGRectZero);
    m_imageView->setContentMode(m_imageGravity == 1 ? UIViewContentModeCenter : UIViewContentModeScaleAspectFit);
    m_imageView->setClipsToBounds(false);
    m_imageView->setOpaque(true);
    m_imageView->setClearsContextBeforeDrawing(false);
    contentView()->insertSubviewAtIndex(m_imageView, 0);
    // The cell stops observing before it goes.
    m_imageView->setImageObserver([this] { setNeedsLayout(); });
    setNeedsLayout();
  }
  return m_imageView;
}

UILabelPtr QVGridViewCell::textLabel() {
  if (!m_textLabel) {
    m_textLabel = std::make_shared<UILabel>();
    m_textLabel->setFont(UIFont::systemFontOfSize(11));
    m_textLabel->setTextAlignment(NSTextAlignmentCenter);
    m_textLabel->setBackgroundColor(UIColor::clearColor());
    m_textLabel->setClipsToBounds(true);
    m_textLabel->setContentMode(UIViewContentModeScaleAspectFill);
    m_textLabel->setText(m_title);
    contentView()->addSubview(m_textLabel);
  }
  return m_textLabel;
}

void QVGridViewCell::setTitle(const QString &title) {
  if (title == m_title) return;
  m_title = title;
  textLabel()->setText(title);
  setNeedsLayout();
}

void QVGridViewCell::setUseMaskForHighlightView(bool use) {
  if (use == m_useMaskForHighlightView) return;
  m_useMaskForHighlightView = use;
  removeHighlightView();
}

UIViewPtr QVGridViewCell::makeHighlightView() {
  UIImagePtr image = m_imageView ? m_imageView->image() : nullptr;
  if (m_useMaskForHighlightView && image) {
    auto view = std::make_shared<UIImageView>(QV::imageMaskWithColor(image, highlightColor()));
    if (m_imageGravity == 1) view->setContentMode(m_imageView->contentMode());
    return view;
  }
  auto view = std::make_shared<UIView>();
  view->setOpaque(false);
  view->setBackgroundColor(highlightColor());
  return view;
}

void QVGridViewCell::showHighlightView() {
  if (!m_highlightView) {
    m_highlightView = makeHighlightView();
    m_highlightView->setFrame(selectionFrame());
    contentView()->addSubview(m_highlightView);
    if (m_badgeView) contentView()->bringSubviewToFront(m_badgeView);
  }
}

void QVGridViewCell::setHighlighted(bool highlighted) {
  m_highlighted = highlighted;
  if (m_imageView) m_imageView->setHighlighted(highlighted);
  if (!highlighted)
    removeHighlightView();
  else if (m_showSelectionView)
    showHighlightView();
  setNeedsLayout();
}

void QVGridViewCell::setWorking(bool working) {
  m_working = working;
  if (working) {
    if (!m_workingView) {
      m_workingView = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
      m_workingView->setHidesWhenStopped(true);
      contentView()->addSubview(m_workingView);
    }
    m_workingView->startAnimating();
  } else {
    removeWorkingView();
  }
  setNeedsLayout();
}

void QVGridViewCell::setCanDelete(bool canDelete) {
  if (canDelete == m_canDelete) return;
  m_canDelete = canDelete;
  if (m_isEditing) setShowCloseBox(canDelete);
}

void QVGridViewCell::setEditingAnimated(bool editing, bool /*animated*/) {
  if (editing == m_isEditing) return;
  if (editing && m_isGrabbed) return;
  m_isEditing = editing;
  if (!m_canDelete) {
    setShowCloseBox(false);
    if (editing) setHighlighted(false);
  } else if (editing) {
    setShowCloseBox(true);
    setHighlighted(false);
  } else {
    setShowCloseBox(m_isGrabbed);
  }
  setJiggling(m_isEditing && m_jiggleWhenEditing);
  setNeedsLayout();
}

void QVGridViewCell::setJiggleWhenEditing(bool jiggle) {
  if (jiggle == m_jiggleWhenEditing) return;
  m_jiggleWhenEditing = jiggle;
  setJiggling(jiggle && m_isEditing);
}

void QVGridViewCell::setSelected(bool selected) {
  if (selected == m_isSelected) return;
  m_isSelected = selected;
  if (!selected && m_highlighted) removeHighlightView();
  if (!selected) removeSelectedBadgeView();
  setNeedsLayout();
}

void QVGridViewCell::setHidesWhitewash(bool hides) {
  m_hidesWhitewash = hides;
  setNeedsLayout();
}

CGRect QVGridViewCell::enlargedImageRect(CGRect rect) const {
  return CGRectOffset(CGRectInset(rect, -kEnlargeOutset, -kEnlargeOutset), 0, kEnlargeDrop);
}

void QVGridViewCell::setEnlargedSelectedState(bool enlarged) {
  m_openSelected = enlarged;
  CGRect b = bounds();
  CGRect imageRect = imageRectForBounds(b);
  if (m_imageView) m_imageView->setFrame(enlarged ? enlargedImageRect(imageRect) : imageRect);
  if (!m_title.isEmpty()) textLabel()->setFrame(titleRectForBounds(b));
  if (m_badgeView) placeBadge();
}

void QVGridViewCell::setGrabbed(bool grabbed) {
  if (grabbed == m_isGrabbed) return;
  m_isGrabbed = grabbed;
  CGAffineTransform t = transform();
  CGFloat scale = grabbed ? kGrabbedScale : 1;
  if (m_highlightView) m_highlightView->setAlpha(grabbed ? 0 : 1);
  setAlpha(1);
  t.a = scale;
  t.d = scale;
  setTransform(t);
}

void QVGridViewCell::setFrame(const CGRect &frame) {
  if (m_isGrabbed) {
    UIView::setFrame(frame);
    return;
  }
  CGAffineTransform kept = transform();
  setTransform(CGAffineTransformIdentity);
  UIView::setFrame(frame);
  m_unjitterPoint = layer()->position();
  setTransform(kept);
}

void QVGridViewCell::setJiggling(bool jiggling) {
  const CALayerPtr &l = layer();
  if (jiggling) {
    if (!l->animationForKey(QStringLiteral("JitterPosition")))
      l->addAnimationForKey(jitterPositionAnimation(), QStringLiteral("JitterPosition"));
    if (!l->animationForKey(QStringLiteral("JitterTransform")))
      l->addAnimationForKey(jitterTransformAnimation(), QStringLiteral("JitterTransform"));
  } else if (l->animationForKey(QStringLiteral("JitterPosition")) ||
             l->animationForKey(QStringLiteral("JitterTransform"))) {
    l->removeAnimationForKey(QStringLiteral("JitterPosition"));
    l->removeAnimationForKey(QStringLiteral("JitterTransform"));
    l->setPosition(m_unjitterPoint);
  }
}

CAKeyframeAnimationPtr QVGridViewCell::jitterPositionAnimation() {
  auto animation = CAKeyframeAnimation::animationWithKeyPath(QStringLiteral("position"));
  animation->setAdditive(true);
  QVariantList values;
  for (int i = 0; i < 4; ++i)
    values << QVariant::fromValue(CGPoint{jitterOffset(), jitterOffset()});
  values << values.front();
  animation->setValues(values);
  animation->setKeyTimes(std::vector<double>(5, 0.05));
  animation->setDuration(0.25);
  animation->setRepeatCount(std::numeric_limits<float>::max());
  animation->setBeginTime(jitterBeginTime());
  return animation;
}

CAKeyframeAnimationPtr QVGridViewCell::jitterTransformAnimation() {
  auto animation = CAKeyframeAnimation::animationWithKeyPath(QStringLiteral("transform"));
  animation->setValueFunction(kCAValueFunctionRotateZ);
  animation->setAdditive(true);
  constexpr double angle = 0.0209440; // 1.2 degrees
  animation->setValues({-angle, angle, -angle});
  animation->setKeyTimes(std::vector<double>(3, 0.05));
  animation->setDuration(0.25);
  animation->setRepeatCount(std::numeric_limits<float>::max());
  animation->setBeginTime(jitterBeginTime());
  return animation;
}

UIButtonPtr QVGridViewCell::makeCloseBox() {
  if (!m_closeBox) {
    m_closeBox = UIButton::buttonWithType(UIButtonTypeCustom);
    m_closeBox->setImageForState(UIImage::imageNamed(QStringLiteral("closebox.png")), UIControlStateNormal);
    m_closeBox->sizeToFit();
    m_closeBox->setAlpha(0);
    m_closeBox->addTargetActionForControlEvents(std::static_pointer_cast<QVGridViewCell>(shared_from_this()),
                                                QStringLiteral("deleteConfirmationControlWasClicked:"),
                                                &QVGridViewCell::deleteConfirmationControlWasClicked,
                                                UIControlEventTouchUpInside);
    contentView()->addSubview(m_closeBox);
    setNeedsLayout();
  }
  return m_closeBox;
}

void QVGridViewCell::setShowCloseBox(bool show) {
  if (show) makeCloseBox();
  if (!m_closeBox) return;
  UIView::beginAnimations(QStringLiteral("fadeInCloseBox"), nullptr);
  UIView::setAnimationDuration(0.2);
  m_closeBox->setAlpha(show ? 1 : 0);
  UIView::commitAnimations();
}

UIImageViewPtr QVGridViewCell::badgeView() {
  if (!m_badgeView) {
    UIImagePtr image = UIImage::imageNamed(QStringLiteral("TVBadge.png"));
    m_badgeView = std::make_shared<UIImageView>(image ? image->stretchableImageWithLeftCapWidth(15, 0) : nullptr);
    m_badgeView->setFrame({{0, 0}, {31, 31}});
    contentView()->addSubview(m_badgeView);
    setNeedsLayout();
  }
  return m_badgeView;
}

UILabelPtr QVGridViewCell::badgeLabel() {
  if (!m_badgeLabel) {
    auto badge = badgeView();
    m_badgeLabel = std::make_shared<UILabel>(badge->bounds());
    m_badgeLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_badgeLabel->setTextColor(UIColor::whiteColor());
    m_badgeLabel->setTextAlignment(NSTextAlignmentCenter);
    m_badgeLabel->setBackgroundColor(UIColor::clearColor());
    m_badgeLabel->setAdjustsFontSizeToFitWidth(true);
    m_badgeLabel->setMinimumScaleFactor(8.0 / 17.0);
    badge->addSubview(m_badgeLabel);
  }
  return m_badgeLabel;
}

UIViewPtr QVGridViewCell::selectedWhitewashView() {
  if (!m_selectedWhitewashView) {
    m_selectedWhitewashView = std::make_shared<UIView>();
    m_selectedWhitewashView->setOpaque(false);
    m_selectedWhitewashView->setBackgroundColor(UIColor::colorWithWhite(1, 0.5));
  }
  return m_selectedWhitewashView;
}

UIImageViewPtr QVGridViewCell::selectedBadgeView() {
  if (!m_selectedBadgeView) {
    m_selectedBadgeView =
        std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("blue_circle_checkmark.png")));
    m_selectedBadgeView->setFrame({{0, 0}, {29, 29}});
  }
  return m_selectedBadgeView;
}

void QVGridViewCell::setNewBadge(bool isNew) {
  setBadgeText(isNew ? NSLocalizedString(QStringLiteral("NewItemsLabelNoNumber")) : QString());
}

void QVGridViewCell::setBadgeLabelNumber(const QVariant &number) {
  if (number.isValid() && !number.isNull() && number.toLongLong() != 0)
    setBadgeText(NSStringWithFormatArguments(NSLocalizedString(QStringLiteral("UnwatchedNumber")), {number}));
  else
    setBadgeText({});
}

void QVGridViewCell::setBadgeText(const QString &text) {
  if (text.isNull() && !m_badgeLabel) return; // nothing to clear
  // A subclass's getters make its own parts; the cell lays out whatever they answer.
  m_badgeLabel = badgeLabel();
  m_badgeLabel->setText(text);
  m_badgeView = badgeView();
  setNeedsLayout();
  m_badgeView->setHidden(text.isNull());
  m_badgeLabel->setHidden(text.isNull());
}

CGSize QVGridViewCell::scaledImageSizeForBounds(const CGRect &bounds) {
  UIImagePtr image = m_imageView ? m_imageView->image() : nullptr;
  CGSize size = bounds.size;
  if (!image) return size;
  CGSize imageSize = image->size();
  if (imageSize.width <= 0 || imageSize.height <= 0 || size.width <= 0 || size.height <= 0) return size;
  CGFloat boundsAspect = size.width / size.height;
  CGFloat imageAspect = imageSize.width / imageSize.height;
  if (imageAspect > boundsAspect)
    size.height = std::round(size.height * boundsAspect / imageAspect);
  else if (imageAspect < boundsAspect)
    size.width = std::round(size.width * imageAspect / boundsAspect);
  return size;
}

CGRect QVGridViewCell::imageRectForBounds(const CGRect &bounds) {
  CGSize s = scaledImageSizeForBounds(bounds);
  CGFloat W = bounds.size.width, H = bounds.size.height;
  CGFloat centredX = std::ceil((W - s.width) / 2);
  switch (m_imageGravity) {
  case 1: return {{centredX, std::ceil((H - s.height) / 2)}, {s.width, s.height}};
  case 2: return {{centredX, 0}, {s.width, s.height}};
  case 3: return {{W - s.width, 0}, {s.width, s.height}};
  case 4: {
    CGFloat titleHeight = m_textLabel ? m_textLabel->frame().size.height : 0;
    return {{0, H - titleHeight - s.height - kTitleGap}, {s.width, s.height}};
  }
  default: return {{centredX, H - s.height}, {s.width, s.height}};
  }
}

CGRect QVGridViewCell::titleRectForBounds(const CGRect &bounds) {
  CGRect content = contentRectForBounds(bounds);
  // The font's leading in the older sense: the whole line height.
  return {{0, CGRectGetMaxY(content) + kTitleGap}, {bounds.size.width, std::ceil(textLabel()->font()->lineHeight())}};
}

CGRect QVGridViewCell::contentRectForBounds(const CGRect &bounds) { return imageRectForBounds(bounds); }

CGRect QVGridViewCell::selectionFrame() { return contentRectForBounds(bounds()); }

void QVGridViewCell::placeBadge() {
  layoutBadgeViewForImageFrame(imageView()->frame());
  layoutBadgeLabelForBadgeViewBounds(m_badgeView->bounds());
  contentView()->bringSubviewToFront(m_badgeView);
}

void QVGridViewCell::layoutBadgeViewForImageFrame(const CGRect &imageFrame) {
  CGSize size = m_badgeView->frame().size;
  m_badgeView->setFrame(
      {{CGRectGetMaxX(imageFrame) - std::round(size.width) + 10, imageFrame.origin.y - std::round(size.height / 2) + 4},
       {size.width, size.height}});
}

void QVGridViewCell::layoutBadgeLabelForBadgeViewBounds(const CGRect &badgeBounds) {
  if (!m_badgeLabel) return;
  bool retina = UIScreen::mainScreen()->scale() > 1;
  m_badgeLabel->setFrame(retina ? badgeBounds : CGRectOffset(badgeBounds, 0, -1));
}

void QVGridViewCell::layoutSelectedWhitewashView() {
  if (m_imageView) selectedWhitewashView()->setFrame(m_imageView->frame());
}

void QVGridViewCell::layoutSelectedBadgeViewWithContentFrame(const CGRect &content) {
  auto badge = selectedBadgeView();
  CGSize size = badge->frame().size;
  badge->setFrame({{content.origin.x + content.size.width - size.width - 6,
                    content.origin.y + content.size.height - size.height - 6},
                   {size.width, size.height}});
}

void QVGridViewCell::layoutSubviews() {
  CGRect b = bounds();
  if (!textLabel()->text().isEmpty()) {
    CGRect titleRect = titleRectForBounds(b);
    if (!CGRectEqualToRect(titleRect, m_textLabel->frame())) m_textLabel->setFrame(titleRect);
  }
  CGRect imageRect = imageRectForBounds(b);
  if (m_openSelected) imageRect = enlargedImageRect(imageRect);
  imageView()->setFrame(imageRect);
  if (m_highlightView && m_showSelectionView) {
    m_highlightView->setFrame(selectionFrame());
    contentView()->bringSubviewToFront(m_highlightView);
  }
  if (m_closeBox && m_canDelete && m_isEditing) {
    CGRect content = contentRectForBounds(b);
    m_closeBox->setCenter({content.origin.x + 1, content.origin.y + 1.5});
    contentView()->bringSubviewToFront(m_closeBox);
  }
  if (m_badgeView) placeBadge();
  if (m_isSelected) {
    if (!m_hidesWhitewash) {
      layoutSelectedWhitewashView();
      if (m_selectedWhitewashView && m_selectedWhitewashView->superview() != contentView())
        contentView()->addSubview(m_selectedWhitewashView);
    }
    m_selectedBadgeView = selectedBadgeView();
    layoutSelectedBadgeViewWithContentFrame(contentRectForBounds(b));
    if (m_selectedBadgeView->superview() != contentView()) contentView()->addSubview(m_selectedBadgeView);
    contentView()->bringSubviewToFront(m_selectedBadgeView);
  }
  if (m_workingView) {
    if (m_working) {
      CGSize own = m_workingView->frame().size;
      m_workingView->setFrame(
          {{CGRectGetMaxX(imageRect) - std::round(imageRect.size.width / 2) - std::round(own.width / 2),
            CGRectGetMaxY(imageRect) - std::round(imageRect.size.height / 2) - std::round(own.height / 2)},
           {own.width, own.height}});
      m_workingView->startAnimating();
      contentView()->bringSubviewToFront(m_workingView);
    } else {
      m_workingView->stopAnimating();
    }
  }
}

UIEdgeInsets QVGridViewCell::snapshotEdgeInsets() {
  CGRect b = bounds();
  CGRect all = b;
  for (const auto &sub : subviews())
    all = CGRectUnion(all, sub->frame());
  if (m_contentView)
    for (const auto &sub : m_contentView->subviews())
      all = CGRectUnion(
          all, m_contentView->convertRectToView(sub->frame(), std::static_pointer_cast<UIView>(shared_from_this())));
  if (CGRectEqualToRect(all, b)) return {0, 0, 0, 0};
  return {CGRectGetMinY(all) - CGRectGetMinY(b), CGRectGetMinX(all) - CGRectGetMinX(b),
          CGRectGetMaxY(b) - CGRectGetMaxY(all), CGRectGetMaxX(b) - CGRectGetMaxX(all)};
}

UIViewPtr QVGridViewCell::hitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) {
  if (m_closeBox) {
    CGPoint inBox = convertPointToView(point, m_closeBox);
    if (auto hit = m_closeBox->hitTestWithEvent(inBox, event)) return hit;
  }
  return UIView::hitTestWithEvent(point, event);
}

bool QVGridViewCell::pointInsideWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) const {
  if (m_closeBox) {
    CGPoint inBox = convertPointToView(point, m_closeBox);
    if (m_closeBox->pointInsideWithEvent(inBox, event)) return true;
  }
  return UIView::pointInsideWithEvent(point, event);
}

void QVGridViewCell::removeSelectedBadgeView() {
  if (m_selectedBadgeView) m_selectedBadgeView->removeFromSuperview();
  if (m_selectedWhitewashView) m_selectedWhitewashView->removeFromSuperview();
  m_selectedBadgeView = nullptr;
  m_selectedWhitewashView = nullptr;
}

void QVGridViewCell::removeHighlightView() {
  if (m_highlightView) m_highlightView->removeFromSuperview();
  m_highlightView = nullptr;
}

void QVGridViewCell::removeWorkingView() {
  if (m_workingView) {
    m_workingView->stopAnimating();
    m_workingView->removeFromSuperview();
  }
  m_workingView = nullptr;
}

void QVGridViewCell::removeCloseBox() {
  if (m_closeBox) m_closeBox->removeFromSuperview();
  m_closeBox = nullptr;
}

std::shared_ptr<QVGridView> QVGridViewCell::gridView() const {
  return std::dynamic_pointer_cast<QVGridView>(superview());
}

void QVGridViewCell::deleteConfirmationControlWasClicked() {
  if (auto grid = gridView()) grid->animateDeletionOfCell(std::static_pointer_cast<QVGridViewCell>(shared_from_this()));
}

QString QVGridViewCell::description() const {
  CGRect f = frame();
  return QStringLiteral("<QVGridViewCell frame = (%1 %2; %3 %4)> Title:%5")
      .arg(f.origin.x)
      .arg(f.origin.y)
      .arg(f.size.width)
      .arg(f.size.height)
      .arg(m_title);
}
