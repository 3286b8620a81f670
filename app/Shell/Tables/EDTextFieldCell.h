#pragma once
// A form row that edits one line. Each keystroke reaches the delegate as the whole new text before
// the field shows it.

#include "Shell/Tables/EDTitleCell.h"

#include "UIKit/UITextField.h"

class EDTextFieldCell;

class EDTextFieldCellDelegate {
public:
  virtual ~EDTextFieldCellDelegate() = default;
  virtual void textFieldCellBecameActive(EDTextFieldCell *cell) = 0;
  virtual void textFieldCellChangedText(EDTextFieldCell *cell, const QString &text) = 0;
};

class EDTextFieldCell : public EDTitleCell, public UITextFieldDelegate {
public:
  explicit EDTextFieldCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                           const QString &reuseIdentifier = {});

  const UITextFieldPtr &textField() const { return m_textField; }
  std::shared_ptr<EDTextFieldCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDTextFieldCellDelegate> &delegate) { m_delegate = delegate; }

  // Also the field's placeholder. setText only stores the value: the field shows what was typed.
  void setPlaceholderText(const QString &placeholderText) override;

  // A reused row gives up the keyboard.
  void prepareForReuse() override;
  void layoutSubviews() override;

  // UITextFieldDelegate.
  void textFieldDidBeginEditing(const UITextFieldPtr &textField) override;
  bool shouldChangeCharactersInRangeReplacementString(const UITextFieldPtr &textField, NSRange range,
                                                      const QString &string) override;

protected:
  void initCommon() override;

private:
  UITextFieldPtr m_textField;
  std::weak_ptr<EDTextFieldCellDelegate> m_delegate;
};
