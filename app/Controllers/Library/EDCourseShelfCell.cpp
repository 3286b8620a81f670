#include "Controllers/Library/EDCourseShelfCell.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Library/EDProgressTracker.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Text/QVLocalizedNumber.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "Views/QVGeometry.h"

#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDCourseShelfCell, {"_binderSubtitle", [](const EDCourseShelfCell &o) { return o.binderSubtitle(); }},
                 {"_badgeLabel", [](const EDCourseShelfCell &o) { return o.existingBadgeLabel(); }});

namespace {
const QString EDCourseShelfCell_keyPathPrefix = QStringLiteral("subjects.course_");

enum class EDCourseShelfCell_Layout { Pad, LargePhone, Phone };
EDCourseShelfCell_Layout EDCourseShelfCell_layout() {
  if (QVDeviceIsPadIdiom()) return EDCourseShelfCell_Layout::Pad;
  return QVDeviceModelIsPhone7_1() ? EDCourseShelfCell_Layout::LargePhone : EDCourseShelfCell_Layout::Phone;
}
template <class T> T EDCourseShelfCell_byDevice(T pad, T largePhone, T phone) {
  switch (EDCourseShelfCell_layout()) {
  case EDCourseShelfCell_Layout::Pad:
    return pad;
  case EDCourseShelfCell_Layout::LargePhone:
    return largePhone;
  default:
    return phone;
  }
}
CGFloat EDCourseShelfCell_sashFontSize() { return EDCourseShelfCell_byDevice<CGFloat>(12, 9, 8); }
} // namespace

CGSize EDCourseShelfCell::coverSize() {
  // The profile is fixed for the process; tests switch it, so it is not cached.
  return EDCourseShelfCell_byDevice<CGSize>({136, 180}, {100, 133}, {85, 113});
}

EDCourseShelfCellPtr EDCourseShelfCell::make(const CGRect &frame) {
  auto cell = std::make_shared<EDCourseShelfCell>(frame);
  cell->setUp();
  return cell;
}

void EDCourseShelfCell::setUp() {
  setUseMaskForHighlightView(true);
  m_binderSubtitle = std::make_shared<UILabel>(
      EDCourseShelfCell_byDevice<CGRect>({{8, 138}, {120, 42}}, {{6, 100}, {88, 33}}, {{4, 86}, {77, 26}}));
  m_binderSubtitle->setTextAlignment(NSTextAlignmentCenter);
  m_binderSubtitle->setNumberOfLines(2);
  m_binderSubtitle->setLineBreakMode(NSLineBreakByTruncatingMiddle);
  m_binderSubtitle->setOpaque(false);
  m_binderSubtitle->setBackgroundColor(UIColor::clearColor());
  m_binderSubtitle->setFont(UIFont::boldSystemFontOfSize(EDCourseShelfCell_byDevice<CGFloat>(11, 9, 8)));
  imageView()->addSubview(m_binderSubtitle);
  setImageGravity(1);

  const CGSize cover = coverSize();
  const CGFloat w = cover.width, h = cover.height;
  auto path = CGPathCreateMutable();
  CGPathMoveToPoint(path, nullptr, -5, h + 5);
  CGPathAddLineToPoint(path, nullptr, 5, 6);
  CGPathAddLineToPoint(path, nullptr, w - 5, 6);
  CGPathAddLineToPoint(path, nullptr, w + 5, h + 5);
  m_shadowPath = path;
  m_shadowMask = CALayer::layer();
  m_shadowMask->setFrame({{-30, -30}, {w + 60, h + 30}});
  m_shadowMask->setBackgroundColor(UIColor::whiteColor()->CGColor());
  setShadowHidden(false);
}

EDCourseShelfCell::~EDCourseShelfCell() { stopObserving(); }

void EDCourseShelfCell::setShadowHidden(bool hidden) {
  const auto cellLayer = layer();
  if (hidden) {
    cellLayer->setShadowOpacity(0);
    cellLayer->setShadowPath(nullptr);
    cellLayer->setMask(nullptr);
    return;
  }
  cellLayer->setShadowPath(m_shadowPath);
  cellLayer->setShadowColor(UIColor::blackColor()->CGColor());
  cellLayer->setShadowOpacity(0.15f);
  cellLayer->setShadowRadius(6);
  cellLayer->setMask(m_shadowMask);
}

void EDCourseShelfCell::setIsBinderLight(bool light) {
  m_isBinderLight = light;
  m_binderSubtitle->setTextColor(light ? UIColor::colorWithRed(0x33 / 255.0, 0x33 / 255.0, 0x33 / 255.0, 1)
                                       : UIColor::whiteColor());
}

