#include "Controllers/Teacher/Posts/EDPostEditorHeaderCell.h"

#include "Controllers/Courses/EDInfoDetailViewController.h"
#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"
#include "Controllers/Teacher/EDTeacherFormSheetConstants.h"
#include "Network/LMRQXSession.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIPopoverBackgroundView.h"

#include <algorithm>

namespace {

QString EDPostEditorHeaderCell_placeholderString() {
  return NSLocalizedString(QStringLiteral("Write your message here"));
}

} // namespace

EDPostEditorHeaderCellPtr EDPostEditorHeaderCell::make(UITableViewCellStyle style, const QString &reuseIdentifier) {
  auto cell = std::make_shared<EDPostEditorHeaderCell>(style, reuseIdentifier);
  const auto theme = EDThemeNotebook::sharedTheme();
  const auto &content = cell->contentView();
  cell->setBackgroundColor(theme->teacherFormBackgroundColor());
  content->setBackgroundColor(theme->teacherFormBackgroundColor());
  content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

  cell->m_basicInfoContainer = EDContainerView::viewWithFrame();
  cell->m_basicInfoContainer->setBackgroundColor(UIColor::whiteColor());
  cell->m_basicInfoContainer->layer()->setCornerRadius(kEDFormCornerRadius);
  content->addSubview(cell->m_basicInfoContainer);

  auto topic = cell->createCellButtonWithTitle(NSLocalizedString(QStringLiteral("Topic")));
  topic->setRightPlaceholderText(NSLocalizedString(QStringLiteral("Select a Topic")));
  topic->setFrame(CGRectMake(0, 0, 0, kCellHeight));
  topic->setIsTopBorderHidden(true);
  topic->setIsBottomBorderHidden(false);
  topic->setTitleColor(theme->postAssignmentTitleColor());
  topic->setTitleLabelWidth(90);
  topic->setRightTitleTextColor(cell->tintColor());
  topic->setIsLabelLeftAligned(true);
  topic->addTargetActionForControlEvents(cell, QStringLiteral("topicButtonTapped:"),
                                         &EDPostEditorHeaderCell::topicButtonTapped, UIControlEventTouchUpInside);
  cell->m_basicInfoContainer->addSubview(topic);
  cell->m_topicButton = std::move(topic);

  auto title = EDTeacherFormSheetConstants::newTextFieldWithTitle(NSLocalizedString(QStringLiteral("Title")),
                                                                  NSLocalizedString(QStringLiteral("Required")), cell);
  title->setFrame(CGRectMake(0, 0, 0, kCellHeight));
  title->setTopBorderHidden(true);
  title->setBottomBorderHidden(true);
  title->setLabelWidth(90);
  title->setLabelColor(theme->postAssignmentTitleColor());
  const auto &field = title->rightTextField();
  field->setTextColor(UIColor::blackColor());
  field->setAttributedPlaceholder(std::make_shared<NSAttributedString>(
      NSLocalizedString(QStringLiteral("Required")),
      QVariantMap{{NSForegroundColorAttributeName, QVariant::fromValue(theme->cellSeparatorColor())}}));
  field->addTargetActionForControlEvents(cell, QStringLiteral("textFieldDidChange:"),
                                         &EDPostEditorHeaderCell::textFieldDidChange, UIControlEventEditingChanged);
  cell->m_basicInfoContainer->addSubview(title);
  cell->m_titleTextField = std::move(title);

  cell->m_messageLabel = std::make_shared<UILabel>();
  cell->m_messageLabel->setAttributedText(
      EDTeacherFormSheetConstants::explanationAttributedStringForString(NSLocalizedString(QStringLiteral("MESSAGE"))));
  content->addSubview(cell->m_messageLabel);

  auto message = LMRRichTextView::make();
  message->setFont(UIFont::systemFontOfSize(16));
  message->setTextColor(UIColor::blackColor());
  message->setTextContainerInset(UIEdgeInsetsMake(8, 8, 8, 8));
  message->setDelegate(std::static_pointer_cast<UITextViewDelegate>(cell));
  message->setAttributedText(createPlaceholderText());
  message->layer()->setCornerRadius(kEDFormCornerRadius);
  message->setClipsToBounds(true);
  content->addSubview(message);
  cell->m_messageTextView = std::move(message);

  cell->m_assignmentsLabel = std::make_shared<UILabel>();
  cell->m_assignmentsLabel->setAttributedText(EDTeacherFormSheetConstants::explanationAttributedStringForString(
      NSLocalizedString(QStringLiteral("ASSIGNMENTS"))));
  content->addSubview(cell->m_assignmentsLabel);

  cell->setNeedsUpdateConstraints();
  return cell;
}

