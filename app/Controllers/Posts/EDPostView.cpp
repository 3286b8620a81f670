#include "EDPostView.h"

#include "Controllers/Posts/EDMeasuredTextHeights.h"
#include "Library/EDUtil.h"
#include "Model/EDCourseDataSource.h"
#include "Shell/Categories/NSDate+EDAdditions.h"
#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDPostView,
                 {"titleLabel", [](const EDPostView &o) { return const_cast<EDPostView &>(o).titleLabel(); }},
                 {"dateTimeLabel", [](const EDPostView &o) { return const_cast<EDPostView &>(o).dateTimeLabel(); }},
                 {"messageLabel", [](const EDPostView &o) { return const_cast<EDPostView &>(o).messageLabel(); }},
                 {"assignmentLabel", [](const EDPostView &o) { return const_cast<EDPostView &>(o).assignmentLabel(); }},
                 {"courseNameLabel", [](const EDPostView &o) { return const_cast<EDPostView &>(o).courseNameLabel(); }},
                 {"unreadImage", [](const EDPostView &o) { return const_cast<EDPostView &>(o).unreadImage(); }});

namespace {
constexpr CGFloat EDPostView_pictureSize = 28;
constexpr CGFloat EDPostView_stripHeight = 44;

bool EDPostView_pad() { return QVDeviceIsPadIdiom(); }

QVariantMap attributes(const UIFontPtr &font, const UIColorPtr &colour, std::optional<CGFloat> exactLineHeight = {},
                       bool truncateTail = false) {
  return EDPostView::textAttributes(font, colour, exactLineHeight, truncateTail);
}

UIFontPtr helvetica(CGFloat size) { return UIFont::fontWithName(QStringLiteral("HelveticaNeue"), size); }
UIFontPtr helveticaMedium(CGFloat size) { return UIFont::fontWithName(QStringLiteral("HelveticaNeue-Medium"), size); }

const QVariantMap &discussionSummaryAttributes() {
  static const QVariantMap map = attributes(UIFont::systemFontOfSize(14), UIColor::colorWithWhite(0.4, 1));
  return map;
}

QString loc(const char *key) { return NSLocalizedString(QString::fromLatin1(key)); }

// The line height a text of these attributes advances by: an exact paragraph line height when
// there is one, else the font's.
CGFloat lineHeightOf(const QVariantMap &map) {
  const auto style = map.value(NSParagraphStyleAttributeName).value<NSParagraphStylePtr>();
  if (style && style->minimumLineHeight() > FLT_EPSILON &&
      std::abs(style->minimumLineHeight() - style->maximumLineHeight()) <= FLT_EPSILON)
    return style->minimumLineHeight();
  const auto font = map.value(NSFontAttributeName).value<UIFontPtr>();
  return font ? font->lineHeight() : 0;
}

// Measured in a box of the width, at most `maxHeight` high; a missing text is 0.
CGFloat measure(const NSAttributedStringPtr &text, CGFloat width,
                CGFloat maxHeight = std::numeric_limits<CGFloat>::max()) {
  if (!text || text->length() == 0) return 0;
  const CGFloat height = ED::boundingHeightOfText(*text, CGSizeMake(std::max<CGFloat>(width, 1), maxHeight),
                                                  NSStringDrawingUsesLineFragmentOrigin);
  return std::min(height, maxHeight);
}

// The detailed form's title and message boxes, which the row heights measure too.
constexpr CGFloat EDPostView_detailedTitleBox = 52, EDPostView_detailedMessageBox = 69;

// The publish time a post's date line shows; none unset or at the epoch.
std::optional<NSDate> EDPostView_shownPublishTime(const EDPostDataSourcePtr &post) {
  const auto time = post->publishTime();
  if (!time || time->timeIntervalSince1970() == 0) return std::nullopt;
  return time;
}

QString publishText(const EDPostDataSourcePtr &post) {
  const auto time = EDPostView_shownPublishTime(post);
  return time ? ED::keptDateStringFromDate(*time, NSDateFormatterMediumStyle, NSDateFormatterShortStyle, true) : QString();
}

// The date line's height, measured without formatting the date where it need not be: a published
// or announced post's line is one line of the message's fixed pitch, all its box holds; a draft's,
// styled by its own font, is measured.
CGFloat EDPostView_dateLineHeight(const EDPostDataSourcePtr &post, CGFloat width) {
  constexpr CGFloat box = 23;
  if (EDPostView::displayDraftView(post)) return measure(EDPostView::attributedDateWithPost(post), width, box);
  if (!EDPostView_shownPublishTime(post) && !post->isAnnouncement()) return 0;
  return std::min(lineHeightOf(EDPostView::detailedMessageStringLayoutAttributes()), box);
}

bool isInSession(const EDPostDataSourcePtr &post) {
  const auto course = post ? post->courseDataSource() : nullptr;
  return course && course->isInSession();
}

// Sized to fit within `width`, then placed at the point with that width.
void fitAt(const UIViewPtr &view, CGFloat x, CGFloat y, CGFloat width) {
  CGRect frame = view->frame();
  frame.size.width = width;
  view->setFrame(frame);
  const CGSize fitted = view->sizeThatFits(CGSizeMake(width, std::numeric_limits<CGFloat>::max()));
  view->setFrame(CGRectMake(x, y, width, fitted.height));
}

// A label of the detailed form placed at the height its row measures for its text in its box, by
// the same measure (which finds only the line breaks, as every line has the text's one pitch): the
// label's own fit with its line limit, without laying its lines out. Not remembered: a row
// scrolled in would only push out the measures the list's reloads come back to.
void placeMeasured(const UILabelPtr &label, CGFloat x, CGFloat y, CGFloat width, CGFloat box) {
  const auto text = label->attributedText();
  const CGFloat height =
      !text || text->length() == 0
          ? 0
          : std::min(ED::measuredHeightOfText(*text, CGSizeMake(std::max<CGFloat>(width, 1), box),
                                              NSStringDrawingUsesLineFragmentOrigin),
                     box);
  label->setFrame(CGRectMake(x, y, width, std::ceil(height - 1e-9)));
}
} // namespace

