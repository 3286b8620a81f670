#include "EDPostFullView.h"

#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"
#include "Controllers/Posts/EDAttributedPostMessageCache.h"
#include "Controllers/Posts/EDPostView.h"

#include "Library/EDUtil.h"
#include "Model/EDCourseDataSource.h"
#include "Shell/Categories/NSDate+EDAdditions.h"
#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"

#include "Device/QVDevice.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDataDetectors.h"
#include "UIKit/UIFont.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool EDPostFullView_pad() { return QVDeviceIsPadIdiom(); }

CGFloat EDPostFullView_defaultLeftMargin() { return EDPostFullView_pad() ? 35 : 15; }
CGFloat EDPostFullView_defaultRightMargin() { return EDPostFullView_pad() ? 30 : 15; }

QVariantMap EDPostFullView_attributes(const UIFontPtr &font, const UIColorPtr &colour, std::optional<CGFloat> exactLineHeight = {},
                       bool truncateTail = false) {
  return EDPostView::textAttributes(font, colour, exactLineHeight, truncateTail);
}

bool EDPostFullView_isInSession(const EDPostDataSourcePtr &post) {
  const auto course = post ? post->courseDataSource() : nullptr;
  return course && course->isInSession();
}

CGFloat EDPostFullView_measure(const NSAttributedStringPtr &text, CGFloat width) {
  if (!text || text->length() == 0) return 0;
  return boundingRectWithSize(*text, CGSizeMake(std::max<CGFloat>(width, 1), std::numeric_limits<CGFloat>::max()),
                              NSStringDrawingUsesLineFragmentOrigin)
      .size.height;
}

// Sized for the width, placed at the point with that width.
void EDPostFullView_fitAt(const UIViewPtr &view, CGFloat x, CGFloat y, CGFloat width) {
  const CGSize fitted = view->sizeThatFits(CGSizeMake(width, std::numeric_limits<CGFloat>::max()));
  view->setFrame(CGRectMake(x, y, width, fitted.height));
}

} // namespace

EDPostFullViewPtr EDPostFullView::viewWithFrame(const CGRect &frame, bool teacherMode) {
  auto view = std::make_shared<EDPostFullView>(frame, teacherMode);
  view->setBackgroundColor(UIColor::whiteColor());
  return view;
}

EDPostFullView::EDPostFullView(const CGRect &frame, bool teacherMode)
    : UIView(frame), m_teacherMode(teacherMode), m_leftMargin(EDPostFullView_defaultLeftMargin()),
      m_rightMargin(EDPostFullView_defaultRightMargin()) {}

// Attributes: one set per idiom, as a device never changes its idiom.

const QVariantMap &EDPostFullView::dateStringAttributes() {
  static const QVariantMap map = EDPostFullView_attributes(UIFont::systemFontOfSize(14), UIColor::colorWithWhite(0.4, 1));
  return map;
}

const QVariantMap &EDPostFullView::titleStringAttributes() {
  static const QVariantMap tablet =
      EDPostFullView_attributes(UIFont::fontWithName(QStringLiteral("HelveticaNeue-Medium"), 21), UIColor::blackColor(), 28);
  static const QVariantMap phone =
      EDPostFullView_attributes(UIFont::fontWithName(QStringLiteral("HelveticaNeue-Medium"), 18), UIColor::blackColor(), 23);
  return EDPostFullView_pad() ? tablet : phone;
}

const QVariantMap &EDPostFullView::metadataStringAttributes() {
  static const QVariantMap tablet =
      EDPostFullView_attributes(UIFont::systemFontOfSize(14), UIColor::colorWithWhite(0.4, 1), 19, true);
  static const QVariantMap phone = EDPostFullView_attributes(UIFont::systemFontOfSize(12), UIColor::colorWithWhite(0.4, 1), 19, true);
  return EDPostFullView_pad() ? tablet : phone;
}

const QVariantMap &EDPostFullView::defaultPostRichMessageAttributes() {
  static const QVariantMap map{
      {NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(16))},
      {NSForegroundColorAttributeName, QVariant::fromValue(UIColor::blackColor())},
      {NSBackgroundColorAttributeName, QVariant::fromValue(UIColor::yellowColor())},
      {NSStrikethroughStyleAttributeName, NSInteger(NSUnderlineStyleSingle)},
      {NSUnderlineStyleAttributeName, NSInteger(NSUnderlineStyleSingle)},
      {NSObliquenessAttributeName, 0.25},
      {LMR::kEDBoldStyle, 16.0},
  };
  return map;
}

// Texts.

