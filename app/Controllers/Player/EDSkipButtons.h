#pragma once
// The player's skip buttons: their artwork with the skip interval in seconds as a small label over
// it ("15"); disabled until the screen enables them, the label dimmed while disabled and white
// while the button is pressed. The screen performs the skip.

#include "UIKit/UIButton.h"

#include <memory>

class EDSkipButton : public UIButton {
public:
  double timeInterval() const { return m_timeInterval; }
  // The label is made on the first change and keeps its first text.
  void setTimeInterval(double seconds);
  UILabelPtr innerLabel() const { return m_innerLabel; }
  void setInnerLabel(const UILabelPtr &label) { m_innerLabel = label; }
  // Always empty: these buttons have no ring.
  UIImageViewPtr spinningOuter() const { return nullptr; }

  void setEnabled(bool enabled) override;
  void layoutSubviews() override;
  // 29 × 35 in the middle of the bounds, one point down.
  CGRect buttonContentFrame() const;

protected:
  explicit EDSkipButton(const CGRect &frame);
  // The interval 15, the artwork and its inset, disabled.
  void initCommon(const QString &image, const QString &selectedImage, CGFloat topInset);

private:
  double m_timeInterval = 0;
  UILabelPtr m_innerLabel;
};

class EDSkipBackButton : public EDSkipButton {
public:
  // A made button (its set-up needs the shared pointer).
  static std::shared_ptr<EDSkipBackButton> make(const CGRect &frame = CGRectZero);
  explicit EDSkipBackButton(const CGRect &frame) : EDSkipButton(frame) {}
};

class EDSkipForwardButton : public EDSkipButton {
public:
  static std::shared_ptr<EDSkipForwardButton> make(const CGRect &frame = CGRectZero);
  explicit EDSkipForwardButton(const CGRect &frame) : EDSkipButton(frame) {}
};