QVariantMap EDPostView::textAttributes(const UIFontPtr &font, const UIColorPtr &colour,
                                      std::optional<CGFloat> exactLineHeight, bool truncateTail) {
  QVariantMap map{{NSFontAttributeName, QVariant::fromValue(font)},
                  {NSForegroundColorAttributeName, QVariant::fromValue(colour)}};
  if (exactLineHeight) {
    auto style = ED::mutableParagraphStyleWithExactLineHeight(*exactLineHeight);
    if (truncateTail) style->setLineBreakMode(NSLineBreakByTruncatingTail);
    map.insert(NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style)));
  }
  return map;
}

EDPostViewPtr EDPostView::viewWithFrame(const CGRect &frame, bool detailed) {
  auto view = std::make_shared<EDPostView>(frame, detailed);
  view->finishInit();
  return view;
}

EDPostView::EDPostView(const CGRect &frame, bool detailed) : UIView(frame), m_detailed(detailed) {}

void EDPostView::finishInit() {
  if (m_detailed) {
    setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    m_discussionSummaryView = std::make_shared<UIView>(CGRectZero);
    m_discussionSummaryView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    addSubview(m_discussionSummaryView);
    m_discussionSummaryTopSeparator =
        std::make_shared<UIView>(CGRectMake(0, 0, frame().size.width, EDUtil::onePixel()));
    m_discussionSummaryTopSeparator->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_discussionSummaryTopSeparator->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
    m_discussionSummaryView->addSubview(m_discussionSummaryTopSeparator);
    m_discussionSummaryLabel = std::make_shared<UILabel>();
    m_discussionSummaryView->addSubview(m_discussionSummaryLabel);
    m_discussionIconImageView = templateImageView(QStringLiteral("glyph_discuss_black"));
    m_discussionSummaryView->addSubview(m_discussionIconImageView);
  } else {
    m_discussionCountIconImageView = templateImageView(QStringLiteral("glyph_discuss_black"));
    addSubview(m_discussionCountIconImageView);
  }
}

