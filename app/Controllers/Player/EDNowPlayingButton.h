#pragma once
// The now-playing bar button: a control that sends touch-up-inside actions, at least 75 points
// wide once fitted, its content laid out without top and bottom insets. The player's installer
// registers the maker; until then make() logs once and answers nil.

#include "Views/QVNowPlayingButton.h"

#include <functional>
#include <memory>

class EDNowPlayingButton : public QVNowPlayingButton {
public:
  using Maker = std::function<std::shared_ptr<EDNowPlayingButton>(const CGRect &frame)>;
  // initWithFrame:.
  static std::shared_ptr<EDNowPlayingButton> make(const CGRect &frame);
  // An empty maker unregisters.
  static void setMaker(Maker maker);
  // The application's button (what the installer registers).
  static std::shared_ptr<EDNowPlayingButton> create(const CGRect &frame);

  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;

protected:
  explicit EDNowPlayingButton(const CGRect &frame) : QVNowPlayingButton(frame) {}
};
