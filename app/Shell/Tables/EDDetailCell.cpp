#include "Shell/Tables/EDDetailCell.h"

#include "UIKit/UIColor.h"

EDDetailCell::EDDetailCell(UITableViewCellStyle style, const QString &reuseIdentifier)
    : EDTitleCell(style, reuseIdentifier), m_detailLabel(std::make_shared<UILabel>()) {
  m_detailLabel->setTextAlignment(NSTextAlignmentRight);
  m_detailLabel->setBackgroundColor(UIColor::clearColor());
  innerContentView()->addSubview(m_detailLabel);
}

void EDDetailCell::initCommon() {
  EDTitleCell::initCommon();
  m_detailLabel->setFont(detailFont());
}

UIColorPtr EDDetailCell::detailColor() const { return UIColor::colorWithRed(56 / 255.0, 84 / 255.0, 135 / 255.0, 1); }

void EDDetailCell::updateText() {
  if (!text().isNull()) {
    m_detailLabel->setText(text());
    m_detailLabel->setTextColor(detailColor());
    m_showingPlaceholder = false;
  } else {
    m_detailLabel->setText(placeholderText());
    m_detailLabel->setTextColor(detailPlaceholderColor());
    m_showingPlaceholder = true;
  }
  setNeedsLayout();
}

void EDDetailCell::layoutSubviews() {
  EDTitleCell::layoutSubviews();
  CGRect frame = innerContentView()->bounds();
  if (m_showingPlaceholder) {
    frame.origin.x += 2;
    frame.size.width -= 2;
  }
  m_detailLabel->setFrame(frame);
}