UIImageViewPtr EDPostView::templateImageView(const QString &name) {
  const auto image = UIImage::imageNamed(name);
  return std::make_shared<UIImageView>(image ? image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate)
                                             : nullptr);
}

// Attributes.

const QVariantMap &EDPostView::titleStringLayoutAttributes() {
  static const QVariantMap map = attributes(helveticaMedium(16), UIColor::blackColor(), 20);
  return map;
}

const QVariantMap &EDPostView::detailedTitleStringLayoutAttributes() {
  // Made once for the idiom of the first call, as the device's idiom never changes.
  static const QVariantMap phone = attributes(helveticaMedium(18), UIColor::blackColor(), 26);
  static const QVariantMap tablet = attributes(helveticaMedium(20), UIColor::blackColor(), 26);
  return EDPostView_pad() ? tablet : phone;
}

const QVariantMap &EDPostView::dateStringAttributes() {
  static const QVariantMap map = attributes(helvetica(14), UIColor::colorWithWhite(115 / 255.0, 1));
  return map;
}

const QVariantMap &EDPostView::metadataStringAttributes() {
  static const QVariantMap map = attributes(helvetica(12), UIColor::colorWithWhite(0.4, 1), 19, true);
  return map;
}

const QVariantMap &EDPostView::draftSavedStringLayoutAttributes() {
  static const QVariantMap map = attributes(helvetica(14), EDThemeNotebook::sharedTheme()->orangeKeyColor());
  return map;
}

const QVariantMap &EDPostView::detailedMessageStringLayoutAttributes() {
  static const QVariantMap map = attributes(helvetica(16), UIColor::blackColor(), 23);
  return map;
}

const QVariantMap &EDPostView::messageStringLayoutAttributes() {
  static const QVariantMap map = attributes(helvetica(16), UIColor::blackColor(), 23);
  return map;
}

// Texts.

bool EDPostView::displayDraftView(const EDPostDataSourcePtr &post) {
  if (!post) return false;
  const auto published = post->isPublished();
  return published && !*published && post->modifyDate().has_value();
}

NSAttributedStringPtr EDPostView::attributedTopicWithPost(const EDPostDataSourcePtr &post) {
  const QString name = post ? EDUtil::localizedRootTopicNameWithPostDataSource(post) : QString();
  if (name.isEmpty()) return nullptr;
  return std::make_shared<NSAttributedString>(name, metadataStringAttributes());
}

NSAttributedStringPtr EDPostView::attributedTitleWithPost(const EDPostDataSourcePtr &post, bool detailed) {
  const QString title = post ? post->title() : QString();
  if (title.isEmpty()) return nullptr;
  return std::make_shared<NSAttributedString>(
      title, detailed ? detailedTitleStringLayoutAttributes() : titleStringLayoutAttributes());
}

NSAttributedStringPtr EDPostView::attributedMessageWithPost(const EDPostDataSourcePtr &post) {
  const QString message = post ? post->plainTextMessage() : QString();
  if (message.isEmpty()) return nullptr;
  return std::make_shared<NSAttributedString>(message, detailedMessageStringLayoutAttributes());
}

NSAttributedStringPtr EDPostView::attributedDateWithPost(const EDPostDataSourcePtr &post) {
  if (!post) return nullptr;
  QString date = publishText(post);
  if (post->isAnnouncement()) date = NSStringWithFormat(loc("Announcement - %@"), date);
  if (displayDraftView(post)) {
    const QString draft = loc("Draft");
    auto text = std::make_shared<NSMutableAttributedString>(date.isEmpty() ? draft : draft + QStringLiteral(" - ") + date,
                                                            dateStringAttributes());
    text->addAttributes(draftSavedStringLayoutAttributes(), NSMakeRange(0, NSUInteger(draft.size())));
    return text;
  }
  auto text = std::make_shared<NSMutableAttributedString>(date, detailedMessageStringLayoutAttributes());
  text->addAttributes(dateStringAttributes(), NSMakeRange(0, text->length()));
  return text;
}

