#include "Shell/Views/TextEntry/EDCellTextField.h"

#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

EDCellTextFieldPtr EDCellTextField::make(const CGRect &frame, const QString &title, const QString &placeholderText) {
  auto row = std::make_shared<EDCellTextField>(frame, title, placeholderText);
  row->finishInit();
  return row;
}

EDCellTextField::EDCellTextField(const CGRect &frame, const QString &title, const QString &placeholderText)
    : UIView(frame), m_title(title), m_placeholderText(placeholderText) {}

void EDCellTextField::finishInit() {
  setBackgroundColor(UIColor::whiteColor());
  m_borderColor = EDThemeNotebook::sharedTheme()->cellButtonBorderColor();
  m_topBorder = std::make_shared<UIView>(CGRectZero);
  m_topBorder->setBackgroundColor(m_borderColor);
  m_bottomBorder = std::make_shared<UIView>(CGRectZero);
  m_bottomBorder->setBackgroundColor(m_borderColor);
  m_rightTextField = std::make_shared<UITextField>();
  m_rightTextField->setTextAlignment(NSTextAlignmentLeft);
  m_rightTextField->setPlaceholder(m_placeholderText);
  m_leftLabel = std::make_shared<UILabel>();
  // Shrinks as far as the title needs to fit.
  m_leftLabel->setAdjustsFontSizeToFitWidth(true);
  m_leftLabel->setMinimumScaleFactor(0.01);
  m_leftLabel->setTextAlignment(NSTextAlignmentLeft);
  m_leftLabel->setClipsToBounds(true);
  m_leftLabel->setText(m_title);
  if (m_leftMarginLabel == 0) m_leftMarginLabel = 12;
  m_rightMarginLabel = 2;
  m_labelColor = UIColor::blackColor();
  m_labelWidth = 141;
  addSubview(m_leftLabel);
  addSubview(m_rightTextField);
  addSubview(m_topBorder);
  addSubview(m_bottomBorder);
}

void EDCellTextField::setTopBorderHidden(bool hidden) {
  m_topBorderHidden = hidden;
  setNeedsLayout();
}

void EDCellTextField::setBottomBorderHidden(bool hidden) {
  m_bottomBorderHidden = hidden;
  setNeedsLayout();
}

void EDCellTextField::setHideLeftLabel(bool hide) {
  m_hideLeftLabel = hide;
  setNeedsLayout();
}

void EDCellTextField::setBorderInsets(const UIEdgeInsets &insets) {
  m_borderInsets = insets;
  setNeedsLayout();
}

void EDCellTextField::setBorderColor(const UIColorPtr &color) {
  m_borderColor = color;
  m_topBorder->setBackgroundColor(color);
  m_bottomBorder->setBackgroundColor(color);
  setNeedsLayout();
}

void EDCellTextField::setLabelColor(const UIColorPtr &color) {
  m_labelColor = color;
  m_leftLabel->setTextColor(color);
  setNeedsLayout();
}

void EDCellTextField::setLabelWidth(CGFloat width) {
  m_labelWidth = width;
  setNeedsLayout();
}

void EDCellTextField::setLeftMarginLabel(CGFloat margin) {
  m_leftMarginLabel = margin;
  setNeedsLayout();
}

void EDCellTextField::setRightMarginLabel(CGFloat margin) {
  m_rightMarginLabel = margin;
  setNeedsLayout();
}

bool EDCellTextField::isFirstResponder() const { return m_rightTextField->isFirstResponder(); }
bool EDCellTextField::canBecomeFirstResponder() const { return m_rightTextField->canBecomeFirstResponder(); }
bool EDCellTextField::becomeFirstResponder() { return m_rightTextField->becomeFirstResponder(); }
bool EDCellTextField::canResignFirstResponder() const { return m_rightTextField->canResignFirstResponder(); }
bool EDCellTextField::resignFirstResponder() { return m_rightTextField->resignFirstResponder(); }

void EDCellTextField::layoutSubviews() {
  UIView::layoutSubviews();
  const CGRect b = bounds();
  const UIEdgeInsets &i = m_borderInsets;
  const CGFloat px = ED::onePixelForMainScreen();
  if (!m_topBorderHidden) m_topBorder->setFrame(CGRectMake(i.left, i.top, b.size.width - (i.left + i.right), px));
  if (!m_bottomBorderHidden)
    m_bottomBorder->setFrame(CGRectMake(i.left, b.size.height - px - i.bottom, b.size.width - (i.left + i.right), px));
  layoutLeftTitle();
  m_rightTextField->sizeToFit();
  const auto self = std::static_pointer_cast<UIView>(shared_from_this());
  CGRect field = ED::verticallyCenteredFrameForChildFrame(self, m_rightTextField->frame());
  field = CGRectIntegral(ED::rightAlignedFrame(m_leftLabel, field, m_rightMarginLabel));
  field.size.width = b.size.width - field.origin.x;
  m_rightTextField->setFrame(field);
}

void EDCellTextField::layoutLeftTitle() {
  m_leftLabel->setTextColor(m_labelColor);
  m_leftLabel->sizeToFit();
  CGRect frame = ED::verticallyCenteredFrameForChildFrame(std::static_pointer_cast<UIView>(shared_from_this()),
                                                          m_leftLabel->frame());
  frame.origin.x = m_leftMarginLabel;
  frame.size.width = m_hideLeftLabel ? 0 : m_labelWidth - m_leftMarginLabel - m_rightMarginLabel;
  m_leftLabel->setFrame(CGRectIntegral(frame));
}
