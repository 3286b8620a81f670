#pragma once
// The round download indicator: a thin circle, a thick arc growing clockwise from twelve o'clock
// with the progress, and a stop square in the middle that cancels. A button, so that hosts give it
// a tap area far larger than the drawing (negative content insets, a frame beyond the drawing).

#include "UIKit/UIButton.h"

#include <memory>

class EDRadialProgress;
using EDRadialProgressPtr = std::shared_ptr<EDRadialProgress>;

class EDRadialProgressDelegate {
public:
  virtual ~EDRadialProgressDelegate() = default;
  virtual void didTapCancelButton(EDRadialProgress *progress) = 0;
};

class EDRadialProgress : public UIButton {
public:
  // initWithFrame:; made through the factory so that the stop action is wired.
  static EDRadialProgressPtr progressWithFrame(const CGRect &frame);
  explicit EDRadialProgress(const CGRect &frame);

  std::shared_ptr<EDRadialProgressDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDRadialProgressDelegate> &delegate) { m_delegate = delegate; }

  float progress() const { return m_progress; }
  // Clamped to 0…1; the drawing follows only changes of more than 0.01 since it was last drawn.
  void setProgress(float progress);
  // A disabled indicator draws the same and ignores taps.
  void setStoppable(bool stoppable) { setEnabled(stoppable); }
  void stopButtonTapped();

  // Redraws asked for by progress changes (for the drawing budget).
  int redrawRequests() const { return m_redrawRequests; }

  void drawRect(const CGRect &rect) override;

private:
  std::weak_ptr<EDRadialProgressDelegate> m_delegate;
  float m_progress = 0;
  float m_wasProgress = 0;
  int m_redrawRequests = 0;
};