NSAttributedStringPtr EDPostView::combinedAttributedDateMessageWithPost(const EDPostDataSourcePtr &post) {
  if (!post) return nullptr;
  const QString message = post->plainTextMessage();
  if (displayDraftView(post)) {
    const QString draft = loc("Draft");
    const auto modified = post->modifyDate();
    const QString date =
        modified ? ED::keptDateStringFromDate(*modified, NSDateFormatterMediumStyle, NSDateFormatterShortStyle, true)
                 : QString();
    const QString datePart =
        NSStringWithFormat(message.isEmpty() ? QStringLiteral(" - %@") : QStringLiteral(" - %@ - "), date);
    auto text = std::make_shared<NSMutableAttributedString>(draft + datePart + message,
                                                            detailedMessageStringLayoutAttributes());
    text->addAttributes(draftSavedStringLayoutAttributes(), NSMakeRange(0, NSUInteger(draft.size())));
    text->addAttributes(dateStringAttributes(), NSMakeRange(NSUInteger(draft.size()), NSUInteger(datePart.size())));
    return text;
  }
  QString date = publishText(post);
  if (!date.isEmpty()) {
    if (post->isAnnouncement()) date = NSStringWithFormat(loc("Announcement - %@"), date);
    const QString head = message.isEmpty() ? date : date + QStringLiteral(" \u2013 ");
    auto text = std::make_shared<NSMutableAttributedString>(head + message, detailedMessageStringLayoutAttributes());
    text->addAttributes(dateStringAttributes(), NSMakeRange(0, NSUInteger(head.size())));
    return text;
  }
  if (message.isEmpty()) return nullptr;
  return std::make_shared<NSAttributedString>(message, detailedMessageStringLayoutAttributes());
}

NSAttributedStringPtr EDPostView::discussionSummaryAttributedString(NSUInteger count, NSUInteger updatedCount,
                                                                    const std::optional<NSDate> &latestUpdateTime) {
  if (count == 0) return nullptr;
  const QString n = QVLocalizedStringFromNumber(QVariant::fromValue(count));
  if (!latestUpdateTime) return std::make_shared<NSAttributedString>(n, discussionSummaryAttributes());
  const QString time = ED::discussionTimeString(*latestUpdateTime);
  if (updatedCount == 0)
    return std::make_shared<NSAttributedString>(NSStringWithFormat(QStringLiteral("%@ - %@"), n, time),
                                                discussionSummaryAttributes());
  const QString updated =
      NSStringWithFormat(loc(updatedCount == 1 ? "SingleNewDiscussion" : "MultipleNewDiscussions"),
                         QVLocalizedStringFromNumber(QVariant::fromValue(updatedCount)));
  auto text = std::make_shared<NSMutableAttributedString>(
      NSStringWithFormat(QStringLiteral("%@ - %@ - %@"), n, updated, time), discussionSummaryAttributes());
  text->addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(EDThemeNotebook::sharedTheme()->keyColor()),
                     NSMakeRange(NSUInteger(n.size() + 3), NSUInteger(updated.size())));
  return text;
}

// Heights.

CGFloat EDPostView::heightForPost(const EDPostDataSourcePtr &post, CGFloat width, bool detailed, bool showsTopic,
                                  std::optional<NSUInteger> discussionsCount) {
  return detailed ? heightForDetailedPost(post, width, showsTopic, discussionsCount)
                  : heightForNonDetailedPost(post, width);
}

