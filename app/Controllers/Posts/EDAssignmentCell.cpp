#include "EDAssignmentCell.h"

#include "Controllers/Posts/EDAssignmentWidget.h"

#include "Model/EDAssignment.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(
    EDAssignmentCell,
    {"_checkButton", [](const EDAssignmentCell &o) { return const_cast<EDAssignmentCell &>(o).checkButton(); }},
    {"_messageLabel", [](const EDAssignmentCell &o) { return const_cast<EDAssignmentCell &>(o).messageLabel(); }},
    {"_courseTitleLabel",
     [](const EDAssignmentCell &o) { return const_cast<EDAssignmentCell &>(o).courseTitleLabel(); }},
    {"_dateLabel", [](const EDAssignmentCell &o) { return const_cast<EDAssignmentCell &>(o).dateLabel(); }},
    {"_materialIconView",
     [](const EDAssignmentCell &o) { return const_cast<EDAssignmentCell &>(o).materialIconView(); }});

namespace {
constexpr CGFloat EDAssignmentCell_inset = 7;
constexpr CGFloat EDAssignmentCell_iconSize = 16;

UIColorPtr EDAssignmentCell_grey() { return UIColor::colorWithWhite(0.4, 1); }

UILabelPtr EDAssignmentCell_label(const UIFontPtr &font, const UIColorPtr &colour) {
  auto label = std::make_shared<UILabel>();
  label->setFont(font);
  label->setTextColor(colour);
  label->setBackgroundColor(UIColor::whiteColor());
  return label;
}
} // namespace

EDAssignmentCell::EDAssignmentCell(UITableViewCellStyle style, const QString &reuseIdentifier)
    : EDTableViewCell(style, reuseIdentifier) {}

EDAssignmentCell::~EDAssignmentCell() {
  if (m_checkButton) m_checkButton->removeTargetActionForControlEvents(nullptr, QString(), UIControlEventAllEvents);
}

std::shared_ptr<EDAssignmentCell> EDAssignmentCell::selfPtr() {
  return std::static_pointer_cast<EDAssignmentCell>(shared_from_this());
}

void EDAssignmentCell::setLeftMargin(CGFloat margin) {
  m_leftMargin = margin;
  setNeedsLayout();
}

void EDAssignmentCell::setRightMargin(CGFloat margin) {
  m_rightMargin = margin;
  setNeedsLayout();
}

std::shared_ptr<EDAssignment> EDAssignmentCell::assignment() const {
  return EDAssignmentCellData::assignmentWithObjectID(m_assignmentObjectID);
}

const UIButtonPtr &EDAssignmentCell::checkButton() {
  NSOverlayDispatch<UIButtonPtr()>(*this, NS_SELECTOR("checkButton"), [&]() -> UIButtonPtr {
    if (!m_checkButton) {
      finishInit();
      m_checkButton = EDAssignmentWidget::checkboxButton();
      m_checkButton->addTargetActionForControlEvents(selfPtr(), QStringLiteral("checkboxButtonWasChecked:"),
                                                     &EDAssignmentCell::checkboxButtonWasChecked,
                                                     UIControlEventTouchUpInside);
      contentView()->addSubview(m_checkButton);
    }
    return m_checkButton;
  });
  return m_checkButton;
}

const UILabelPtr &EDAssignmentCell::messageLabel() {
  if (!m_messageLabel) {
    m_messageLabel = EDAssignmentCell_label(UIFont::boldSystemFontOfSize(15), UIColor::blackColor());
    m_messageLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
    contentView()->addSubview(m_messageLabel);
  }
  return m_messageLabel;
}

const UILabelPtr &EDAssignmentCell::courseTitleLabel() {
  if (!m_courseTitleLabel) {
    m_courseTitleLabel = EDAssignmentCell_label(UIFont::boldSystemFontOfSize(12), EDAssignmentCell_grey());
    contentView()->addSubview(m_courseTitleLabel);
  }
  return m_courseTitleLabel;
}

const UILabelPtr &EDAssignmentCell::dateLabel() {
  if (!m_dateLabel) {
    m_dateLabel = EDAssignmentCell_label(UIFont::systemFontOfSize(12), EDAssignmentCell_grey());
    contentView()->addSubview(m_dateLabel);
  }
  return m_dateLabel;
}

