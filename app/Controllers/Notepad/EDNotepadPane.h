#pragma once
// The notepad pane: the Posts / Assignments switch at the top, the content view the study screen
// puts the chosen list into, the Done button on the phone and the footer (which hangs below the
// pane: the owner leaves 44 points for it). The update time follows each full refresh of the live
// courses.

#include "Controllers/Notepad/EDNotepadFooterView.h"
#include "Controllers/Posts/EDNotepadView.h"

#include "UIKit/UIButton.h"
#include "UIKit/UISegmentedControl.h"

#include <memory>

class EDNotepadPane : public EDNotepadView {
public:
  static EDNotepadViewPtr viewWithFrame(const CGRect &frame);
  explicit EDNotepadPane(const CGRect &frame) : EDNotepadView(frame) {}
  ~EDNotepadPane() override;

  std::shared_ptr<UIButton> doneButton() override { return m_doneButton; }
  std::shared_ptr<UISegmentedControl> segmentedControl() override { return m_segmentedControl; }
  UIViewPtr contentView() override { return m_contentView; }
  UIViewPtr footerView() override { return m_footerView; }
  std::shared_ptr<UILabel> unreadLabel() override { return m_footerView->unreadLabel(); }
  const EDNotepadFooterViewPtr &notepadFooterView() const { return m_footerView; }
  CGFloat topOffset() const { return m_topOffset; }
  void setTopOffset(CGFloat offset) override;
  static constexpr CGFloat segmentedToContentPad = 6;
  // The stored time of the last full refresh of the live courses, when there is one.
  void updateLastRefreshTime() override;

  void layoutSubviews() override;

private:
  void finishInit();

  std::shared_ptr<UIButton> m_doneButton;
  std::shared_ptr<UISegmentedControl> m_segmentedControl;
  UIViewPtr m_contentView;
  EDNotepadFooterViewPtr m_footerView;
  CGFloat m_topOffset = 0;
};
