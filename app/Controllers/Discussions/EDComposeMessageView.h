#pragma once
// The reply bar at the foot of a discussion: a bordered text view and the "Reply" button, which a
// spinner replaces while a reply is being sent, under a hairline.

#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UITextView.h"

class EDComposeMessageView : public UIView {
public:
  static std::shared_ptr<EDComposeMessageView> make(const CGRect &frame);
  explicit EDComposeMessageView(const CGRect &frame = CGRectZero);

  const UITextViewPtr &textView() const { return m_textView; }
  const UIButtonPtr &submitButton() const { return m_submitButton; }
  const std::shared_ptr<UIActivityIndicatorView> &submittingSpinner() const { return m_submittingSpinner; }
  const UIViewPtr &topSeparator() const { return m_topSeparator; }
  bool showSubmittingSpinner() const { return m_showSubmittingSpinner; }
  // YES: the spinner turns in the button's place; NO: the button is back.
  void setShowSubmittingSpinner(bool show);

  void layoutSubviews() override;

private:
  void build();

  UITextViewPtr m_textView;
  UIButtonPtr m_submitButton;
  std::shared_ptr<UIActivityIndicatorView> m_submittingSpinner;
  UIViewPtr m_topSeparator;
  bool m_showSubmittingSpinner = false;
};

using EDComposeMessageViewPtr = std::shared_ptr<EDComposeMessageView>;
