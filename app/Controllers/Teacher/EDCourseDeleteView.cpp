#include "Controllers/Teacher/EDCourseDeleteView.h"

#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Teacher/LMRLiteCourse.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr NSUInteger kEDCourseDeleteOwner = 4;
constexpr NSUInteger kEDCourseDeleteContributor = 1;
constexpr CGFloat kEDCourseDeleteWidth = 300;
constexpr CGFloat kEDCourseDeleteTitleWidth = 270;
constexpr CGFloat kEDCourseDeleteWarningWidth = 262;
constexpr CGFloat kEDCourseDeleteWarningMaxHeight = 85;
constexpr CGFloat kEDCourseDeleteButtonHeight = 44;

QString EDCourseDelete_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

UITextViewPtr EDCourseDelete_textView(CGFloat sideInset, NSUInteger lines) {
  auto text = std::make_shared<UITextView>();
  text->setEditable(false);
  text->setSelectable(false);
  text->setScrollEnabled(false);
  text->setBackgroundColor(UIColor::clearColor());
  text->setTextContainerInset(UIEdgeInsetsMake(0, sideInset, 0, sideInset));
  text->textContainer()->setMaximumNumberOfLines(lines);
  text->textContainer()->setLineBreakMode(NSLineBreakByTruncatingTail);
  return text;
}

QVariantMap EDCourseDelete_attributes(const UIColorPtr &color, CGFloat fontSize, CGFloat lineHeight) {
  const auto style = ED::mutableParagraphStyleWithExactLineHeight(lineHeight);
  style->setLineBreakMode(NSLineBreakByWordWrapping);
  QVariantMap attributes{{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(fontSize))},
                         {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}};
  if (color) attributes.insert(NSForegroundColorAttributeName, QVariant::fromValue(color));
  return attributes;
}

CGFloat EDCourseDelete_textHeight(const UITextViewPtr &view, CGFloat width) {
  const auto text = view->attributedText();
  if (!text || text->string().isEmpty()) return 0;
  return std::ceil(
      boundingRectWithSize(*text, CGSizeMake(width, CGFLOAT_MAX), NSStringDrawingUsesLineFragmentOrigin).size.height);
}
} // namespace

EDCourseDeleteViewPtr EDCourseDeleteView::make(const CGRect &frame, const std::shared_ptr<LMRLiteCourse> &course) {
  auto view = std::make_shared<EDCourseDeleteView>(frame, course);
  view->build();
  return view;
}

EDCourseDeleteView::EDCourseDeleteView(const CGRect &frame, std::shared_ptr<LMRLiteCourse> course)
    : UIView(frame), m_course(std::move(course)) {}

const QVariantMap &EDCourseDeleteView::deleteDetailAttributes() {
  static const QVariantMap attributes = EDCourseDelete_attributes(UIColor::grayColor(), 12, 17);
  return attributes;
}

const QVariantMap &EDCourseDeleteView::deleteMaterialsAttributes() {
  static const QVariantMap attributes = EDCourseDelete_attributes(nullptr, 14, 18);
  return attributes;
}

void EDCourseDeleteView::setDeleteDetailLabelText(const QString &text) {
  if (text.isNull()) return;
  m_deleteDetailLabel->setAttributedText(std::make_shared<NSAttributedString>(text, deleteDetailAttributes()));
}

void EDCourseDeleteView::setDeleteMaterialsLabelText(const QString &text) {
  if (text.isNull()) return;
  m_deleteMaterialsLabel->setAttributedText(std::make_shared<NSAttributedString>(text, deleteMaterialsAttributes()));
}

void EDCourseDeleteView::build() {
  m_deleteButton = EDCellButton::buttonWithTitle(EDCourseDelete_text("Delete Course"));
  m_deleteButton->setTitleColorForState(UIColor::redColor(), UIControlStateNormal);
  m_deleteButton->setIsTopBorderHidden(false);
  m_deleteButton->setIsBottomBorderHidden(true);
  m_cancelButton = EDCellButton::buttonWithTitle(EDCourseDelete_text("Cancel"));
  m_cancelButton->setIsTopBorderHidden(false);
  m_cancelButton->setIsBottomBorderHidden(false);

  m_titleLabel = std::make_shared<EDLabel>();
  m_titleLabel->setNumberOfLines(3);
  m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
  m_titleLabel->setEdgeInsets(UIEdgeInsetsMake(0, 15, 0, 15));
  m_titleLabel->setFont(UIFont::boldSystemFontOfSize(17));

  m_deleteDetailLabel = EDCourseDelete_textView(11, 5);
  m_deleteMaterialsLabel = EDCourseDelete_textView(-5, 3);
  m_materialsSwitch = std::make_shared<UISwitch>();

  const NSUInteger role = m_course ? m_course->teacherRoleType() : 0;
  if (role == kEDCourseDeleteContributor) {
    m_titleLabel->setText(EDCourseDelete_text("Leave Course?"));
    m_deleteButton->setTitleForState(EDCourseDelete_text("Leave Course"), UIControlStateNormal);
    setDeleteDetailLabelText(EDCourseDelete_text(
        "You will no longer have access to the course in Lumora, and you will no longer receive updates."));
    m_deleteMaterialsLabel->setHidden(true);
    m_materialsSwitch->setHidden(true);
  } else if (role == kEDCourseDeleteOwner) {
    // The name goes in as text, never as a format.
    m_titleLabel->setText(NSStringWithFormat(EDCourseDelete_text("Permanently delete \"%@\"?"), m_course->longName()));
    if (m_course->courseTeacherCount().toLongLong() >= 2)
      setDeleteDetailLabelText(EDCourseDelete_text("DeleteCourseWithContributorsWarning"));
    setDeleteMaterialsLabelText(EDCourseDelete_text("DeleteCourseMaterialsMessage"));
  }
  m_materialsSwitch->setOn(false);

  m_materialsOptionViewContainer = std::make_shared<UIView>();
  m_separator = std::make_shared<UIView>(CGRectMake(0, 0, kEDCourseDeleteWidth, ED::onePixelForMainScreen()));
  m_separator->setBackgroundColor(UIColor::blackColor()->colorWithAlphaComponent(0.2));
  m_materialsOptionViewContainer->addSubview(m_separator);
  m_materialsOptionViewContainer->addSubview(m_deleteMaterialsLabel);
  m_materialsOptionViewContainer->addSubview(m_materialsSwitch);
  for (const UIViewPtr &child : {UIViewPtr(m_titleLabel), UIViewPtr(m_deleteDetailLabel),
                                 m_materialsOptionViewContainer, UIViewPtr(m_deleteButton), UIViewPtr(m_cancelButton)})
    addSubview(child);
}

