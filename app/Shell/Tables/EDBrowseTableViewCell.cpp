#include "Shell/Tables/EDBrowseTableViewCell.h"

#include "Device/QVDevice.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <cmath>

EDBrowseTableViewCell::EDBrowseTableViewCell(UITableViewCellStyle style, const QString &reuseIdentifier)
    : EDTableViewCell(style, reuseIdentifier), m_iconImageView(std::make_shared<UIImageView>()),
      m_titleLabel(std::make_shared<UILabel>()), m_countLabel(std::make_shared<UILabel>()),
      m_cellRightMargin(QVDeviceIsPadIdiom() ? 10 : 5) {
  m_iconImageView->setContentMode(UIViewContentModeCenter);
  m_titleLabel->setFont(UIFont::systemFontOfSize(16));
  m_titleLabel->setTextColor(UIColor::blackColor());
  m_titleLabel->setBackgroundColor(UIColor::clearColor());
  m_countLabel->setFont(UIFont::systemFontOfSize(16));
  m_countLabel->setTextColor(UIColor::colorWithWhite(146 / 255.0, 1));
  m_countLabel->setBackgroundColor(UIColor::clearColor());
  m_countLabel->setTextAlignment(NSTextAlignmentLeft);
}

void EDBrowseTableViewCell::initCommon() {
  EDTableViewCell::initCommon();
  contentView()->addSubview(m_iconImageView);
  contentView()->addSubview(m_titleLabel);
  contentView()->addSubview(m_countLabel);
}

void EDBrowseTableViewCell::setIconTitleGap(CGFloat gap) {
  m_iconTitleGap = gap;
  setNeedsLayout();
}

void EDBrowseTableViewCell::layoutSubviews() {
  const UIImagePtr icon = m_iconImageView->image();
  const CGFloat textStart = m_cellLeftMargin + (icon ? icon->size().width + m_iconTitleGap : 0);
  setCustomSeparatorLeftMargin(textStart);
  EDTableViewCell::layoutSubviews();
  const CGRect c = contentView()->bounds();
  if (icon) {
    m_iconImageView->sizeToFit();
    CGRect frame = m_iconImageView->frame();
    frame.origin = CGPointMake(m_cellLeftMargin, std::floor((c.size.height - frame.size.height) * 0.5));
    m_iconImageView->setFrame(frame);
  }
  const bool showsCount = !m_countLabel->text().isEmpty();
  if (showsCount) {
    m_countLabel->sizeToFit();
    CGRect frame = m_countLabel->frame();
    frame.origin = CGPointMake(c.size.width - m_cellRightMargin - frame.size.width,
                               std::floor((c.size.height - frame.size.height) * 0.5));
    m_countLabel->setFrame(frame);
  }
  m_titleLabel->sizeToFit();
  CGRect title = m_titleLabel->frame();
  const CGFloat right = showsCount ? CGRectGetMinX(m_countLabel->frame()) - 10 : CGRectGetMaxX(c) - m_cellRightMargin;
  title.origin = CGPointMake(textStart, std::floor((c.size.height - title.size.height) * 0.5));
  title.size.width = std::floor(right - textStart);
  m_titleLabel->setFrame(title);
}
