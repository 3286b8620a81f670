#pragma once
// The notepad's footer: when the live courses were last refreshed and, when the owner shows it, how
// many of their posts are unread; a hairline along its top.

#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>

class EDNotepadFooterView;
using EDNotepadFooterViewPtr = std::shared_ptr<EDNotepadFooterView>;

class EDNotepadFooterView : public UIView {
public:
  static EDNotepadFooterViewPtr viewWithFrame(const CGRect &frame);
  using UIView::UIView;

  // Made on first use.
  const UILabelPtr &updateLabel();
  const UILabelPtr &unreadLabel();
  const UIViewPtr &topDivider() const { return m_topDivider; }

  void layoutSubviews() override;

private:
  UILabelPtr m_updateLabel, m_unreadLabel;
  UIViewPtr m_topDivider;
};
