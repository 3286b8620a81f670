#include "Controllers/Discussions/EDDiscussionDetailedView.h"

#include "Library/EDUtil.h"
#include "Shell/Categories/NSDate+EDAdditions.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "QuartzCore/CAGradientLayer.h"

#include <cmath>
#include <limits>

namespace {
constexpr CGFloat kHeaderUnbounded = std::numeric_limits<CGFloat>::max();
}

EDDiscussionDetailedView::EDDiscussionDetailedView(const CGRect &frame) : UIView(frame) {}

std::shared_ptr<EDDiscussionDetailedView> EDDiscussionDetailedView::make(const CGRect &frame) {
  auto view = std::make_shared<EDDiscussionDetailedView>(frame);
  view->build();
  return view;
}

void EDDiscussionDetailedView::build() {
  const bool pad = QVDeviceIsPadIdiom();
  setBackgroundColor(UIColor::whiteColor());
  m_scrollView = std::make_shared<UIScrollView>(bounds());
  addSubview(m_scrollView);
  m_authorImageView = ED::makeDiscussionAvatarView();
  m_authorLabel = std::make_shared<UILabel>();
  m_createTimeLabel = std::make_shared<UILabel>();
  m_titleLabel = std::make_shared<UILabel>();
  m_titleLabel->setNumberOfLines(0);
  m_bodyLabel = std::make_shared<UILabel>();
  m_bodyLabel->setNumberOfLines(0);
  m_breadcrumbLabel = std::make_shared<UILabel>();
  m_discussionRemovedLabel = std::make_shared<UILabel>();
  m_discussionRemovedLabel->setFont(UIFont::italicSystemFontOfSize(pad ? 21 : 14));
  m_discussionRemovedLabel->setTextColor(UIColor::colorWithWhite(0.6, 1));
  m_discussionRemovedLabel->setText(NSLocalizedString(QStringLiteral("Discussion topic removed")));
  m_discussionRemovedLabel->setHidden(true);
  for (const UIViewPtr &view :
       {UIViewPtr(m_authorImageView), UIViewPtr(m_authorLabel), UIViewPtr(m_createTimeLabel), UIViewPtr(m_titleLabel),
        UIViewPtr(m_bodyLabel), UIViewPtr(m_breadcrumbLabel), UIViewPtr(m_discussionRemovedLabel)})
    m_scrollView->addSubview(view);
  m_bottomSeparator = std::make_shared<UIView>();
  m_bottomSeparator->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
  addSubview(m_bottomSeparator);
  m_chevronImageView = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("glyph_chevron-drill")));
  m_chevronImageView->setHidden(true);
  addSubview(m_chevronImageView);
  // Laid out at the first layout pass, whatever its frame.
  setNeedsLayout();
}

CGFloat EDDiscussionDetailedView::defaultMaxHeightForDevice() {
  if (QVDeviceIsPadIdiom()) return 264;
  return QVStatusBarIsPortrait() ? 200 : 80;
}

const QVariantMap &EDDiscussionDetailedView::titleAttributes() {
  static const QVariantMap attributes = ED::discussionTextAttributes(
      UIFont::boldSystemFontOfSize(21), 26, NSLineBreakByTruncatingTail, UIColor::blackColor());
  return attributes;
}

const QVariantMap &EDDiscussionDetailedView::bodyAttributes() {
  static const QVariantMap attributes = ED::discussionTextAttributes(
      UIFont::systemFontOfSize(16), 22, NSLineBreakByTruncatingTail, UIColor::blackColor());
  return attributes;
}

const QVariantMap &EDDiscussionDetailedView::metadataAttributes() { return ED::discussionMetadataAttributes(); }

void EDDiscussionDetailedView::setLabelText(const UILabelPtr &label, const QString &text,
                                            const QVariantMap &attributes) {
  label->setAttributedText(text.isEmpty() ? nullptr : std::make_shared<NSAttributedString>(text, attributes));
  setNeedsLayout();
}

void EDDiscussionDetailedView::setCondensed(bool condensed) {
  m_condensed = condensed;
  m_titleLabel->setNumberOfLines(condensed ? 4 : 0);
  updateChevron();
  setNeedsLayout();
}

