#pragma once
// A translucent white overlay with a spinner and a text, in a full and a header size, that a
// screen lays over its content while it loads.

#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>

class EDLoadingView;
using EDLoadingViewPtr = std::shared_ptr<EDLoadingView>;

class EDLoadingView : public UIView {
public:
  // initWithFrame:. Views are set up once shared: make them through the factory.
  static EDLoadingViewPtr viewWithFrame(const CGRect &frame = CGRectZero);
  explicit EDLoadingView(const CGRect &frame = CGRectZero) : UIView(frame) {}

  // The header size: a small spinner and the group 12 points from the top.
  bool isHeaderSpinner() const { return m_headerSpinner; }
  void setIsHeaderSpinner(bool header) {
    m_headerSpinner = header;
    setNeedsLayout();
  }

  // Made on first use.
  const UIViewPtr &wrapperView();
  const UIActivityIndicatorViewPtr &spinner();
  const UILabelPtr &loadingText();

  void layoutSubviews() override;

private:
  bool m_headerSpinner = false;
  UIViewPtr m_wrapperView;
  UIActivityIndicatorViewPtr m_spinner;
  UILabelPtr m_loadingText;
};
