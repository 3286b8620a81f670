#include "Controllers/Discussions/EDDiscussionCell.h"

#include "Model/EDDiscussion.h"
#include "Shell/Categories/NSDate+EDAdditions.h"
#include "Shell/Categories/UIView+EDAdditions.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/NSStringDrawing.h"

#include <cmath>
#include <limits>

namespace {

constexpr CGFloat kUnbounded = std::numeric_limits<CGFloat>::max();

UILabelPtr EDDiscussionCell_label() {
  auto label = std::make_shared<UILabel>();
  label->setBackgroundColor(UIColor::clearColor());
  return label;
}

void EDDiscussionCell_setText(const UILabelPtr &label, const NSAttributedStringPtr &text) {
  label->setAttributedText(text);
}

} // namespace

EDDiscussionCell::EDDiscussionCell(UITableViewCellStyle style, const QString &reuseIdentifier)
    : EDTableViewCell(style, reuseIdentifier) {}

CGFloat EDDiscussionCell::leftColumnWidth() { return QVDeviceIsPadIdiom() ? 70 : 45; }

const QVariantMap &EDDiscussionCell::titleAttributesForHeightCalculation() {
  static const QVariantMap pad = ED::discussionTextAttributes(UIFont::boldSystemFontOfSize(17), 23,
                                                              NSLineBreakByWordWrapping, UIColor::blackColor());
  static const QVariantMap phone = ED::discussionTextAttributes(UIFont::boldSystemFontOfSize(17), 20,
                                                                NSLineBreakByWordWrapping, UIColor::blackColor());
  return QVDeviceIsPadIdiom() ? pad : phone;
}

const QVariantMap &EDDiscussionCell::titleAttributesForRender() {
  static const QVariantMap pad = ED::discussionTextAttributes(UIFont::boldSystemFontOfSize(17), 23,
                                                              NSLineBreakByTruncatingTail, UIColor::blackColor());
  static const QVariantMap phone = ED::discussionTextAttributes(UIFont::boldSystemFontOfSize(17), 20,
                                                                NSLineBreakByTruncatingTail, UIColor::blackColor());
  return QVDeviceIsPadIdiom() ? pad : phone;
}

const QVariantMap &EDDiscussionCell::metadataAttributes() { return ED::discussionMetadataAttributes(); }

void EDDiscussionCell::initCommon() {
  EDTableViewCell::initCommon();
  const bool pad = QVDeviceIsPadIdiom();
  m_avatarContainer = std::make_shared<UIView>();
  m_textBlockContainer = std::make_shared<UIView>();
  m_spinnerView = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  m_spinnerView->setHidden(true);
  for (const UIViewPtr &view : {m_avatarContainer, m_textBlockContainer, UIViewPtr(m_spinnerView)})
    contentView()->addSubview(view);

  m_blueDotImageView = ED::makeDiscussionDotView();
  m_authorImageView = ED::makeDiscussionAvatarView();
  m_avatarContainer->addSubview(m_blueDotImageView);
  m_avatarContainer->addSubview(m_authorImageView);

  m_authorLabel = EDDiscussionCell_label();
  m_titleLabel = EDDiscussionCell_label();
  m_titleLabel->setNumberOfLines(pad ? 1 : 2);
  m_navigationContextLabel = EDDiscussionCell_label();
  m_timeLabel = EDDiscussionCell_label();
  m_repliesCountLabel = EDDiscussionCell_label();
  m_discussionRemovedLabel = EDDiscussionCell_label();
  m_discussionRemovedLabel->setNumberOfLines(2);
  m_discussionRemovedLabel->setFont(UIFont::italicSystemFontOfSize(pad ? 16 : 14));
  m_discussionRemovedLabel->setTextColor(UIColor::colorWithWhite(0.6, 1));
  m_discussionRemovedLabel->setText(NSLocalizedString(QStringLiteral("Discussion topic removed")));
  m_discussionRemovedLabel->setHidden(true);
  for (const UILabelPtr &label : {m_authorLabel, m_titleLabel, m_navigationContextLabel, m_timeLabel,
                                  m_repliesCountLabel, m_discussionRemovedLabel})
    m_textBlockContainer->addSubview(label);

  setCustomSeparatorLeftMargin(leftColumnWidth());
  updateNavigationContextText();
  updateLook();
}

