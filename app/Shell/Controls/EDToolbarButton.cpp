#include "Shell/Controls/EDToolbarButton.h"

void EDToolbarButton::QVToolbarUpdateForMiniBarState(bool mini) {
  const bool changed = mini != m_inMiniBar;
  m_inMiniBar = mini;
  CGRect frame = this->frame();
  frame.size.height = mini ? kMiniHeight : kHeight;
  setFrame(frame);
  // The state's images and colours change with it.
  if (changed) stateDidChange();
}

UIControlState EDToolbarButton::state() const {
  const UIControlState base = UIButton::state();
  return m_inMiniBar ? base | UIControlStateApplication : base;
}