NSAttributedStringPtr EDPostFullView::attributedTopicWithPost(const EDPostDataSourcePtr &post) {
  const QString name = post ? EDUtil::localizedRootTopicNameWithPostDataSource(post) : QString();
  if (name.isEmpty()) return nullptr;
  return std::make_shared<NSAttributedString>(name, metadataStringAttributes());
}

NSAttributedStringPtr EDPostFullView::attributedTitleWithPost(const EDPostDataSourcePtr &post) {
  const QString title = post ? post->title() : QString();
  if (title.isEmpty()) return nullptr;
  return std::make_shared<NSAttributedString>(title, titleStringAttributes());
}

NSAttributedStringPtr EDPostFullView::attributedDateWithPost(const EDPostDataSourcePtr &post) {
  const auto time = post ? post->publishTime() : std::nullopt;
  if (!time) return std::make_shared<NSAttributedString>(QString(), dateStringAttributes());
  QString date = ED::keptDateStringFromDate(*time, NSDateFormatterMediumStyle, NSDateFormatterShortStyle, true);
  if (post->isAnnouncement())
    date = NSStringWithFormat(NSLocalizedString(QStringLiteral("Announcement - %@")), date);
  return std::make_shared<NSAttributedString>(date, dateStringAttributes());
}

NSAttributedStringPtr EDPostFullView::attributedMessageWithPost(const EDPostDataSourcePtr &post) {
  const QString message = post ? post->message() : QString();
  if (message.isEmpty()) return std::make_shared<NSAttributedString>(QString());
  const auto &cache = EDAttributedPostMessageCache::sharedInstance();
  if (auto cached = cache->attributedStringForKey(message)) return cached;
  const auto converted = LMR::attributedStringByConvertingHTML(message, defaultPostRichMessageAttributes());
  converted->addAttribute(NSParagraphStyleAttributeName,
                          QVariant::fromValue(NSParagraphStylePtr(ED::mutableParagraphStyleWithExactLineHeight(23))),
                          NSMakeRange(0, converted->length()));
  const NSAttributedStringPtr result = converted;
  cache->setAttributedStringForKey(result, message);
  return result;
}

CGFloat EDPostFullView::heightForPost(const EDPostDataSourcePtr &post, CGFloat width, bool teacherMode) {
  const bool isPad = EDPostFullView_pad();
  const CGFloat c = width - (isPad ? 35 : 15) - (isPad ? 30 : 15);
  CGFloat h = 16;
  if (const auto topic = attributedTopicWithPost(post)) h = std::ceil(EDPostFullView_measure(topic, c)) + 10 + 16;
  if (const auto title = attributedTitleWithPost(post)) h += std::ceil(EDPostFullView_measure(title, c)) + 16;
  if (EDPostFullView_isInSession(post)) {
    const auto date = attributedDateWithPost(post);
    if (date->length() > 0) h += std::ceil(EDPostFullView_measure(date, c)) + 16;
  }
  if (!isPad && !teacherMode) h += 28;
  if (post && !post->message().isEmpty()) h += std::ceil(EDPostFullView_measure(attributedMessageWithPost(post), c));
  return std::ceil(h + 30);
}

// Subviews.

const UILabelPtr &EDPostFullView::topicLabel() {
  if (!m_topicLabel) {
    m_topicLabel = std::make_shared<UILabel>();
    m_topicLabel->setBackgroundColor(backgroundColor());
    addSubview(m_topicLabel);
  }
  return m_topicLabel;
}

const UILabelPtr &EDPostFullView::titleLabel() {
  if (!m_titleLabel) {
    m_titleLabel = std::make_shared<UILabel>();
    m_titleLabel->setBackgroundColor(backgroundColor());
    m_titleLabel->setNumberOfLines(0);
    addSubview(m_titleLabel);
  }
  return m_titleLabel;
}

const UILabelPtr &EDPostFullView::dateLabel() {
  if (!m_dateLabel) {
    m_dateLabel = std::make_shared<UILabel>();
    m_dateLabel->setBackgroundColor(backgroundColor());
    addSubview(m_dateLabel);
  }
  return m_dateLabel;
}

const UITextViewPtr &EDPostFullView::messageView() {
  if (!m_messageView) {
    m_messageView = std::make_shared<UITextView>();
    m_messageView->setScrollEnabled(false);
    m_messageView->setEditable(false);
    m_messageView->setBackgroundColor(backgroundColor());
    m_messageView->setDataDetectorTypes(UIDataDetectorTypeLink);
    m_messageView->setTextContainerInset(UIEdgeInsetsMake(0, -5, 0, -5));
    addSubview(m_messageView);
  }
  return m_messageView;
}

