#pragma once
// A form row that edits several lines, with a placeholder over the text while it is empty. Each
// change reaches the delegate as the whole new text before the view shows it.

#include "Shell/Tables/EDTitleCell.h"

#include "UIKit/UITextView.h"

class EDTextViewCell;

class EDTextViewCellDelegate {
public:
  virtual ~EDTextViewCellDelegate() = default;
  virtual void textViewCellBecameActive(EDTextViewCell *cell) = 0;
  virtual void textViewCellChangedText(EDTextViewCell *cell, const QString &text) = 0;
};

class EDTextViewCell : public EDTitleCell, public UITextViewDelegate {
public:
  static constexpr CGFloat kRowHeight = 150;

  explicit EDTextViewCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                          const QString &reuseIdentifier = {});

  CGFloat rowHeight() const override { return kRowHeight; }

  const UITextViewPtr &textView() const { return m_textView; }
  void setTextView(const UITextViewPtr &textView);
  const std::shared_ptr<UILabel> &placeholderLabel() const { return m_placeholderLabel; }
  std::shared_ptr<EDTextViewCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDTextViewCellDelegate> &delegate) { m_delegate = delegate; }

  // Also puts the text into the view.
  void setText(const QString &text) override;
  void setPlaceholderText(const QString &placeholderText) override;
  // The placeholder shows only over an empty view.
  void updateText() override;
  void layoutSubviews() override;

  // UITextViewDelegate.
  void textViewDidBeginEditing(const UITextViewPtr &textView) override;
  void textViewDidEndEditing(const UITextViewPtr &textView) override;
  bool shouldChangeTextInRangeReplacementText(const UITextViewPtr &textView, NSRange range,
                                              const QString &text) override;
  void textViewDidChange(const UITextViewPtr &textView) override;

protected:
  void initCommon() override;

private:
  UITextViewPtr m_textView;
  std::shared_ptr<UILabel> m_placeholderLabel;
  std::weak_ptr<EDTextViewCellDelegate> m_delegate;
};
