#pragma once
// Slides the new view in from one edge while the old view leaves by the opposite one, fading out;
// the kit's stack container pushes with type 1 and pops with it reversed.

#include "Transitions/QVViewControllerTransition.h"

enum QVSlideTransitionType : NSInteger {
  QVSlideTransitionTypeRight = 0,
  QVSlideTransitionTypeLeft = 1,
  QVSlideTransitionTypeDown = 2,
  QVSlideTransitionTypeUp = 3,
};

class QVSlideTransition : public QVViewControllerTransition {
public:
  QVSlideTransition() : QVViewControllerTransition(Animating{}) {}
  static std::shared_ptr<QVSlideTransition> transition() { return std::make_shared<QVSlideTransition>(); }

  // Another value moves neither view; the old one still fades.
  NSInteger type() const { return m_type; }
  void setType(NSInteger type) { m_type = type; }

protected:
  void prepareTransition() override;
  void performTransition() override;
  void cleanupTransition() override;
  QVTransitionPtr newInstance() const override { return std::make_shared<QVSlideTransition>(); }
  void copySettingsTo(QVTransition &copy) const override;

private:
  // The frame `frame` takes with its slid coordinate at `sign` times the to view's width or
  // height (+1 where the new view starts, −1 where the old one ends, both flipped by reverse).
  CGRect slid(CGRect frame, CGFloat sign);

  NSInteger m_type = QVSlideTransitionTypeRight;
};