void EDDiscussionDetailedView::setAuthorName(const QString &name) {
  if (name == m_authorName) return;
  m_authorName = name;
  updateAuthorLabel();
}

void EDDiscussionDetailedView::setAuthorImage(const UIImagePtr &image) {
  if (image == m_authorImage) return;
  m_authorImage = image;
  m_authorImageView->setImage(image);
}

void EDDiscussionDetailedView::setRepliesCount(quint32 count) {
  if (count == m_repliesCount) return;
  m_repliesCount = count;
  updateAuthorLabel();
}

void EDDiscussionDetailedView::setCreateTime(const std::optional<NSDate> &time) {
  if (time == m_createTime) return;
  m_createTime = time;
  setLabelText(m_createTimeLabel, time ? ED::discussionTimeString(*time) : QString(), metadataAttributes());
}

void EDDiscussionDetailedView::setTitle(const QString &title) {
  if (title == m_title) return;
  m_title = title;
  setLabelText(m_titleLabel, title, titleAttributes());
}

void EDDiscussionDetailedView::setBody(const QString &body) {
  if (body == m_body) return;
  m_body = body;
  setLabelText(m_bodyLabel, body, bodyAttributes());
}

void EDDiscussionDetailedView::setTopicName(const QString &name) {
  if (name == m_topicName) return;
  m_topicName = name;
  updateBreadcrumbLabel();
}

void EDDiscussionDetailedView::setPostName(const QString &name) {
  if (name == m_postName) return;
  m_postName = name;
  updateBreadcrumbLabel();
}

void EDDiscussionDetailedView::setViewMode(qint32 mode) {
  if (mode == m_viewMode) return;
  m_viewMode = mode;
  updateLook();
}

void EDDiscussionDetailedView::updateAuthorLabel() {
  QString line = m_authorName;
  if (!line.isEmpty() && m_repliesCount > 0)
    line = NSStringWithFormat(NSLocalizedString(QStringLiteral("AuthorDashReplyCount")), m_authorName,
                              ED::discussionCountText(m_repliesCount));
  // An empty name clears the line, so a reused header shows no stale author.
  setLabelText(m_authorLabel, line, metadataAttributes());
}

void EDDiscussionDetailedView::updateBreadcrumbLabel() {
  QString line;
  if (!m_topicName.isEmpty())
    line = m_postName.isEmpty()
               ? m_topicName
               : NSStringWithFormat(NSLocalizedString(QStringLiteral("%@ > %@")), m_topicName, m_postName);
  setLabelText(m_breadcrumbLabel, line, metadataAttributes());
}

void EDDiscussionDetailedView::updateChevron() {
  m_chevronImageView->setHidden(!m_condensed || m_viewMode == EDDiscussionViewModeRemoved);
  setNeedsLayout();
}

void EDDiscussionDetailedView::updateLook() {
  const bool removed = m_viewMode == EDDiscussionViewModeRemoved;
  for (const UIViewPtr &view :
       {UIViewPtr(m_authorLabel), UIViewPtr(m_authorImageView), UIViewPtr(m_titleLabel), UIViewPtr(m_bodyLabel)})
    view->setHidden(removed);
  m_discussionRemovedLabel->setHidden(!removed);
  ED::applyDiscussionViewModeAlpha(std::static_pointer_cast<UIView>(shared_from_this()), m_viewMode);
  updateChevron();
}

