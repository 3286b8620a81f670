#include "Controllers/Teacher/Posts/EDPostEditorFooterCell.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

EDPostEditorFooterCellPtr EDPostEditorFooterCell::make(UITableViewCellStyle style, const QString &reuseIdentifier) {
  auto cell = std::make_shared<EDPostEditorFooterCell>(style, reuseIdentifier);
  cell->setBackgroundColor(UIColor::clearColor());
  cell->contentView()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  auto button = UIButton::buttonWithType(UIButtonTypeSystem);
  button->setBackgroundColor(UIColor::whiteColor());
  button->titleLabel()->setFont(UIFont::systemFontOfSize(17));
  button->layer()->setCornerRadius(6);
  button->setClipsToBounds(true);
  button->setTitleForState(NSLocalizedString(QStringLiteral("Add Assignment")), UIControlStateNormal);
  button->addTargetActionForControlEvents(cell, QStringLiteral("addAssignmentButtonTapped:"),
                                          &EDPostEditorFooterCell::addAssignmentButtonTapped, UIControlEventTouchUpInside);
  cell->contentView()->addSubview(button);
  cell->m_addAssignmentButton = std::move(button);
  return cell;
}

void EDPostEditorFooterCell::addAssignmentButtonTapped(const UIActionTargetPtr &) {
  if (const auto listener = delegate()) listener->postEditorFooterCellDidTapAddAssignment(this);
}

void EDPostEditorFooterCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  m_addAssignmentButton->setFrame(CGRectMake(0, kButtonTop, bounds().size.width, kButtonHeight));
}
