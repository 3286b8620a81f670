#pragma once
// A white form row: a title on the left and a text field running to the right edge, between
// optional one-pixel lines.

#include "UIKit/UIColor.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIView.h"

#include <memory>

class EDCellTextField;
using EDCellTextFieldPtr = std::shared_ptr<EDCellTextField>;

class EDCellTextField : public UIView {
public:
  // initWithFrame:title:placeholderText: (initWithFrame: passes no title and no placeholder).
  static EDCellTextFieldPtr make(const CGRect &frame, const QString &title = {}, const QString &placeholderText = {});
  // Use make: the subviews join the row once it is shared.
  EDCellTextField(const CGRect &frame, const QString &title, const QString &placeholderText);

  const UILabelPtr &leftLabel() const { return m_leftLabel; }
  const UITextFieldPtr &rightTextField() const { return m_rightTextField; }
  const UIViewPtr &topBorder() const { return m_topBorder; }
  const UIViewPtr &bottomBorder() const { return m_bottomBorder; }

  // A hidden line is not laid out (a line hidden right after creation keeps its zero frame).
  bool isTopBorderHidden() const { return m_topBorderHidden; }
  void setTopBorderHidden(bool hidden);
  bool isBottomBorderHidden() const { return m_bottomBorderHidden; }
  void setBottomBorderHidden(bool hidden);
  // The label then has no width and the field starts at leftMarginLabel + rightMarginLabel.
  bool hideLeftLabel() const { return m_hideLeftLabel; }
  void setHideLeftLabel(bool hide);
  UIEdgeInsets borderInsets() const { return m_borderInsets; }
  void setBorderInsets(const UIEdgeInsets &insets);
  UIColorPtr borderColor() const { return m_borderColor; }
  void setBorderColor(const UIColorPtr &color);
  UIColorPtr labelColor() const { return m_labelColor; }
  void setLabelColor(const UIColorPtr &color);
  CGFloat labelWidth() const { return m_labelWidth; }
  void setLabelWidth(CGFloat width);
  CGFloat leftMarginLabel() const { return m_leftMarginLabel; }
  void setLeftMarginLabel(CGFloat margin);
  CGFloat rightMarginLabel() const { return m_rightMarginLabel; }
  void setRightMarginLabel(CGFloat margin);

  // The text field's answers.
  bool isFirstResponder() const override;
  bool canBecomeFirstResponder() const override;
  bool becomeFirstResponder() override;
  bool canResignFirstResponder() const override;
  bool resignFirstResponder() override;

  void layoutSubviews() override;
  void layoutLeftTitle();

private:
  void finishInit();

  QString m_title, m_placeholderText; // until finishInit
  UILabelPtr m_leftLabel;
  UITextFieldPtr m_rightTextField;
  UIViewPtr m_topBorder;
  UIViewPtr m_bottomBorder;
  bool m_topBorderHidden = false;
  bool m_bottomBorderHidden = false;
  bool m_hideLeftLabel = false;
  UIEdgeInsets m_borderInsets{};
  UIColorPtr m_borderColor;
  UIColorPtr m_labelColor;
  CGFloat m_labelWidth = 0;
  CGFloat m_leftMarginLabel = 0;
  CGFloat m_rightMarginLabel = 0;
};