CGFloat EDPostView::heightForNonDetailedPost(const EDPostDataSourcePtr &post, CGFloat width) {
  if (!post) return 0;
  const CGFloat w = width - 30;
  const QString title = post->title();
  const CGFloat titleHeight =
      title.isEmpty() ? 0
                      : measure(std::make_shared<NSAttributedString>(title, titleStringLayoutAttributes()), w,
                                2 * lineHeightOf(titleStringLayoutAttributes()));
  const CGFloat date = EDPostView_dateLineHeight(post, w);
  const CGFloat message =
      measure(attributedMessageWithPost(post), w, 2 * lineHeightOf(detailedMessageStringLayoutAttributes()));
  return std::ceil(48 + titleHeight + date + message + (displayDraftView(post) ? 6 : 0));
}

CGFloat EDPostView::heightForDetailedPost(const EDPostDataSourcePtr &post, CGFloat width, bool showsTopic,
                                          std::optional<NSUInteger> discussionsCount) {
  if (!post) return 0;
  const CGFloat w = width - 30;
  const bool isPad = EDPostView_pad();
  const bool inSession = isInSession(post);
  const CGFloat topic = showsTopic ? measure(attributedTopicWithPost(post), w) : 0;
  const CGFloat title = measure(attributedTitleWithPost(post, true), w, EDPostView_detailedTitleBox);
  const CGFloat date = EDPostView_dateLineHeight(post, w);
  const CGFloat message = measure(attributedMessageWithPost(post), w, EDPostView_detailedMessageBox);
  CGFloat base = 54;
  if (isPad && post->publishTime() && inSession) base += 1.5;
  base -= isPad ? 32 : 25;
  if (!isPad && !inSession) base -= 2.5;
  const NSUInteger discussionCount = discussionsCount ? *discussionsCount : post->discussionsCount();
  const CGFloat discussions = discussionCount > 0 ? EDPostView_stripHeight : 0;
  return std::ceil(base + topic + title + date + message + discussions + (displayDraftView(post) ? 6 : 0));
}

QString EDPostView::assignmentTextForPost(const EDPostDataSourcePtr &post) const {
  return QVLocalizedStringFromNumber(QVariant::fromValue(post ? post->assignmentsCount() : 0));
}

QString EDPostView::discussionCountTextForPost(const EDPostDataSourcePtr &post) const {
  return QVLocalizedStringFromNumber(QVariant::fromValue(post ? post->discussionsCount() : 0));
}

bool EDPostView::shouldBeBold(const NSDate &date) const {
  return ED::dateAsOnlyDate(date) == ED::dateAsOnlyDate(NSDate::date());
}

// Subviews.

const UIImageViewPtr &EDPostView::assignmentImage() {
  if (!m_assignmentImage) {
    m_assignmentImage = templateImageView(QStringLiteral("glyph_assignment"));
    addSubview(m_assignmentImage);
  }
  return m_assignmentImage;
}

// The bottom row's counters.
const UILabelPtr &EDPostView::counterLabel(UILabelPtr &label) {
  if (!label) {
    label = std::make_shared<UILabel>();
    label->setFont(UIFont::systemFontOfSize(12));
    label->setTextColor(UIColor::colorWithWhite(0.4, 1));
    addSubview(label);
  }
  return label;
}

const UILabelPtr &EDPostView::assignmentLabel() { return counterLabel(m_assignmentLabel); }

const UILabelPtr &EDPostView::discussionCountLabel() { return counterLabel(m_discussionCountLabel); }

const UIImageViewPtr &EDPostView::authorImage() {
  if (!m_authorImage) {
    m_authorImage = std::make_shared<UIImageView>(CGRectMake(0, 0, EDPostView_pictureSize, EDPostView_pictureSize));
    m_authorImage->setContentMode(UIViewContentModeScaleAspectFill);
    ED::addCircleMaskWithSize(m_authorImage, CGSizeMake(EDPostView_pictureSize, EDPostView_pictureSize));
    addSubview(m_authorImage);
  }
  return m_authorImage;
}

