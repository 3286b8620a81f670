#pragma once
// A text view that tells its delegate when backspace is pressed with the caret at the very start,
// and when the user pastes; it can leave the paste itself to the delegate.

#include "UIKit/UITextView.h"

#include <memory>

class EDTextView;
using EDTextViewPtr = std::shared_ptr<EDTextView>;

class EDTextViewDelegate : public UITextViewDelegate {
public:
  // Backspace with an empty selection at the beginning of the text (nothing was deleted).
  virtual void textViewDidDetectBackspaceAtTheBeginningOfText(const EDTextViewPtr &textView) { (void)textView; }
  // After a paste (made or, without processPaste, left to the delegate).
  virtual void textViewDidRequestPaste(const EDTextViewPtr &textView) { (void)textView; }
};

class EDTextView : public UITextView {
public:
  explicit EDTextView(const CGRect &frame = CGRectZero, const NSTextContainerPtr &textContainer = nullptr);

  // YES unless set: a paste inserts the pasteboard's text before the delegate hears of it.
  bool processPaste() const { return m_processPaste; }
  void setProcessPaste(bool processPaste) { m_processPaste = processPaste; }

  // Kept by the base's delegate property; a delegate of another kind is not told of the two
  // signals.
  std::shared_ptr<EDTextViewDelegate> delegate() const;
  void setDelegate(const std::weak_ptr<EDTextViewDelegate> &delegate) { UITextView::setDelegate(delegate); }

  void deleteBackward() override;
  void paste(const UIActionTargetPtr &sender) override;

private:
  EDTextViewPtr self() { return std::static_pointer_cast<EDTextView>(shared_from_this()); }

  bool m_processPaste = true;
};
