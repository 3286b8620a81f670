#pragma once
// The notepad pane: a segmented control (0 posts, 1 assignments), the content view the lists go
// into, a Done button (phone) and a footer with the unread count and the last refresh time. The
// notepad screens make it and register the maker; until then make() logs once and answers nil.

#include "UIKit/UIView.h"

#include <functional>
#include <memory>

class UIButton;
class UILabel;
class UISegmentedControl;
class EDNotepadView;
using EDNotepadViewPtr = std::shared_ptr<EDNotepadView>;

class EDNotepadView : public UIView {
public:
  using Maker = std::function<EDNotepadViewPtr(const CGRect &frame)>;
  // initWithFrame:.
  static EDNotepadViewPtr make(const CGRect &frame);
  static void setMaker(Maker maker);

  virtual std::shared_ptr<UIButton> doneButton() = 0;
  virtual std::shared_ptr<UISegmentedControl> segmentedControl() = 0;
  virtual UIViewPtr contentView() = 0;
  virtual UIViewPtr footerView() = 0;
  virtual std::shared_ptr<UILabel> unreadLabel() = 0;
  virtual void setTopOffset(CGFloat offset) = 0;
  virtual void updateLastRefreshTime() = 0;

protected:
  using UIView::UIView;
};
