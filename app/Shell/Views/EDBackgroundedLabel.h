#pragma once
// A white centred label on a stretchable grey badge: the count bubble of browse cells.

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <QString>

#include <memory>

class EDBackgroundedLabel;
using EDBackgroundedLabelPtr = std::shared_ptr<EDBackgroundedLabel>;

class EDBackgroundedLabel : public UIView {
public:
  // initWithFrame:. Views are set up once shared: make them through the factory.
  static EDBackgroundedLabelPtr viewWithFrame(const CGRect &frame = CGRectZero);
  explicit EDBackgroundedLabel(const CGRect &frame = CGRectZero) : UIView(frame) {}

  const UIImageViewPtr &backgroundView() const { return m_backgroundView; }
  const UILabelPtr &labelView() const { return m_labelView; }
  QString text() const { return m_labelView->text(); }
  void setText(const QString &text) { m_labelView->setText(text); }

  // The label's size plus 15 points of width, at 0, 0: the owner places the view afterwards.
  void sizeToFit();
  void layoutSubviews() override;

private:
  void finishInit();

  UIImageViewPtr m_backgroundView;
  UILabelPtr m_labelView;
};
