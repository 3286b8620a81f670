#pragma once
// The toolbar's mini state (a phone in landscape) reaches every view of the bar; views that look
// different in it take this interface on, the rest ignore it.

#include "UIKit/UIView.h"

class QVToolbarMiniBarStateUpdating {
public:
  virtual ~QVToolbarMiniBarStateUpdating() = default;
  virtual void QVToolbarUpdateForMiniBarState(bool mini) = 0;
};

namespace QV {
// Passes the state on when the view answers it; nothing otherwise.
inline void toolbarUpdateForMiniBarState(const UIViewPtr &view, bool mini) {
  if (auto *updating = dynamic_cast<QVToolbarMiniBarStateUpdating *>(view.get()))
    updating->QVToolbarUpdateForMiniBarState(mini);
}
} // namespace QV