const UIImageViewPtr &EDAssignmentCell::materialIconView() {
  if (!m_materialIconView) {
    m_materialIconView =
        std::make_shared<UIImageView>(CGRectMake(0, 0, EDAssignmentCell_iconSize, EDAssignmentCell_iconSize));
    contentView()->addSubview(m_materialIconView);
  }
  return m_materialIconView;
}

void EDAssignmentCell::setData(const EDTableCellDataPtr &data) {
  const auto cellData = std::dynamic_pointer_cast<EDAssignmentCellData>(data);
  m_assignmentObjectID = cellData ? cellData->assignmentObjectID() : nullptr;
  const auto current = assignment();
  const auto post = current ? current->post() : nullptr;
  const auto course = post ? post->course() : nullptr;
  courseTitleLabel()->setText(course ? course->shortName() : QString());
  messageLabel()->setText(current ? current->message() : QString());
  checkButton()->setSelected(current && current->isCompleted());
  materialIconView()->setImage(cellData ? cellData->typeIcon() : nullptr);
  dateLabel()->setText(current && current->hasSpecifiedDueTime() && current->dueTime()
                           ? EDAssignmentWidget::dueStringWithDate(*current->dueTime())
                           : QString());
  checkForOverdue();
}

void EDAssignmentCell::checkForOverdue() {
  const auto &label = dateLabel();
  label->setFont(UIFont::systemFontOfSize(12));
  const auto current = assignment();
  label->setTextColor(current && current->isOverdue() ? UIColor::colorWithRed(219 / 255.0, 17 / 255.0, 19 / 255.0, 1)
                                                      : EDAssignmentCell_grey());
  setNeedsLayout();
}

void EDAssignmentCell::checkboxButtonWasChecked(const std::shared_ptr<UIButton> &button) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("checkboxButtonWasChecked:"), [&] {
    const auto &check = button ? button : checkButton();
    check->setSelected(!check->isSelected());
    if (const auto d = delegate()) d->assignmentCellCheckboxWasTapped(this, check.get());
  });
}

void EDAssignmentCell::layoutSubviews() {
  EDTableViewCell::layoutSubviews();
  const CGRect b = contentView()->bounds();
  const CGFloat H = b.size.height, W = b.size.width;
  const auto &check = checkButton();
  const CGSize checkSize = check->frame().size;
  check->setFrame(CGRectMake(m_leftMargin, std::floor((H - checkSize.height) / 2), checkSize.width, checkSize.height));

  // The glyph's place is kept without a material.
  const auto &icon = materialIconView();
  icon->setFrame(CGRectMake(W - m_rightMargin - EDAssignmentCell_iconSize, H - EDAssignmentCell_inset - EDAssignmentCell_iconSize,
                            EDAssignmentCell_iconSize, EDAssignmentCell_iconSize));

  const auto &message = messageLabel();
  message->sizeToFit();
  const CGFloat messageX = CGRectGetMaxX(check->frame()) + 6;
  message->setFrame(CGRectMake(messageX, EDAssignmentCell_inset, icon->frame().origin.x - 6 - messageX,
                               message->frame().size.height));
  const CGFloat messageRight = CGRectGetMaxX(message->frame());

  const auto &date = dateLabel();
  const bool hasDate = !date->text().isEmpty();
  date->setHidden(!hasDate);
  if (hasDate) {
    date->sizeToFit();
    const CGSize size = date->frame().size;
    date->setFrame(CGRectMake(messageRight - size.width, H - EDAssignmentCell_inset - size.height, size.width, size.height));
  }

  const auto &course = courseTitleLabel();
  course->sizeToFit();
  const CGFloat courseRight = hasDate ? date->frame().origin.x - 6 : messageRight;
  const CGSize courseSize = course->frame().size;
  course->setFrame(CGRectMake(messageX, H - EDAssignmentCell_inset - courseSize.height,
                              std::max<CGFloat>(0, std::min(courseSize.width, courseRight - messageX)), courseSize.height));
}