// The same look as the course's info pages.
const QVariantMap &EDPostEditorHeaderCell::messageAttributes() {
  return EDInfoDetailViewController::defaultInfoPageBodyAttributes();
}

NSAttributedStringPtr EDPostEditorHeaderCell::createPlaceholderText() {
  return std::make_shared<NSAttributedString>(
      EDPostEditorHeaderCell_placeholderString(),
      QVariantMap{{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(16))},
                  {NSForegroundColorAttributeName, QVariant::fromValue(UIColor::lightGrayColor())}});
}

EDCellButtonPtr EDPostEditorHeaderCell::createCellButtonWithTitle(const QString &title) const {
  auto row = EDCellButton::buttonWithTitle(title);
  row->setIsShowCarrot(true);
  row->setBorderInsets(UIEdgeInsetsMake(0, 12, 0, 0));
  row->setBorderColor(EDThemeNotebook::sharedTheme()->teacherDividerLineColor());
  row->setRightTitleTextColor(UIColor::grayColor());
  return row;
}

const QList<LMRTopicPtr> &EDPostEditorHeaderCell::topics() {
  if (!m_topics) {
    QList<LMRTopicPtr> topLevel;
    if (const auto course = LMRQXSession::currentCourse())
      for (const auto &topic : course->topics())
        if (topic && topic->indentationLevel().toLongLong() == 0) topLevel.push_back(topic);
    std::stable_sort(topLevel.begin(), topLevel.end(), [](const LMRTopicPtr &a, const LMRTopicPtr &b) {
      return a->rank().toLongLong() < b->rank().toLongLong();
    });
    m_topics = std::move(topLevel);
  }
  return *m_topics;
}

void EDPostEditorHeaderCell::setPost(const LMRPostPtr &post) {
  m_post = post;
  if (!post) return;
  m_titleTextField->rightTextField()->setText(post->title());
  if (!post->topic().isEmpty()) {
    const auto &choices = topics();
    const auto match = std::find_if(choices.begin(), choices.end(),
                                    [&](const LMRTopicPtr &topic) { return topic->externalId() == post->topic(); });
    if (match != choices.end()) m_topicButton->setRightTitleText((*match)->name());
  }
  if (LMR::isEmptyString(post->message())) {
    showPlaceholder();
  } else {
    m_messageTextView->setAttributedText(LMR::attributedStringByConvertingHTML(post->message(), messageAttributes()));
    m_messageTextView->setTextColor(UIColor::blackColor());
  }
}

void EDPostEditorHeaderCell::showPlaceholder() { m_messageTextView->setAttributedText(createPlaceholderText()); }

bool EDPostEditorHeaderCell::showsPlaceholder() const {
  return m_messageTextView->text() == EDPostEditorHeaderCell_placeholderString();
}

bool EDPostEditorHeaderCell::resignFirstResponder() {
  if (m_titleTextField->isFirstResponder()) return m_titleTextField->resignFirstResponder();
  if (m_messageTextView->isFirstResponder()) return m_messageTextView->resignFirstResponder();
  return UITableViewCell::resignFirstResponder();
}

void EDPostEditorHeaderCell::setFrame(const CGRect &frame) {
  // The table places its rows on every layout pass: the same frame again changes nothing.
  const bool moved = frame != this->frame();
  UITableViewCell::setFrame(frame);
  if (moved) setNeedsUpdateConstraints();
}

void EDPostEditorHeaderCell::addConstraintWithFormat(const QString &format) {
  NSLayoutViews views;
  const auto add = [&](const char *name, const UIViewPtr &view) {
    if (view) views.insert(QString::fromLatin1(name), view);
  };
  add("basicInfoContainer", m_basicInfoContainer);
  add("messageLabel", m_messageLabel);
  add("messageTextView", m_messageTextView);
  add("assignmentsLabel", m_assignmentsLabel);
  static const QVariantMap metrics{
      {QStringLiteral("CellHeight"), kCellHeight},
      {QStringLiteral("AssignmentsLabelHeight"), kAssignmentsLabelHeight},
      {QStringLiteral("TopPadding"), kTopPadding},
      {QStringLiteral("AssignmentsTopPadding"), kAssignmentsTopPadding},
      {QStringLiteral("LeftPaddingDescriptionText"), 42.0},
      {QStringLiteral("LeftPaddingInfoLabel"), 34.0},
      {QStringLiteral("LeftPadding"), 32.0},
  };
  contentView()->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, metrics, views));
}