void EDDiscussionDetailedView::layoutSubviews() {
  UIView::layoutSubviews();
  const bool pad = QVDeviceIsPadIdiom();
  const CGFloat W = bounds().size.width;
  const CGFloat L = pad ? 70 : 45, R = pad ? 39 : 28, T = std::max<CGFloat>(0, W - L - R);
  CGFloat B = 0;
  m_createTimeLabel->sizeToFit();
  const CGSize time = m_createTimeLabel->bounds().size;
  if (m_viewMode == EDDiscussionViewModeRemoved) {
    m_createTimeLabel->setFrame(CGRectMake(W - R - time.width, 13, time.width, time.height));
    m_discussionRemovedLabel->sizeToFit();
    const CGSize removed = m_discussionRemovedLabel->bounds().size;
    m_discussionRemovedLabel->setFrame(CGRectMake(L, 16, removed.width, removed.height));
    B = CGRectGetMaxY(m_discussionRemovedLabel->frame()) + 6;
  } else {
    const CGSize avatar = EDDiscussionAvatarSize;
    m_authorImageView->setFrame(CGRectMake(pad ? 28 : 6, 8, avatar.width, avatar.height));
    const CGFloat avatarBottom = CGRectGetMaxY(m_authorImageView->frame());
    m_createTimeLabel->setFrame(
        CGRectMake(W - R - time.width, avatarBottom - 7 - time.height, time.width, time.height));
    m_authorLabel->sizeToFit();
    const CGFloat authorHeight = m_authorLabel->bounds().size.height;
    m_authorLabel->setFrame(CGRectMake(L, avatarBottom - 7 - authorHeight,
                                       std::max<CGFloat>(0, m_createTimeLabel->frame().origin.x - 8 - L),
                                       authorHeight));
    const CGFloat titleHeight = m_titleLabel->sizeThatFits({T, kHeaderUnbounded}).height;
    m_titleLabel->setFrame(CGRectMake(L, avatarBottom, T, titleHeight));
    B = CGRectGetMaxY(m_titleLabel->frame());
    // A condensed header shows neither body nor breadcrumb, whatever it showed before.
    m_bodyLabel->setHidden(m_condensed || m_body.isEmpty());
    if (!m_condensed && !m_body.isEmpty()) {
      const CGFloat bodyHeight = m_bodyLabel->sizeThatFits({T, kHeaderUnbounded}).height;
      m_bodyLabel->setFrame(CGRectMake(L, B, T, bodyHeight));
      B = CGRectGetMaxY(m_bodyLabel->frame());
    }
  }
  m_breadcrumbLabel->setHidden(m_condensed || m_breadcrumbLabel->text().isEmpty());
  if (!m_condensed && !m_breadcrumbLabel->text().isEmpty()) {
    m_breadcrumbLabel->sizeToFit();
    m_breadcrumbLabel->setFrame(CGRectMake(L, B + 12, T, m_breadcrumbLabel->bounds().size.height));
    B = CGRectGetMaxY(m_breadcrumbLabel->frame());
  }
  if (!m_chevronImageView->isHidden()) {
    const CGSize chevron = m_chevronImageView->bounds().size;
    m_chevronImageView->setFrame(CGRectMake(W - 10 - chevron.width,
                                            std::floor((bounds().size.height - chevron.height) / 2), chevron.width,
                                            chevron.height));
  }
  const CGFloat pixel = EDUtil::onePixel();
  m_bottomSeparator->setFrame(CGRectMake(0, bounds().size.height - pixel, W, pixel));

  CGFloat limit = defaultMaxHeightForDevice();
  if (m_noMaxHeight)
    limit = bounds().size.height;
  else if (m_maxHeight != 0)
    limit = m_maxHeight;
  const CGRect scroll = m_scrollView->UIView::frame();
  m_scrollView->setFrame(CGRectMake(scroll.origin.x, scroll.origin.y, W, std::min(B + 20, limit)));
  m_scrollView->setContentSize(CGSizeMake(W, B + 20));
}

EDDiscussionShadowView::EDDiscussionShadowView(const CGRect &frame) : UIView(frame) {}

std::shared_ptr<EDDiscussionShadowView> EDDiscussionShadowView::make(const CGRect &frame) {
  auto view = std::make_shared<EDDiscussionShadowView>(frame);
  view->setBackgroundColor(UIColor::clearColor());
  if (const auto gradient = std::dynamic_pointer_cast<CAGradientLayer>(view->layer()))
    gradient->setColors({UIColor::colorWithWhite(0, 0.04)->CGColor(), UIColor::clearColor()->CGColor()});
  return view;
}

CALayerPtr EDDiscussionShadowView::makeLayer() const { return std::make_shared<CAGradientLayer>(); }