CGFloat EDCourseDeleteView::titleHeight() const {
  return m_titleLabel->sizeThatFits(CGSizeMake(kEDCourseDeleteTitleWidth, CGFLOAT_MAX)).height;
}

CGFloat EDCourseDeleteView::warningHeight() const {
  return std::min(EDCourseDelete_textHeight(m_deleteDetailLabel, kEDCourseDeleteWarningWidth),
                  kEDCourseDeleteWarningMaxHeight);
}

CGFloat EDCourseDeleteView::materialsTextWidth() const {
  return std::ceil(bounds().size.width - (m_materialsSwitch->frame().size.width + 45));
}

CGFloat EDCourseDeleteView::materialsTextHeight() const {
  return EDCourseDelete_textHeight(m_deleteMaterialsLabel, materialsTextWidth());
}

void EDCourseDeleteView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat width = bounds().size.width;
  m_titleLabel->setFrame(CGRectMake(0, 15, width, titleHeight()));
  const bool warned =
      m_deleteDetailLabel->attributedText() && !m_deleteDetailLabel->attributedText()->string().isEmpty();
  const CGFloat warningTop = CGRectGetMaxY(m_titleLabel->frame()) + (warned ? 15 : 0);
  const CGRect warning = CGRectMake(0, warningTop, width, warningHeight());
  m_deleteDetailLabel->setFrame(warning);

  m_materialsSwitch->sizeToFit();
  const CGSize switchSize = m_materialsSwitch->frame().size;
  const CGFloat separatorHeight = m_separator->frame().size.height;
  const CGFloat textHeight = materialsTextHeight();
  const CGFloat containerHeight = separatorHeight + std::max(switchSize.height, textHeight) + 30;
  const CGFloat belowWarning = CGRectGetMaxY(warning) + 15;
  m_materialsOptionViewContainer->setFrame(CGRectMake(0, belowWarning, width, containerHeight));
  m_materialsOptionViewContainer->setHidden(m_materialsSwitch->isHidden());
  m_materialsSwitch->setFrame(CGRectMake(width - 15 - switchSize.width,
                                         std::round((containerHeight - switchSize.height) / 2), switchSize.width,
                                         switchSize.height));
  m_deleteMaterialsLabel->setFrame(
      CGRectMake(15, std::round((containerHeight - textHeight) / 2), materialsTextWidth(), textHeight));
  CGRect separatorFrame = m_separator->frame();
  separatorFrame.size.width = width;
  m_separator->setFrame(separatorFrame);

  const CGFloat buttonsTop =
      m_materialsSwitch->isHidden() ? belowWarning : CGRectGetMaxY(m_materialsOptionViewContainer->frame());
  m_deleteButton->setFrame(CGRectMake(0, buttonsTop, width, kEDCourseDeleteButtonHeight));
  m_cancelButton->setFrame(CGRectMake(0, CGRectGetMaxY(m_deleteButton->frame()), width, kEDCourseDeleteButtonHeight));
}

CGSize EDCourseDeleteView::sizeThatFits(const CGSize &) const {
  const CGFloat warning = warningHeight();
  CGFloat height = titleHeight() + 30 + warning + (warning > 0 ? 15 : 0);
  if (!m_materialsSwitch->isHidden()) {
    const CGSize switchSize = m_materialsSwitch->sizeThatFits(CGSizeZero);
    const CGFloat textWidth = std::ceil(kEDCourseDeleteWidth - (switchSize.width + 45));
    height += std::max(switchSize.height, EDCourseDelete_textHeight(m_deleteMaterialsLabel, textWidth)) +
              m_separator->frame().size.height + 30;
  }
  return CGSizeMake(kEDCourseDeleteWidth, height + 2 * kEDCourseDeleteButtonHeight);
}