void EDPostEditorHeaderCell::updateConstraints() {
  const auto &content = contentView();
  const auto earlier = content->constraints();
  content->removeConstraints(earlier);
  for (const auto &view : content->subviews())
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
  addConstraintWithFormat(QStringLiteral("V:|-(TopPadding)-[basicInfoContainer]-(TopPadding)-[messageLabel]-"
                                         "[messageTextView(>=1)]-(AssignmentsTopPadding)-"
                                         "[assignmentsLabel(AssignmentsLabelHeight)]"));
  addConstraintWithFormat(QStringLiteral("H:|[basicInfoContainer]|"));
  addConstraintWithFormat(QStringLiteral("H:|[messageLabel]"));
  addConstraintWithFormat(QStringLiteral("H:|[messageTextView]|"));
  addConstraintWithFormat(QStringLiteral("H:|[assignmentsLabel]"));
  content->addConstraint(NSLayoutConstraint::constraintWithItem(content, NSLayoutAttributeBottom, NSLayoutRelationEqual,
                                                                m_assignmentsLabel, NSLayoutAttributeBottom, 1, 5));
  content->updateConstraints();
  UITableViewCell::updateConstraints();
}

void EDPostEditorHeaderCell::topicButtonTapped(const UIActionTargetPtr &) {
  if (const auto editor = delegate()) editor->resignFirstResponders();
  auto list = std::make_shared<EDSelectionViewController>();
  m_topicSelectionViewController = list;
  list->setTitle(NSLocalizedString(QStringLiteral("Select a Topic")));
  list->setDelegate(std::static_pointer_cast<EDSelectionViewControllerDelegate>(me()));
  QStringList names;
  NSInteger selected = -1;
  const auto &choices = topics();
  for (const auto &topic : choices) {
    if (m_post && topic->externalId() == m_post->topic() && !m_post->topic().isEmpty()) selected = names.size();
    names.push_back(topic->name());
  }
  list->setOptions(names);
  list->setSelectedIndex(selected);
  const auto chevron = m_topicButton->carrot();
  list->popover()->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
      chevron->frame(), m_topicButton, UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight, true);
}

void EDPostEditorHeaderCell::selectionViewControllerDidSelectItemAtIndex(const EDSelectionViewControllerPtr &,
                                                                         NSInteger index) {
  const auto &choices = topics();
  if (index < 0 || index >= choices.size()) return;
  const auto &topic = choices[index];
  if (m_post) m_post->setTopic(topic->externalId());
  m_topicButton->setRightTitleText(topic->name());
  if (const auto editor = delegate()) editor->validate();
}

void EDPostEditorHeaderCell::textFieldDidChange(const UIActionTargetPtr &) {
  if (m_post) m_post->setTitle(m_titleTextField->rightTextField()->text());
  if (const auto editor = delegate()) editor->validate();
}

void EDPostEditorHeaderCell::textFieldDidBeginEditing(const UITextFieldPtr &) {
  if (const auto editor = delegate())
    editor->scrollRectToVisibleInViewVerticalPadding(m_basicInfoContainer->frame(), contentView(), 5);
}

bool EDPostEditorHeaderCell::textFieldShouldReturn(const UITextFieldPtr &) {
  m_titleTextField->resignFirstResponder();
  m_messageTextView->becomeFirstResponder();
  return false;
}

void EDPostEditorHeaderCell::textViewDidBeginEditing(const UITextViewPtr &) {
  if (const auto editor = delegate())
    editor->scrollRectToVisibleInViewVerticalPadding(m_messageTextView->UIView::frame(), contentView(), 5);
  if (showsPlaceholder()) {
    m_messageTextView->setText(QString());
    m_messageTextView->setTextColor(UIColor::blackColor());
  }
}

void EDPostEditorHeaderCell::textViewDidEndEditing(const UITextViewPtr &) {
  if (m_messageTextView->text().isEmpty()) showPlaceholder();
}
