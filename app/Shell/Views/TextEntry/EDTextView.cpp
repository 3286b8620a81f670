#include "Shell/Views/TextEntry/EDTextView.h"

EDTextView::EDTextView(const CGRect &frame, const NSTextContainerPtr &textContainer)
    : UITextView(frame, textContainer) {}

std::shared_ptr<EDTextViewDelegate> EDTextView::delegate() const {
  return std::dynamic_pointer_cast<EDTextViewDelegate>(UITextView::delegate());
}

void EDTextView::deleteBackward() {
  const NSRange selection = selectedRange();
  const bool atStart = selection.length == 0 && selection.location == 0;
  // The delegate may drop the last reference to the view.
  const auto keep = self();
  UITextView::deleteBackward();
  if (!atStart) return;
  if (const auto d = delegate()) d->textViewDidDetectBackspaceAtTheBeginningOfText(keep);
}

void EDTextView::paste(const UIActionTargetPtr &sender) {
  const auto keep = self();
  if (m_processPaste) UITextView::paste(sender);
  if (const auto d = delegate()) d->textViewDidRequestPaste(keep);
}