EDMarkAsViewedButtonPtr EDPostFullView::markAsViewedButton() {
  if (m_teacherMode) return nullptr;
  if (!m_markAsViewedButton) {
    m_markAsViewedButton = EDMarkAsViewedButton::make();
    m_markAsViewedButton->addTargetActionForControlEvents(
        std::static_pointer_cast<EDPostFullView>(shared_from_this()), QStringLiteral("markAsViewedTapped:"),
        &EDPostFullView::markAsViewedTapped, UIControlEventTouchUpInside);
    const bool phone = QVDeviceIsPhoneIdiom();
    m_markAsViewedButton->setIsLeftAligned(phone);
    if (phone) m_markAsViewedButton->setFont(UIFont::systemFontOfSize(12));
    addSubview(m_markAsViewedButton);
  }
  return m_markAsViewedButton;
}

// The post.

// What the four texts are made of: a post changed by a sync since it was set shows anew.
QString EDPostFullView::shownTextsKey(const EDPostDataSourcePtr &post) {
  if (!post) return {};
  const auto time = post->publishTime();
  return QStringList{EDUtil::localizedRootTopicNameWithPostDataSource(post), post->title(), post->message(),
                     time ? QString::number(time->timeIntervalSinceReferenceDate(), 'f', 3) : QString(),
                     post->isAnnouncement() ? QStringLiteral("a") : QString()}
      .join(QChar(0x1f));
}

void EDPostFullView::setPost(const EDPostDataSourcePtr &post) {
  const QString key = shownTextsKey(post);
  if (post != m_post || key != m_shownTextsKey) {
    m_post = post;
    m_shownTextsKey = key;
    topicLabel()->setAttributedText(attributedTopicWithPost(post));
    titleLabel()->setAttributedText(attributedTitleWithPost(post));
    dateLabel()->setAttributedText(attributedDateWithPost(post));
    messageView()->setAttributedText(attributedMessageWithPost(post));
    setNeedsLayout();
  }
  if (const auto button = markAsViewedButton()) button->setSelected(post && post->isRead());
}

void EDPostFullView::markAsViewedTapped() {
  const auto button = markAsViewedButton();
  const auto target = delegate();
  if (!button || !target) return;
  // The toggle has flipped itself already.
  if (button->isSelected())
    target->postFullViewMarkAsViewed(this);
  else
    target->postFullViewMarkAsUnviewed(this);
}

void EDPostFullView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat w = bounds().size.width;
  const CGFloat l = m_leftMargin, r = m_rightMargin;
  const CGFloat c = w - l - r;
  const bool phone = !EDPostFullView_pad();
  const auto button = markAsViewedButton();

  const CGFloat topicWidth = button && !phone ? c - button->sizeThatFits(CGSizeMake(c, 0)).width : c;
  const auto &topic = topicLabel();
  const CGSize topicSize = topic->sizeThatFits(CGSizeMake(topicWidth, std::numeric_limits<CGFloat>::max()));
  topic->setFrame(CGRectMake(l, 16, topicWidth, topicSize.height));
  CGFloat y = std::ceil(CGRectGetMaxY(topic->frame()) + 10);

  if (button) {
    const CGSize size = button->sizeThatFits(CGSizeMake(c, std::numeric_limits<CGFloat>::max()));
    const CGFloat x = button->isLeftAligned() ? l : w - r - size.width;
    button->setFrame(CGRectMake(std::round(x), std::round(phone ? y : 16), std::round(size.width),
                                std::round(size.height)));
    if (phone) y += 28;
  }

  EDPostFullView_fitAt(titleLabel(), l, y, c);
  y = std::ceil(CGRectGetMaxY(titleLabel()->frame()) + 10);

  if (EDPostFullView_isInSession(m_post)) {
    EDPostFullView_fitAt(dateLabel(), l, y, c);
    y = std::ceil(CGRectGetMaxY(dateLabel()->frame()) + 16);
  } else {
    dateLabel()->setFrame(CGRectZero);
  }

  EDPostFullView_fitAt(messageView(), l, y, c);
}

// The cell.

EDPostFullCell::EDPostFullCell(UITableViewCellStyle style, const QString &reuseIdentifier)
    : EDTableViewCell(style, reuseIdentifier) {}

const EDPostFullViewPtr &EDPostFullCell::postView() {
  if (!m_postView) {
    m_postView = EDPostFullView::viewWithFrame(contentView()->bounds(), m_teacherMode);
    m_postView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    contentView()->addSubview(m_postView);
  }
  return m_postView;
}

void EDPostFullCell::layoutSubviews() {
  EDTableViewCell::layoutSubviews();
  postView()->setFrame(contentView()->bounds());
  postView()->setNeedsLayout();
}
