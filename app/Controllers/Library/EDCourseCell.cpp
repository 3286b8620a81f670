#include "Controllers/Library/EDCourseCell.h"

#include "Library/EDProgressTracker.h"

#include "Device/QVDevice.h"
#include "Text/QVLocalizedNumber.h"
#include "Views/QVGeometry.h"
#include "Views/UIImage+QVAdditions.h"

#include "Foundation/NSLog.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDCourseCell,
                 {"_badgeLabel", [](const EDCourseCell &o) { return const_cast<EDCourseCell &>(o).badgeLabel(); }},
                 {"_categoryLabel",
                  [](const EDCourseCell &o) { return const_cast<EDCourseCell &>(o).categoryLabel(); }},
                 {"isMultiSelected", [](const EDCourseCell &o) { return o.isMultiSelected(); }});

namespace {
const QString EDCourseCell_keyPathPrefix = QStringLiteral("subjects.course_");

UIColorPtr EDCourseCell_grey() { return UIColor::colorWithWhite(240 / 255.0, 1); }
} // namespace

EDCourseCell::EDCourseCell(UITableViewCellStyle, const QString &reuseIdentifier)
    : EDTableViewCell(UITableViewCellStyleSubtitle, reuseIdentifier) {}

EDCourseCell::~EDCourseCell() { stopObserving(); }

CGSize EDCourseCell::coverArtSize() { return QVDeviceIsPadIdiom() ? CGSizeMake(88, 88) : CGSizeMake(70, 70); }
CGFloat EDCourseCell::textFontSize() { return QVDeviceIsPadIdiom() ? 18 : 16; }
CGFloat EDCourseCell::detailTextFontSize() { return QVDeviceIsPadIdiom() ? 15 : 14; }
CGFloat EDCourseCell::badgeFontSize() { return QVDeviceIsPadIdiom() ? 18 : 17; }

void EDCourseCell::initCommon() {
  EDTableViewCell::initCommon();
  contentView()->setBackgroundColor(EDCourseCell_grey());
  setSelectedBackgroundView(nullptr);
  setSelectionStyle(UITableViewCellSelectionStyleNone);
  textLabel()->setFont(UIFont::boldSystemFontOfSize(textFontSize()));
  textLabel()->setTextColor(UIColor::blackColor());
  textLabel()->setNumberOfLines(2);
  detailTextLabel()->setFont(UIFont::systemFontOfSize(detailTextFontSize()));
  detailTextLabel()->setTextColor(UIColor::blackColor());
  imageView()->setContentMode(UIViewContentModeScaleAspectFill);
  m_loadActivityHostView = std::make_shared<UIView>(CGRectIntegral(CGRectMake(0, 0, 32, 32)));
  m_loadActivityHostView->layer()->setCornerRadius(8);
  m_loadActivityHostView->setBackgroundColor(UIColor::colorWithWhite(0, 0.8));
  m_loadActivityView = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
  const CGPoint centre = QVRectGetCeiledCenter(m_loadActivityHostView->bounds());
  const CGSize spinner = m_loadActivityView->frame().size;
  m_loadActivityView->setFrame(
      CGRectIntegral(CGRectMake(centre.x - spinner.width / 2, centre.y - spinner.height / 2, spinner.width, spinner.height)));
  m_loadActivityView->startAnimating();
  m_loadActivityHostView->addSubview(m_loadActivityView);
  m_loadActivityHostView->setAlpha(0.7);
}

UILabelPtr EDCourseCell::categoryLabel() {
  if (!m_categoryLabel) {
    m_categoryLabel = std::make_shared<UILabel>(CGRectZero);
    m_categoryLabel->setFont(UIFont::systemFontOfSize(15));
    m_categoryLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
    m_categoryLabel->setTextColor(UIColor::blackColor());
    m_categoryLabel->setBackgroundColor(EDCourseCell_grey());
    m_categoryLabel->setTextAlignment(NSTextAlignmentLeft);
    m_categoryLabel->setNumberOfLines(2);
    contentView()->addSubview(m_categoryLabel);
  }
  return m_categoryLabel;
}

UILabelPtr EDCourseCell::badgeLabel() {
  return NSOverlayDispatch<UILabelPtr()>(*this, NS_SELECTOR("badgeLabel"), [&]() -> UILabelPtr {
    if (!m_badgeLabel) {
      m_badgeLabel = std::make_shared<UILabel>(CGRectZero);
      m_badgeLabel->setFont(UIFont::systemFontOfSize(badgeFontSize()));
      m_badgeLabel->setTextColor(UIColor::colorWithWhite(127 / 255.0, 1));
      m_badgeLabel->setTextAlignment(NSTextAlignmentRight);
      contentView()->addSubview(m_badgeLabel);
    }
    return m_badgeLabel;
  });
}

