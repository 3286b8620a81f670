#include "Shell/Tables/EDTextFieldCell.h"

EDTextFieldCell::EDTextFieldCell(UITableViewCellStyle style, const QString &reuseIdentifier)
    : EDTitleCell(style, reuseIdentifier), m_textField(std::make_shared<UITextField>()) {
  m_textField->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
  innerContentView()->addSubview(m_textField);
}

void EDTextFieldCell::initCommon() {
  EDTitleCell::initCommon();
  m_textField->setDelegate(std::dynamic_pointer_cast<UITextFieldDelegate>(shared_from_this()));
}

void EDTextFieldCell::setPlaceholderText(const QString &placeholderText) {
  EDTitleCell::setPlaceholderText(placeholderText);
  m_textField->setPlaceholder(placeholderText);
}

void EDTextFieldCell::prepareForReuse() {
  EDTitleCell::prepareForReuse();
  m_textField->resignFirstResponder();
}

void EDTextFieldCell::layoutSubviews() {
  EDTitleCell::layoutSubviews();
  m_textField->setFrame(innerContentView()->bounds());
}

void EDTextFieldCell::textFieldDidBeginEditing(const UITextFieldPtr &) {
  if (auto delegate = m_delegate.lock()) delegate->textFieldCellBecameActive(this);
}

bool EDTextFieldCell::shouldChangeCharactersInRangeReplacementString(const UITextFieldPtr &textField, NSRange range,
                                                                     const QString &string) {
  const QString changed = textField->text().replace(qsizetype(range.location), qsizetype(range.length), string);
  if (auto delegate = m_delegate.lock()) delegate->textFieldCellChangedText(this, changed);
  return true;
}