const UIImageViewPtr &EDDiscussionCell::blueDotImageView() {
  views();
  return m_blueDotImageView;
}
const UIImageViewPtr &EDDiscussionCell::authorImageView() {
  views();
  return m_authorImageView;
}
const UILabelPtr &EDDiscussionCell::authorLabel() {
  views();
  return m_authorLabel;
}
const UILabelPtr &EDDiscussionCell::discussionRemovedLabel() {
  views();
  return m_discussionRemovedLabel;
}
const UILabelPtr &EDDiscussionCell::titleLabel() {
  views();
  return m_titleLabel;
}
const UILabelPtr &EDDiscussionCell::navigationContextLabel() {
  views();
  return m_navigationContextLabel;
}
const UILabelPtr &EDDiscussionCell::timeLabel() {
  views();
  return m_timeLabel;
}
const UILabelPtr &EDDiscussionCell::repliesCountLabel() {
  views();
  return m_repliesCountLabel;
}
const UIViewPtr &EDDiscussionCell::textBlockContainer() {
  views();
  return m_textBlockContainer;
}
const UIViewPtr &EDDiscussionCell::avatarContainer() {
  views();
  return m_avatarContainer;
}
const std::shared_ptr<UIActivityIndicatorView> &EDDiscussionCell::spinnerView() {
  views();
  return m_spinnerView;
}

void EDDiscussionCell::setAuthorIsInstructor(bool instructor) {
  if (instructor == m_authorIsInstructor) return;
  m_authorIsInstructor = instructor;
  updateAuthorLabelText();
}

void EDDiscussionCell::setPostLevel(bool postLevel) {
  if (postLevel == m_postLevel) return;
  m_postLevel = postLevel;
  updateNavigationContextText();
}

void EDDiscussionCell::setViewed(bool viewed) {
  if (viewed == m_viewed) return;
  m_viewed = viewed;
  updateLook();
}

void EDDiscussionCell::setAuthorImage(const UIImagePtr &image) {
  if (image == m_authorImage) return;
  m_authorImage = image;
  authorImageView()->setImage(image);
  setNeedsLayout();
}

void EDDiscussionCell::setAuthorName(const QString &name) {
  if (name == m_authorName) return;
  m_authorName = name;
  updateAuthorLabelText();
}

void EDDiscussionCell::setTime(const std::optional<NSDate> &time) {
  if (time == m_time) return;
  m_time = time;
  EDDiscussionCell_setText(
      timeLabel(),
      time ? std::make_shared<NSAttributedString>(ED::discussionTimeString(*time), metadataAttributes()) : nullptr);
  setNeedsLayout();
}

void EDDiscussionCell::setPostTitle(const QString &title) {
  if (title == m_postTitle) return;
  m_postTitle = title;
  updateNavigationContextText();
}

void EDDiscussionCell::setTitle(const QString &title) {
  if (title == m_title) return;
  m_title = title;
  EDDiscussionCell_setText(titleLabel(), title.isEmpty()
                                             ? nullptr
                                             : std::make_shared<NSAttributedString>(title, titleAttributesForRender()));
  setNeedsLayout();
}

void EDDiscussionCell::setTopicName(const QString &name) {
  if (name == m_topicName) return;
  m_topicName = name;
  updateNavigationContextText();
}

void EDDiscussionCell::setTotalRepliesCount(quint32 count) {
  if (count == m_totalRepliesCount) return;
  m_totalRepliesCount = count;
  updateRepliesCountLabel();
}

void EDDiscussionCell::setUnreadRepliesCount(quint32 count) {
  if (count == m_unreadRepliesCount) return;
  m_unreadRepliesCount = count;
  updateRepliesCountLabel();
}

void EDDiscussionCell::setViewMode(qint32 mode) {
  if (mode == m_viewMode) return;
  m_viewMode = mode;
  updateLook();
}

void EDDiscussionCell::setShowSpinner(bool show) {
  m_showSpinner = show;
  spinnerView()->setHidden(!show);
  if (show)
    m_spinnerView->startAnimating();
  else
    m_spinnerView->stopAnimating();
  setNeedsLayout();
}

void EDDiscussionCell::updateAuthorLabelText() {
  EDDiscussionCell_setText(authorLabel(),
                           ED::discussionAuthorLine(m_authorName, m_authorIsInstructor, metadataAttributes()));
  setNeedsLayout();
}

void EDDiscussionCell::updateNavigationContextText() {
  QString text;
  if (!m_postLevel)
    text = NSLocalizedString(QStringLiteral("General discussion"));
  else if (!m_postTitle.isEmpty())
    text = NSStringWithFormat(NSLocalizedString(QStringLiteral("%@ > %@")), m_topicName, m_postTitle);
  else
    text = m_topicName;
  // No text clears the line, so a reused row shows nothing of its last discussion.
  EDDiscussionCell_setText(navigationContextLabel(),
                           text.isEmpty() ? nullptr : std::make_shared<NSAttributedString>(text, metadataAttributes()));
  setNeedsLayout();
}

void EDDiscussionCell::updateRepliesCountLabel() {
  const QString total = ED::discussionCountText(m_totalRepliesCount);
  const QString fresh = ED::discussionCountText(m_unreadRepliesCount, true);
  NSMutableAttributedStringPtr text;
  if (!total.isEmpty() || !fresh.isEmpty()) {
    const QString separator = total.isEmpty() || fresh.isEmpty() ? QString() : QStringLiteral(" - ");
    text = std::make_shared<NSMutableAttributedString>(total + separator + fresh, metadataAttributes());
    if (!fresh.isEmpty())
      text->addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(tintColor()),
                         NSMakeRange(NSUInteger(total.size() + separator.size()), NSUInteger(fresh.size())));
  }
  EDDiscussionCell_setText(repliesCountLabel(), text);
  setNeedsLayout();
}