void EDCourseShelfCell::setTeacherCourse(bool teacherCourse) {
  if (teacherCourse == m_teacherCourse) return;
  m_teacherCourse = teacherCourse;
  updateBadgeViewVisibility();
}

void EDCourseShelfCell::updateBadgeViewVisibility() {
  if (!m_badgeView) return;
  if (m_teacherCourse || isEditing())
    m_badgeView->setHidden(true);
  else
    m_badgeView->setHidden(!m_badgeLabel || m_badgeLabel->text().isEmpty());
}

void EDCourseShelfCell::setData(const Values &values) {
  m_binderSubtitle->setText(values.longName);
  setIsBinderLight(values.isBinderLight);
  m_showPendingDecoration = values.pendingApproval;
  m_showBlockedDecoration = values.courseBlocked;
  m_legacy = values.legacy;
  const bool changed = m_courseID.isNull() || values.courseID.isNull() || values.courseID != m_courseID;
  if (changed) stopObserving();
  m_courseID = values.courseID;
  if (values.subscribed && values.unviewedPostsCount >= 1 && !values.legacy)
    setBadgeText(QVLocalizedStringFromNumber(QVariant::fromValue(values.unviewedPostsCount)));
  else
    setBadgeText(QString());
  if (changed) startObserving();
  _updateLoadProgress();
  setNeedsLayout();
}

void EDCourseShelfCell::stopObserving() {
  if (!m_observationToken) return;
  EDProgressTracker::defaultProgressTracker()->removeObserver(m_observationToken);
  m_observationToken = 0;
  m_observedKeyPath.clear();
}

void EDCourseShelfCell::startObserving() {
  if (m_courseID.isEmpty()) return;
  m_observedKeyPath = EDCourseShelfCell_keyPathPrefix + m_courseID;
  std::weak_ptr<EDCourseShelfCell> weak = std::static_pointer_cast<EDCourseShelfCell>(shared_from_this());
  m_observationToken = EDProgressTracker::defaultProgressTracker()->addObserverForKeyPath(
      m_observedKeyPath, [weak](const QString &keyPath) {
        if (auto self = weak.lock()) self->observeValueForKeyPath(keyPath);
      });
}

void EDCourseShelfCell::observeValueForKeyPath(const QString &keyPath) {
  if (keyPath == EDCourseShelfCell_keyPathPrefix + m_courseID) {
    _updateLoadProgress();
  } else if (keyPath.startsWith(EDCourseShelfCell_keyPathPrefix)) {
    NSLog(QStringLiteral("In %@ KVO: %@ CourseID: %@"), QStringLiteral("EDCourseShelfCell"), keyPath, m_courseID);
  }
}

void EDCourseShelfCell::_updateLoadProgress() {
  const float progress =
      EDProgressTracker::defaultProgressTracker()->progressForDomain(QStringLiteral("course"), m_courseID);
  if (progress == 1.0f) {
    if (m_loadActivityView) m_loadActivityView->stopAnimating();
    if (m_loadActivityHostView) {
      m_loadActivityHostView->setAlpha(0);
      m_loadActivityHostView->removeFromSuperview();
      m_loadActivityHostView = nullptr;
    }
  } else {
    if (!m_loadActivityHostView) {
      const CGPoint centre = QVRectGetCeiledCenter(bounds());
      m_loadActivityHostView =
          std::make_shared<UIView>(CGRectIntegral(CGRectMake(centre.x - 24, centre.y - 24, 48, 48)));
      m_loadActivityHostView->layer()->setCornerRadius(8);
      m_loadActivityHostView->setBackgroundColor(UIColor::colorWithWhite(0, 0.8));
      m_loadActivityView = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
      const CGSize own = m_loadActivityView->frame().size;
      const CGPoint hostCentre = QVRectGetCeiledCenter(m_loadActivityHostView->bounds());
      m_loadActivityView->setFrame(CGRectIntegral(
          CGRectMake(hostCentre.x - own.width / 2, hostCentre.y - own.height / 2, own.width, own.height)));
      m_loadActivityView->startAnimating();
      m_loadActivityHostView->addSubview(m_loadActivityView);
      m_loadActivityHostView->setAlpha(1);
    }
    imageView()->addSubview(m_loadActivityHostView);
    m_loadActivityHostView->setAlpha(0.7);
    m_loadActivityView->startAnimating();
  }
  imageView()->setAlpha(1);
  setNeedsLayout();
  if (m_loadActivityHostView) m_loadActivityHostView->setNeedsDisplay();
}

void EDCourseShelfCell::prepareForReuse() {
  stopObserving();
  QVGridViewCell::prepareForReuse();
  setShowSelectionView(true);
  m_courseID = QString();
  setAlpha(1);
}

