#include "Shell/Tables/EDTitleCell.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <cmath>

namespace {

constexpr CGFloat EDTitleCell_kTitleColumnWidth = 120;
// The title stays centred in the first row height, also in taller rows.
constexpr CGFloat EDTitleCell_kTitleBandHeight = 44;

} // namespace

EDTitleCell::EDTitleCell(UITableViewCellStyle style, const QString &reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier), m_innerContentView(std::make_shared<UIView>()),
      m_titleLabel(std::make_shared<UILabel>()) {
  (void)style;
  m_innerContentView->setBackgroundColor(UIColor::clearColor());
  m_titleLabel->setBackgroundColor(UIColor::clearColor());
  m_titleLabel->setTextAlignment(NSTextAlignmentLeft);
  m_titleLabel->setFont(UIFont::boldSystemFontOfSize(16));
  m_titleLabel->setTextColor(UIColor::blackColor());
}

UIFontPtr EDTitleCell::detailFont() const { return UIFont::systemFontOfSize(15); }
UIColorPtr EDTitleCell::detailColor() const { return UIColor::blackColor(); }
UIColorPtr EDTitleCell::detailPlaceholderColor() const { return UIColor::lightGrayColor(); }

void EDTitleCell::finishInit() {
  if (m_initDone) return;
  m_initDone = true;
  initCommon();
}

void EDTitleCell::initCommon() {
  contentView()->addSubview(m_innerContentView);
  contentView()->addSubview(m_titleLabel);
}

void EDTitleCell::didMoveToSuperview() {
  finishInit();
  UITableViewCell::didMoveToSuperview();
}

void EDTitleCell::setPlaceholderText(const QString &placeholderText) {
  m_placeholderText = placeholderText;
  updateText();
}

void EDTitleCell::setText(const QString &text) {
  m_text = text;
  updateText();
}

void EDTitleCell::layoutSubviews() {
  finishInit();
  UITableViewCell::layoutSubviews();
  const CGSize title = m_titleLabel->sizeThatFits(CGSizeZero);
  const CGRect r = CGRectInset(contentView()->bounds(), 10, 4);
  const CGFloat column = std::min(EDTitleCell_kTitleColumnWidth, std::max<CGFloat>(0, r.size.width));
  m_titleLabel->setFrame(
      CGRectMake(r.origin.x, std::trunc((EDTitleCell_kTitleBandHeight - title.height) * 0.5), column, title.height));
  const CGRect rest = CGRectMake(r.origin.x + column, r.origin.y, r.size.width - column, r.size.height);
  m_innerContentView->setFrame(CGRectMake(rest.origin.x + 8, rest.origin.y, rest.size.width - 8, rest.size.height));
}