void EDDiscussionCell::updateLook() {
  views();
  const bool removed = m_viewMode == EDDiscussionViewModeRemoved;
  m_blueDotImageView->setHidden(removed || m_viewed);
  for (const UIViewPtr &view : {UIViewPtr(m_authorImageView), UIViewPtr(m_authorLabel), UIViewPtr(m_titleLabel)})
    view->setHidden(removed);
  m_discussionRemovedLabel->setHidden(!removed);
  ED::applyDiscussionViewModeAlpha(contentView(), m_viewMode);
  setNeedsLayout();
}

void EDDiscussionCell::layoutSubviews() {
  EDTableViewCell::layoutSubviews();
  const bool pad = QVDeviceIsPadIdiom();
  const CGSize content = contentView()->bounds().size;
  const CGFloat L = leftColumnWidth(), T = content.width - L;

  const CGSize block = ED::layoutDiscussionAvatarBlock(m_blueDotImageView, m_authorImageView);
  m_avatarContainer->setFrame(CGRectMake(std::floor((L - block.width) / 2),
                                         std::floor((content.height - block.height) / 2), block.width, block.height));

  // The text block, in its own coordinates.
  m_timeLabel->sizeToFit();
  const CGSize time = m_timeLabel->bounds().size;
  CGFloat top = 0, below = 0;
  if (m_viewMode == EDDiscussionViewModeRemoved) {
    m_timeLabel->setFrame(CGRectMake(T - time.width, -3, time.width, time.height));
    const CGFloat removedTop = pad ? 4 : 0;
    const CGFloat height = m_discussionRemovedLabel->sizeThatFits({T, kUnbounded}).height;
    m_discussionRemovedLabel->setFrame(CGRectMake(0, removedTop, T, height));
    top = removedTop;
    below = removedTop + height;
  } else {
    m_timeLabel->setFrame(CGRectMake(T - time.width, 0, time.width, time.height));
    m_authorLabel->sizeToFit();
    m_authorLabel->setFrame(
        CGRectMake(0, 0, std::max<CGFloat>(0, T - time.width - 6), m_authorLabel->bounds().size.height));
    const CGFloat titleTop = CGRectGetMaxY(m_authorLabel->frame()) + (pad ? 0 : 3);
    const CGFloat titleHeight = m_titleLabel->sizeThatFits({T, kUnbounded}).height;
    m_titleLabel->setFrame(CGRectMake(0, titleTop, T, titleHeight));
    below = titleTop + titleHeight;
  }
  const CGFloat countsTop = below - (pad ? 0 : 1);
  m_repliesCountLabel->sizeToFit();
  const CGSize counts = m_repliesCountLabel->bounds().size;
  m_repliesCountLabel->setFrame(CGRectMake(T - counts.width, countsTop, counts.width, counts.height));
  m_navigationContextLabel->sizeToFit();
  m_navigationContextLabel->setFrame(CGRectMake(0, countsTop, std::max<CGFloat>(0, T - counts.width - 6),
                                                m_navigationContextLabel->bounds().size.height));
  const CGFloat blockHeight = std::ceil(CGRectGetMaxY(m_navigationContextLabel->frame()) - top);
  m_textBlockContainer->setFrame(
      CGRectMake(L, std::floor((content.height - blockHeight) / 2) - 3, content.width - L, blockHeight));

  if (!m_spinnerView->isHidden()) {
    const CGSize spinner = m_spinnerView->bounds().size;
    m_spinnerView->setFrame(CGRectMake(content.width - 6 - spinner.width,
                                       std::floor((content.height - spinner.height) / 2), spinner.width,
                                       spinner.height));
  }
}

CGFloat EDDiscussionCell::heightWithWidth(CGFloat width, const std::shared_ptr<EDDiscussion> &discussion,
                                          qint32 viewMode) {
  return heightWithWidth(width, discussion ? discussion->title() : QString(), viewMode);
}

CGFloat EDDiscussionCell::heightWithWidth(CGFloat width, const QString &title, qint32 viewMode) {
  if (viewMode == EDDiscussionViewModeRemoved) return 66;
  if (QVDeviceIsPadIdiom()) return 84;
  if (title.isEmpty()) return 76;
  // Only whether the title takes a second line matters: measured on one line it is shaped once,
  // where wrapping it would shape each of its lines again (a list measures every row).
  const CGRect oneLine = boundingRectWithSize(title, {kUnbounded, kUnbounded}, NSStringDrawingUsesLineFragmentOrigin,
                                              titleAttributesForHeightCalculation());
  return oneLine.size.height > 22 || oneLine.size.width > width - 45 - 30 ? 96 : 76;
}
