#pragma once
// The upload form's tappable destination row: its title in the key colour, a tap anywhere tells
// the delegate.

#include "UIKit/UILabel.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIView.h"

#include <memory>

class EDOpenInTitleViewDelegate {
public:
  virtual ~EDOpenInTitleViewDelegate() = default;
  virtual void didTapTitle(const UIViewPtr &view) = 0;
};

class EDOpenInTitleView;
using EDOpenInTitleViewPtr = std::shared_ptr<EDOpenInTitleView>;

class EDOpenInTitleView : public UIView {
public:
  // initWithFrame:; the recogniser is set up once the view is shared.
  static EDOpenInTitleViewPtr viewWithFrame(const CGRect &frame = CGRectZero);
  using UIView::UIView;

  const UILabelPtr &title();
  std::shared_ptr<EDOpenInTitleViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDOpenInTitleViewDelegate> &delegate) { m_delegate = delegate; }
  const std::shared_ptr<UITapGestureRecognizer> &tapGesture() const { return m_tapGesture; }

  void layoutSubviews() override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  UILabelPtr m_title;
  std::weak_ptr<EDOpenInTitleViewDelegate> m_delegate;
  std::shared_ptr<UITapGestureRecognizer> m_tapGesture;
};
