#pragma once
// A spinner with a one-line text beside it, centred in the view as one group: the waiting states
// of the teacher screens.

#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <QString>

#include <memory>

class EDProgressView;
using EDProgressViewPtr = std::shared_ptr<EDProgressView>;

class EDProgressView : public UIView {
public:
  // initWithFrame:progressText: and initWithFrame: (an empty text). Views are set up once
  // shared: make them through the factories.
  static EDProgressViewPtr viewWithFrameProgressText(const CGRect &frame, const QString &progressText);
  static EDProgressViewPtr viewWithFrame(const CGRect &frame = CGRectZero) {
    return viewWithFrameProgressText(frame, QStringLiteral(""));
  }
  explicit EDProgressView(const CGRect &frame = CGRectZero) : UIView(frame) {}

  // White 0.4 and the system font of 17 points unless set; handed to the label when they change.
  UIColorPtr labelColor();
  void setLabelColor(const UIColorPtr &color);
  UIFontPtr labelFont();
  void setLabelFont(const UIFontPtr &font);
  CGFloat leftMargin() const { return m_leftMargin; }
  void setLeftMargin(CGFloat margin);

  const UIActivityIndicatorViewPtr &spinner() const { return m_spinner; }
  const UIViewPtr &spinnerLabelContainer() const { return m_container; }
  const UILabelPtr &checkingIdLabel() const { return m_label; }

  void layoutSubviews() override;

private:
  void finishInit(const QString &progressText);
  void placeGroup();

  UIColorPtr m_labelColor;
  UIFontPtr m_labelFont;
  CGFloat m_leftMargin = 0;
  UIActivityIndicatorViewPtr m_spinner;
  UIViewPtr m_container;
  UILabelPtr m_label;
};