UIViewPtr EDCourseShelfCell::dimOverlay() {
  if (!m_dimOverlay) {
    m_dimOverlay = std::make_shared<UIView>(CGRect{{0, 0}, coverSize()});
    m_dimOverlay->setBackgroundColor(UIColor::colorWithWhite(0, 0.65));
    imageView()->addSubview(m_dimOverlay);
  }
  return m_dimOverlay;
}

namespace {
UIViewPtr EDCourseShelfCell_makeSash(const UIColorPtr &color) {
  const bool pad = QVDeviceIsPadIdiom();
  auto sash = std::make_shared<UIView>(CGRectMake(0, 0, EDCourseShelfCell::coverSize().width, pad ? 34 : 22));
  sash->setContentMode(UIViewContentModeCenter);
  sash->setBackgroundColor(color);
  sash->setOpaque(false);
  sash->setHidden(true); // the layout shows the one that applies
  sash->layer()->setShadowColor(UIColor::blackColor()->CGColor());
  sash->layer()->setShadowOpacity(0.3f);
  sash->layer()->setShadowOffset({0, pad ? 2.0 : 1.0});
  return sash;
}
} // namespace

UIViewPtr EDCourseShelfCell::blockedSash() {
  if (!m_blockedSash) {
    m_blockedSash = EDCourseShelfCell_makeSash(UIColor::colorWithRed(1, 0, 0, 0.9));
    addSubview(m_blockedSash);
  }
  return m_blockedSash;
}

UILabelPtr EDCourseShelfCell::blockedLabel() {
  if (!m_blockedLabel) {
    m_blockedLabel = std::make_shared<UILabel>();
    m_blockedLabel->setText(NSLocalizedString(QStringLiteral("Blocked")));
    m_blockedLabel->setTextColor(UIColor::whiteColor());
    m_blockedLabel->setBackgroundColor(UIColor::clearColor());
    m_blockedLabel->setFont(UIFont::boldSystemFontOfSize(EDCourseShelfCell_sashFontSize()));
    m_blockedLabel->sizeToFit();
    blockedSash()->addSubview(m_blockedLabel);
  }
  return m_blockedLabel;
}

UIViewPtr EDCourseShelfCell::pendingSash() {
  if (!m_pendingSash) {
    m_pendingSash = EDCourseShelfCell_makeSash(UIColor::colorWithRed(0, 100 / 255.0, 1, 0.9));
    addSubview(m_pendingSash);
  }
  return m_pendingSash;
}

EDLabelPtr EDCourseShelfCell::pendingLabel() {
  if (!m_pendingLabel) {
    m_pendingLabel = std::make_shared<EDLabel>();
    m_pendingLabel->setText(NSLocalizedString(QStringLiteral("Awaiting Approval")));
    m_pendingLabel->setTextColor(UIColor::colorWithRed(130 / 255.0, 218 / 255.0, 1, 0.9));
    m_pendingLabel->setOpaque(false);
    m_pendingLabel->setFont(UIFont::boldSystemFontOfSize(EDCourseShelfCell_sashFontSize()));
    m_pendingLabel->setBackgroundColor(UIColor::clearColor());
    m_pendingLabel->setNumberOfLines(0);
    m_pendingLabel->setTextAlignment(NSTextAlignmentCenter);
    m_pendingLabel->setEdgeInsets(QVDeviceIsPadIdiom() ? UIEdgeInsets{11, 2, 11, 2} : UIEdgeInsets{7, 2, 7, 2});
    pendingSash()->addSubview(m_pendingLabel);
  }
  return m_pendingLabel;
}

void EDCourseShelfCell::layoutSubviews() {
  QVGridViewCell::layoutSubviews();
  updateBadgeViewVisibility();
  const CGSize cover = coverSize();
  const CGFloat height = bounds().size.height;
  if (m_showPendingDecoration) {
    dimOverlay()->setHidden(false);
    if (m_blockedSash) m_blockedSash->setHidden(true);
    if (m_blockedLabel) m_blockedLabel->setHidden(true);
    auto sash = pendingSash();
    auto label = pendingLabel();
    sash->setHidden(false);
    label->setHidden(false);
    const CGSize fit = label->sizeThatFits({cover.width, height});
    sash->setFrame(EDRectPixelAlignedOrigin(CGRectMake(0, height / 2 - fit.height / 2, cover.width, fit.height)));
    label->setFrame(CGRectMake(0, 0, cover.width, fit.height));
    bringSubviewToFront(sash);
  } else if (m_showBlockedDecoration) {
    dimOverlay()->setHidden(false);
    auto sash = blockedSash();
    auto label = blockedLabel();
    sash->setHidden(false);
    label->setHidden(false);
    if (m_pendingSash) m_pendingSash->setHidden(true);
    if (m_pendingLabel) m_pendingLabel->setHidden(true);
    CGRect frame = sash->frame();
    frame.origin = {0, std::round((height - frame.size.height) / 2)};
    sash->setFrame(frame);
    label->sizeToFit();
    label->setFrame(CGRectIntegral(QVRectCenteredInRect(label->frame(), sash->bounds())));
    bringSubviewToFront(sash);
  } else {
    for (const UIViewPtr &view :
         {m_dimOverlay, m_blockedSash, m_pendingSash, UIViewPtr(m_blockedLabel), UIViewPtr(m_pendingLabel)})
      if (view) view->setHidden(true);
  }
}