void EDCourseCell::setData(const EDCourseCellDataPtr &data) {
  if (!data) return;
  const bool changed = !m_data || m_data->courseID() != data->courseID();
  if (changed) stopObserving();
  m_data = data;
  imageView()->setImage(data->coverArt() ? QV::imageWithSize(data->coverArt(), coverArtSize(), 2) : nullptr);
  textLabel()->setText(data->longName());
  detailTextLabel()->setText(data->institutionName());
  textLabel()->setBackgroundColor(EDCourseCell_grey());
  detailTextLabel()->setBackgroundColor(EDCourseCell_grey());
  const bool pad = QVDeviceIsPadIdiom();
  categoryLabel()->setHidden(!pad);
  if (pad) categoryLabel()->setText(data->category());
  // A reused cell keeps no other course's count, hidden or not (its label is read out).
  badgeLabel()->setHidden(!isBadgeDisplayable());
  badgeLabel()->setText(isBadgeDisplayable()
                            ? QVLocalizedStringFromNumber(QVariant::fromValue(data->unviewedPostsCount()))
                            : QString());
  if (changed) startObserving();
  setDimmed(data->pendingApproval() || data->courseBlocked());
  _updateLoadProgress();
}

void EDCourseCell::setDimmed(bool dimmed) {
  const CGFloat alpha = dimmed ? 0.5 : 1;
  imageView()->setAlpha(alpha);
  textLabel()->setAlpha(alpha);
  detailTextLabel()->setAlpha(alpha);
  categoryLabel()->setAlpha(alpha);
  badgeLabel()->setAlpha(alpha);
}

void EDCourseCell::setTeacherCourse(bool teacherCourse) {
  if (teacherCourse == m_teacherCourse) return;
  m_teacherCourse = teacherCourse;
  setNeedsLayout();
}

bool EDCourseCell::isBadgeDisplayable() const {
  if (m_teacherCourse || !m_data) return false;
  return m_data->subscribed() && m_data->unviewedPostsCount() > 0;
}

void EDCourseCell::setMultiSelected(bool selected) {
  if (selected == m_multiSelected) return;
  m_multiSelected = selected;
  if (m_multiSelectedStateView) m_multiSelectedStateView->setImage(multiSelectedStateImage());
  setNeedsLayout();
}

UIImagePtr EDCourseCell::multiSelectedStateImage() const {
  return UIImage::imageNamed(m_multiSelected ? QStringLiteral("glyph_editselect")
                                             : QStringLiteral("hollow_circle_icon.png"));
}

UIImageViewPtr EDCourseCell::multiSelectedStateView() {
  if (!m_multiSelectedStateView) {
    m_multiSelectedStateView = std::make_shared<UIImageView>(CGRectMake(0, 0, 29, 29));
    m_multiSelectedStateView->setImage(multiSelectedStateImage());
  }
  return m_multiSelectedStateView;
}

// Load progress.

void EDCourseCell::startObserving() {
  if (!m_data || m_data->courseID().isEmpty()) return;
  m_observedKeyPath = EDCourseCell_keyPathPrefix + m_data->courseID();
  const std::weak_ptr<EDCourseCell> weak = std::static_pointer_cast<EDCourseCell>(shared_from_this());
  m_observationToken = EDProgressTracker::defaultProgressTracker()->addObserverForKeyPath(
      m_observedKeyPath, [weak](const QString &keyPath) {
        if (const auto cell = weak.lock()) cell->observeValueForKeyPath(keyPath);
      });
}

void EDCourseCell::stopObserving() {
  if (!m_observationToken) return;
  EDProgressTracker::defaultProgressTracker()->removeObserver(m_observationToken);
  m_observationToken = 0;
  m_observedKeyPath.clear();
}

void EDCourseCell::observeValueForKeyPath(const QString &keyPath) {
  if (keyPath == m_observedKeyPath) {
    _updateLoadProgress();
  } else if (keyPath.startsWith(EDCourseCell_keyPathPrefix)) {
    NSLog("In %@ KVO: %@ CourseID: %@", QStringLiteral("EDCourseCell"), keyPath, courseID());
  }
}

void EDCourseCell::_updateLoadProgress() {
  const float progress =
      EDProgressTracker::defaultProgressTracker()->progressForDomain(QStringLiteral("course"), courseID());
  if (progress == 1.0f) {
    m_loadActivityView->stopAnimating();
    m_loadActivityHostView->setAlpha(0);
    m_loadActivityHostView->removeFromSuperview();
  } else {
    imageView()->addSubview(m_loadActivityHostView);
    m_loadActivityHostView->setAlpha(0.25);
    m_loadActivityView->startAnimating();
  }
  setNeedsLayout();
  m_loadActivityHostView->setNeedsDisplay();
}