const UIImageViewPtr &EDPostView::chevron() {
  if (!m_chevron) {
    m_chevron = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("glyph_chevron-drill")));
    m_chevron->sizeToFit();
    addSubview(m_chevron);
  }
  return m_chevron;
}

const UILabelPtr &EDPostView::courseNameLabel() {
  if (!m_courseNameLabel) {
    m_courseNameLabel = std::make_shared<UILabel>();
    m_courseNameLabel->setFont(UIFont::systemFontOfSize(13));
    m_courseNameLabel->setTextColor(UIColor::colorWithWhite(128 / 255.0, 1));
    addSubview(m_courseNameLabel);
  }
  return m_courseNameLabel;
}

const EDHighlightLabelPtr &EDPostView::messageLabel() {
  if (!m_messageLabel) {
    m_messageLabel = std::make_shared<EDHighlightLabel>();
    m_messageLabel->setNumberOfLines(m_detailed ? 3 : 2);
    m_messageLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
    addSubview(m_messageLabel);
  }
  return m_messageLabel;
}

const EDHighlightLabelPtr &EDPostView::titleLabel() {
  if (!m_titleLabel) {
    m_titleLabel = std::make_shared<EDHighlightLabel>();
    m_titleLabel->setNumberOfLines(2);
    m_titleLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
    addSubview(m_titleLabel);
  }
  return m_titleLabel;
}

const EDHighlightLabelPtr &EDPostView::dateTimeLabel() {
  if (!m_dateTimeLabel) {
    m_dateTimeLabel = std::make_shared<EDHighlightLabel>();
    m_dateTimeLabel->setNumberOfLines(1);
    // The label spaces a line without a paragraph style (a draft's) by its own font: the date's.
    m_dateTimeLabel->setFont(helvetica(14));
    addSubview(m_dateTimeLabel);
  }
  return m_dateTimeLabel;
}

const UILabelPtr &EDPostView::topicLabel() {
  if (!m_topicLabel) {
    m_topicLabel = std::make_shared<UILabel>();
    addSubview(m_topicLabel);
  }
  return m_topicLabel;
}

const UIImageViewPtr &EDPostView::unreadImage() {
  if (!m_unreadImage) {
    m_unreadImage = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("unviewed_full")));
    addSubview(m_unreadImage);
  }
  return m_unreadImage;
}

// State.

void EDPostView::setShowsTopic(bool shows) {
  m_showsTopic = shows;
  setNeedsLayout();
}

void EDPostView::setPost(const EDPostDataSourcePtr &post, const std::optional<EDPostRowCount> &counts) {
  m_post = post;
  if (m_detailed) {
    m_wasBackgroundColor = backgroundColor();
    setBackgroundColor(UIColor::clearColor());
  }
  unreadImage()->setHidden(!post || post->isRead());
  const auto course = post ? post->courseDataSource() : nullptr;
  if (!m_detailed) courseNameLabel()->setText(course ? course->shortName() : QString());
  topicLabel()->setAttributedText(attributedTopicWithPost(post));
  titleLabel()->setAttributedText(attributedTitleWithPost(post, m_detailed));
  dateTimeLabel()->setAttributedText(attributedDateWithPost(post));
  const auto message = attributedMessageWithPost(post);
  messageLabel()->setAttributedText(message);
  messageLabel()->setHidden(!message || message->length() == 0);

  if (!m_detailed) {
    const UIImagePtr picture = post ? post->authorImage() : nullptr;
    authorImage()->setImage(picture ? picture : UIImage::imageNamed(QStringLiteral("instructor_placeholder_mini")));
    authorImage()->setAlpha(picture ? 1.0 : 0.3);
    const bool assignments = post && post->assignmentsCount() > 0;
    assignmentLabel()->setText(assignments ? assignmentTextForPost(post) : QString());
    assignmentLabel()->setHidden(!assignments);
    assignmentImage()->setHidden(!assignments);
    const bool discussions = post && post->discussionsCount() > 0;
    discussionCountLabel()->setText(discussions ? discussionCountTextForPost(post) : QString());
    discussionCountLabel()->setHidden(!discussions);
    m_discussionCountIconImageView->setHidden(!discussions);
  } else {
    if (m_assignmentWidgets.empty() && post && (!counts || counts->assignments > 0)) {
      auto assignments = post->assignmentDataSources();
      std::stable_sort(assignments.begin(), assignments.end(),
                       [](const auto &a, const auto &b) { return a->order() < b->order(); });
      int32_t index = 0;
      for (const auto &assignment : assignments) {
        auto widget = EDAssignmentWidget::widgetWithFrame(CGRectZero);
        widget->setData(EDAssignmentCellData::cellDataWithAssignment(assignment));
        widget->setIndex(index++);
        m_assignmentWidgets.push_back(widget);
        addSubview(widget);
      }
    }
    const NSUInteger discussions = !post ? 0 : counts ? counts->discussions : post->discussionsCount();
    m_discussionSummaryView->setHidden(discussions == 0);
    if (discussions > 0)
      m_discussionSummaryLabel->setAttributedText(discussionSummaryAttributedString(
          discussions, post->updatedDiscussionsCount(), post->latestDiscussionUpdateTime()));
  }
  setNeedsLayout();
}

