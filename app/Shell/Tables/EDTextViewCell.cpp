#include "Shell/Tables/EDTextViewCell.h"

#include "UIKit/UIColor.h"

EDTextViewCell::EDTextViewCell(UITableViewCellStyle style, const QString &reuseIdentifier)
    : EDTitleCell(style, reuseIdentifier), m_textView(std::make_shared<UITextView>()),
      m_placeholderLabel(std::make_shared<UILabel>()) {
  m_textView->setBackgroundColor(UIColor::clearColor());
  m_placeholderLabel->setBackgroundColor(UIColor::clearColor());
  // The placeholder lies above the text.
  innerContentView()->addSubview(m_textView);
  innerContentView()->addSubview(m_placeholderLabel);
}

void EDTextViewCell::initCommon() {
  EDTitleCell::initCommon();
  m_textView->setDelegate(std::dynamic_pointer_cast<UITextViewDelegate>(shared_from_this()));
  m_textView->setFont(detailFont());
  m_textView->setTextColor(detailColor());
  m_placeholderLabel->setFont(detailFont());
  m_placeholderLabel->setTextColor(detailPlaceholderColor());
}

void EDTextViewCell::setTextView(const UITextViewPtr &textView) {
  if (textView == m_textView) return;
  if (m_textView) m_textView->removeFromSuperview();
  m_textView = textView;
  if (textView) innerContentView()->insertSubviewBelowSubview(textView, m_placeholderLabel);
  setNeedsLayout();
}

void EDTextViewCell::setText(const QString &text) {
  EDTitleCell::setText(text);
  if (m_textView) m_textView->setText(text);
  updateText();
}

void EDTextViewCell::setPlaceholderText(const QString &placeholderText) {
  EDTitleCell::setPlaceholderText(placeholderText);
  m_placeholderLabel->setText(placeholderText);
}

void EDTextViewCell::updateText() { m_placeholderLabel->setHidden(m_textView && !m_textView->text().isEmpty()); }

void EDTextViewCell::layoutSubviews() {
  EDTitleCell::layoutSubviews();
  const CGRect inner = innerContentView()->bounds();
  if (m_textView)
    m_textView->setFrame(CGRectMake(inner.origin.x - 8, inner.origin.y, inner.size.width + 8, inner.size.height));
  m_placeholderLabel->sizeToFit();
  CGRect frame = m_placeholderLabel->frame();
  frame.origin = CGPointMake(2, 8);
  m_placeholderLabel->setFrame(frame);
}

void EDTextViewCell::textViewDidBeginEditing(const UITextViewPtr &) {
  if (auto delegate = m_delegate.lock()) delegate->textViewCellBecameActive(this);
  updateText();
}

void EDTextViewCell::textViewDidEndEditing(const UITextViewPtr &) { updateText(); }

bool EDTextViewCell::shouldChangeTextInRangeReplacementText(const UITextViewPtr &textView, NSRange range,
                                                            const QString &text) {
  const QString changed = textView->text().replace(qsizetype(range.location), qsizetype(range.length), text);
  if (auto delegate = m_delegate.lock()) delegate->textViewCellChangedText(this, changed);
  return true;
}

void EDTextViewCell::textViewDidChange(const UITextViewPtr &) { updateText(); }