// Editing.

void EDCourseCell::setEditingAnimated(bool editing, bool animated) {
  EDTableViewCell::setEditingAnimated(editing, animated);
  if (editing) {
    if (m_swipeToDelete) return;
    const auto mark = multiSelectedStateView();
    const CGFloat height = contentView()->bounds().size.height;
    CGRect frame = mark->frame();
    frame.origin = CGPointMake(15, height / 2 - frame.size.height / 2);
    mark->setFrame(frame);
    mark->setAlpha(0);
    contentView()->addSubview(mark);
    if (animated)
      UIView::animateWithDuration(0.3, [mark] { mark->setAlpha(1); });
    else
      mark->setAlpha(1);
  } else {
    setMultiSelected(false);
    setSwipeToDelete(false);
    if (m_multiSelectedStateView) m_multiSelectedStateView->removeFromSuperview();
  }
  setNeedsLayout();
}

void EDCourseCell::setHighlightedAnimated(bool highlighted, bool animated) {
  EDTableViewCell::setHighlightedAnimated(highlighted, animated);
  setMultiSelected(highlighted);
}

void EDCourseCell::willTransitionToState(UITableViewCellStateMask state) {
  EDTableViewCell::willTransitionToState(state);
  if (isEditingSwiped())
    setSelected(true);
  else if (EDTableViewCell::state() == UITableViewCellStateDefaultMask)
    setSelected(false);
  setNeedsLayout();
}

void EDCourseCell::prepareForReuse() {
  EDTableViewCell::prepareForReuse();
  stopObserving();
  m_data = nullptr;
}

void EDCourseCell::layoutSubviews() {
  EDTableViewCell::layoutSubviews();
  const CGRect C = contentView()->bounds();
  const CGSize S = coverArtSize();
  const bool pad = QVDeviceIsPadIdiom();
  const CGFloat x = 15 + (isEditingNotSwiped() ? 40 : 0);
  imageView()->setFrame(CGRectMake(x, std::floor((C.size.height - S.height) / 2), S.width, S.height));

  const auto badge = badgeLabel();
  badge->setHidden(reorderControl() != nullptr || !isBadgeDisplayable());
  if (!badge->isHidden()) {
    const CGSize fitted = badge->sizeThatFits(CGSizeMake(CGFLOAT_MAX, CGFLOAT_MAX));
    const CGFloat width = pad ? 44 : fitted.width;
    badge->setFrame(CGRectMake(C.size.width - 15 - width, std::round((C.size.height - fitted.height) / 2), width,
                               fitted.height));
  }

  const auto category = categoryLabel();
  category->setHidden(m_hideCategory);
  if (!m_hideCategory) {
    const CGFloat column = std::floor(C.size.width * 0.2490234375);
    CGRect frame = category->frame();
    frame.origin.x = C.size.width - 15 - 44 - 15 - column;
    frame.size.width = column;
    category->setFrame(frame);
    const CGSize fitted = category->sizeThatFits(CGSizeMake(column, CGFLOAT_MAX));
    frame.size = CGSizeMake(std::min(fitted.width, column), fitted.height);
    frame.origin.y = std::floor((C.size.height - frame.size.height) / 2);
    category->setFrame(frame);
  }

  const auto title = textLabel(), subtitle = detailTextLabel();
  const CGFloat gap = pad ? 15 : 10;
  const CGFloat left = CGRectGetMaxX(imageView()->frame()) + 8;
  CGFloat width;
  if (m_hideCategory)
    width = (badge->isHidden() ? C.size.width : CGRectGetMinX(badge->frame())) - gap - left;
  else
    width = CGRectGetMinX(category->frame()) - gap - left;
  width = std::max<CGFloat>(0, width);
  const CGSize titleSize = title->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX));
  const CGSize subtitleSize = subtitle->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX));
  const CGFloat height = std::ceil(titleSize.height) + std::ceil(subtitleSize.height);
  const CGFloat top = std::floor((C.size.height - height) / 2);
  title->setFrame(CGRectMake(left, top, std::min(width, std::ceil(titleSize.width)), std::ceil(titleSize.height)));
  subtitle->setFrame(CGRectMake(left, CGRectGetMaxY(title->frame()), width, std::ceil(subtitleSize.height)));

  const CGPoint centre = QVRectGetCeiledCenter(imageView()->bounds());
  const CGSize host = m_loadActivityHostView->frame().size;
  m_loadActivityHostView->setFrame(
      CGRectIntegral(CGRectMake(centre.x - host.width / 2, centre.y - host.height / 2, host.width, host.height)));
}