void EDPostView::prepareForReuse() {
  if (!m_detailed) return;
  if (m_titleLabel) m_titleLabel->setHighlightString(QString());
  if (m_messageLabel) m_messageLabel->setHighlightString(QString());
  for (const auto &widget : m_assignmentWidgets) {
    widget->titleLabel()->setHighlightString(QString());
    widget->removeFromSuperview();
  }
  m_assignmentWidgets.clear();
}

CGSize EDPostView::sizeThatFits(const CGSize &) const { return m_contentSize; }

// Layout.

void EDPostView::layoutSubviews() {
  UIView::layoutSubviews();
  if (m_detailed)
    layoutDetailedView();
  else
    layoutNormalView();
}

CGRect EDPostView::layoutCommon() {
  const CGFloat W = bounds().size.width, x = m_leftMargin;
  const CGFloat tw = W - m_leftMargin - m_rightMargin - 30;
  CGFloat y = 8;
  const auto &topic = topicLabel();
  const bool showTopic = m_showsTopic && m_detailed;
  topic->setHidden(!showTopic);
  if (showTopic) {
    fitAt(topic, x, 8, tw);
    y = CGRectGetMaxY(topic->frame()) + 3;
  }
  const auto &title = titleLabel();
  if (m_detailed)
    placeMeasured(title, x, y, tw, EDPostView_detailedTitleBox);
  else
    fitAt(title, x, y, tw);

  const auto &dot = unreadImage();
  dot->sizeToFit();
  const CGSize dotSize = dot->frame().size;
  dot->setFrame(CGRectIntegral(CGRectMake(m_leftMargin / 2 - dotSize.width / 2,
                                          CGRectGetMidY(title->frame()) - dotSize.height / 2, dotSize.width,
                                          dotSize.height)));

  const auto &date = dateTimeLabel();
  fitAt(date, x, CGRectGetMaxY(title->frame()) + (displayDraftView(m_post) ? 6 : 0), tw);

  const auto &message = messageLabel();
  const auto text = message->attributedText();
  if (text && text->length() > 0) {
    if (m_detailed)
      placeMeasured(message, x, CGRectGetMaxY(date->frame()), tw, EDPostView_detailedMessageBox);
    else
      fitAt(message, x, CGRectGetMaxY(date->frame()), tw);
    return message->frame();
  }
  return date->frame();
}

