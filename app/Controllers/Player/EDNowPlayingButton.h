#pragma once
// The now-playing bar button: a control that sends touch-up-inside actions, at least 75 points
// wide once fitted, its content laid out without top and bottom insets. The player makes the
// real button and registers its maker; until then make() logs once and answers nil.

#include "UIKit/UIButton.h"

#include <functional>
#include <memory>

class EDNowPlayingButton : public UIButton {
public:
  using Maker = std::function<std::shared_ptr<EDNowPlayingButton>(const CGRect &frame)>;
  // initWithFrame:.
  static std::shared_ptr<EDNowPlayingButton> make(const CGRect &frame);
  // An empty maker unregisters.
  static void setMaker(Maker maker);

protected:
  explicit EDNowPlayingButton(const CGRect &frame) : UIButton(UIButtonTypeCustom, frame) {}
};
