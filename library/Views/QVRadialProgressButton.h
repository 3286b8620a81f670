#pragma once
// A download button showing its progress as a pie sector over a round well image, with the button
// image centred on the well (the pause image while selected).

#include "UIKit/UIButton.h"

class QVRadialProgressButton;
using QVRadialProgressButtonPtr = std::shared_ptr<QVRadialProgressButton>;

class QVRadialProgressButton : public UIButton {
public:
  // initWithFrame:: the well, the button image and the pause image. A view touches its layer only
  // once it is shared, so the images are set here rather than in the bare constructor.
  static QVRadialProgressButtonPtr buttonWithFrame(const CGRect &frame = CGRectZero);
  explicit QVRadialProgressButton(const CGRect &frame = CGRectZero) : UIButton(frame) {}

  float progress() const { return m_progress; }
  void setProgress(float progress);
  // RGB 32/143/254 when none was set.
  UIColorPtr progressColor() const;
  void setProgressColor(const UIColorPtr &color);
  // None by default: the rest of the disc is not drawn.
  UIColorPtr emptyProgressColor() const { return m_emptyProgressColor; }
  void setEmptyProgressColor(const UIColorPtr &color);
  // None by default: the progress colour serves while selected.
  UIColorPtr selectedProgressColor() const { return m_selectedProgressColor; }
  void setSelectedProgressColor(const UIColorPtr &color);

  // The normal state's background image size; zero without one.
  CGSize sizeThatFits(const CGSize &size) const override;
  // The current background image centred in the bounds (their origin not added).
  CGRect backgroundRectForBounds(const CGRect &bounds) const override;
  CGRect contentRectForBounds(const CGRect &bounds) const override { return backgroundRectForBounds(bounds); }
  void drawRect(const CGRect &rect) override;

  // The sector's geometry for the current bounds and progress.
  CGPoint sectorCenter() const;
  CGFloat sectorRadius() const;
  CGFloat sectorEndAngle() const;

protected:
  void stateDidChange() override;

private:
  float m_progress = 0;
  UIColorPtr m_progressColor, m_emptyProgressColor, m_selectedProgressColor;
};