void EDPostView::layoutNormalView() {
  const CGRect common = layoutCommon();
  const CGFloat W = bounds().size.width;
  const CGFloat y = CGRectGetMaxY(common) + 5;
  const CGFloat mid = std::floor(CGRectGetMidX(bounds()));
  const auto centred = [y](const UIViewPtr &view, CGFloat x) {
    const CGSize size = view->frame().size;
    view->setFrame(CGRectMake(x, std::ceil(y + (EDPostView_pictureSize - size.height) / 2), size.width, size.height));
  };

  const auto &picture = authorImage();
  const CGFloat pictureX = W - m_rightMargin - EDPostView_pictureSize;
  picture->setFrame(CGRectMake(pictureX, y, EDPostView_pictureSize, EDPostView_pictureSize));

  // A long course name never starts left of the middle.
  const auto &course = courseNameLabel();
  course->sizeToFit();
  CGRect courseFrame = course->frame();
  courseFrame.origin.x = pictureX - 7 - courseFrame.size.width;
  if (courseFrame.origin.x < mid) {
    courseFrame.origin.x = mid;
    courseFrame.size.width = std::max<CGFloat>(0, pictureX - 7 - mid);
  }
  course->setFrame(courseFrame);
  centred(course, courseFrame.origin.x);

  CGFloat x = m_leftMargin;
  if (m_post && m_post->assignmentsCount() > 0) {
    const auto &glyph = assignmentImage();
    glyph->sizeToFit();
    centred(glyph, x);
    const auto &label = assignmentLabel();
    label->sizeToFit();
    centred(label, CGRectGetMaxX(glyph->frame()) + 4);
    x = CGRectGetMaxX(label->frame()) + 20;
  }
  if (m_post && m_post->discussionsCount() > 0) {
    const auto &glyph = m_discussionCountIconImageView;
    glyph->sizeToFit();
    centred(glyph, x);
    const auto &label = discussionCountLabel();
    label->sizeToFit();
    centred(label, CGRectGetMaxX(glyph->frame()) + 4);
  }
  m_contentSize = CGSizeMake(W, y + 7 + EDPostView_pictureSize);
}

void EDPostView::layoutDetailedView() {
  const CGRect common = layoutCommon();
  const bool isPad = EDPostView_pad();
  const CGFloat W = bounds().size.width;
  CGFloat y = CGRectGetMaxY(common) + 13;
  for (const auto &widget : m_assignmentWidgets) {
    const CGFloat x = isPad ? 24 : 0;
    CGRect frame = CGRectMake(x, y, W - x, widget->frame().size.height);
    if (frame.size.width != widget->frame().size.width) widget->clearCachedHeight();
    widget->setFrame(frame);
    frame.size.height = widget->cachedHeight();
    widget->setFrame(frame);
    y += frame.size.height;
  }

  const auto &arrow = chevron();
  const CGSize arrowSize = arrow->frame().size;
  arrow->setFrame(CGRectMake((isPad ? W - 21 : W - 16) - arrowSize.width,
                             std::ceil((CGRectGetMaxY(common) + 13) / 2 - arrowSize.height / 2), arrowSize.width,
                             arrowSize.height));

  if (!m_discussionSummaryView->isHidden()) {
    CGRect strip = m_discussionSummaryView->frame();
    strip.origin = CGPointMake(m_leftMargin, y);
    strip.size.height = EDPostView_stripHeight;
    m_discussionSummaryView->setFrame(strip);
    const auto &glyph = m_discussionIconImageView;
    glyph->sizeToFit();
    CGRect glyphFrame = glyph->frame();
    glyphFrame.origin.y = std::floor((EDPostView_stripHeight - glyphFrame.size.height) / 2);
    glyph->setFrame(glyphFrame);
    const auto &label = m_discussionSummaryLabel;
    label->sizeToFit();
    const CGFloat labelX = CGRectGetMaxX(glyphFrame) + 4;
    label->setFrame(CGRectMake(labelX, std::floor((EDPostView_stripHeight - label->frame().size.height) / 2),
                               W - labelX, label->frame().size.height));
    y += EDPostView_stripHeight;
  }
  m_contentSize = CGSizeMake(W, y);
}