CGRect EDCourseShelfCell::imageRectForBounds(const CGRect &) {
  const UIImagePtr image = imageView()->image();
  return {{0, 0}, image ? image->size() : CGSizeZero};
}

CGRect EDCourseShelfCell::selectionFrame() { return imageRectForBounds(bounds()); }

CGRect EDCourseShelfCell::contentRectForBounds(const CGRect &) {
  return {{0, 0}, EDCourseShelfCell_byDevice<CGSize>({145, 180}, {107, 133}, {90, 113})};
}

UIEdgeInsets EDCourseShelfCell::snapshotEdgeInsets() {
  UIEdgeInsets insets = QVGridViewCell::snapshotEdgeInsets();
  insets.top -= 15;
  insets.left -= 15;
  insets.bottom -= 15;
  insets.right -= 15;
  return insets;
}

UIImageViewPtr EDCourseShelfCell::badgeView() {
  if (!m_badgeView) {
    UIImagePtr image = UIImage::imageNamed(QStringLiteral("badge_red"));
    if (image) {
      const CGFloat cap = std::floor(image->size().width / 2);
      image = image->resizableImageWithCapInsets({0, cap, 0, cap}, UIImageResizingModeStretch);
    }
    m_badgeView = std::make_shared<UIImageView>(image);
    m_badgeView->sizeToFit();
    contentView()->addSubview(m_badgeView);
  }
  return m_badgeView;
}

UILabelPtr EDCourseShelfCell::badgeLabel() {
  if (!m_badgeLabel) {
    auto badge = badgeView();
    m_badgeLabel = std::make_shared<UILabel>(badge->bounds());
    m_badgeLabel->setTextAlignment(NSTextAlignmentCenter);
    m_badgeLabel->setFont(UIFont::systemFontOfSize(16));
    m_badgeLabel->setTextColor(UIColor::whiteColor());
    m_badgeLabel->setBackgroundColor(UIColor::clearColor());
    m_badgeLabel->setAdjustsFontSizeToFitWidth(true);
    m_badgeLabel->setMinimumScaleFactor(8.0 / 16.0);
    badge->addSubview(m_badgeLabel);
  }
  return m_badgeLabel;
}

UIImageViewPtr EDCourseShelfCell::selectedBadgeView() {
  if (!m_selectedBadgeView) {
    m_selectedBadgeView = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("glyph_editselect")));
    m_selectedBadgeView->sizeToFit();
    contentView()->addSubview(m_selectedBadgeView);
  }
  return m_selectedBadgeView;
}

void EDCourseShelfCell::layoutBadgeViewForImageFrame(const CGRect &) {
  auto label = badgeLabel();
  auto badge = badgeView();
  label->sizeToFit();
  const CGFloat width = std::max<CGFloat>(22, label->frame().size.width + 8);
  const CGFloat k = QVDeviceIsPadIdiom() ? 12 : 10;
  CGRect frame = badge->frame();
  frame.size.width = width;
  frame.origin = {std::round(coverSize().width + k - width), -8};
  badge->setFrame(frame);
}

void EDCourseShelfCell::layoutBadgeLabelForBadgeViewBounds(const CGRect &badgeBounds) {
  badgeLabel()->setFrame(CGRectOffset(badgeBounds, 0, 1));
}

void EDCourseShelfCell::layoutSelectedWhitewashView() {
  selectedWhitewashView()->setFrame({{0, 0}, coverSize()});
}

void EDCourseShelfCell::layoutSelectedBadgeViewWithContentFrame(const CGRect &) {
  auto badge = selectedBadgeView();
  const CGSize cover = coverSize();
  CGRect frame = badge->frame();
  frame.origin = {cover.width - frame.size.width - 8, cover.height - frame.size.height - 8};
  badge->setFrame(frame);
}
