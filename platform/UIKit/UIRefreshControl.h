#pragma once
// Pull to refresh: a control that sits above a scroll view's content. Pulling the content down
// past the threshold while dragging starts refreshing and sends value changed once; the content
// then keeps the control in view (the top inset grows by its height) until endRefreshing.

#include "NSAttributedString.h"
#include "UIControl.h"

class UIActivityIndicatorView;
class UILabel;
class UIScrollView;

class UIRefreshControl : public UIControl {
public:
  static constexpr CGFloat kHeight = 60;
  // How far past the top the content is pulled before it refreshes.
  static constexpr CGFloat kThreshold = 100;

  UIRefreshControl();
  ~UIRefreshControl() override;

  bool isRefreshing() const { return m_refreshing; }
  // Shows the control as refreshing (no value changed: the caller knows).
  void beginRefreshing();
  void endRefreshing();
  NSAttributedStringPtr attributedTitle() const { return m_title; }
  void setAttributedTitle(const NSAttributedStringPtr &title);

  void didMoveToSuperview() override;
  void layoutSubviews() override;
  void tintColorDidChange() override;

  // Platform layer: the scroll view it is in moved.
  void scrollViewDidMove(UIScrollView &scrollView);

private:
  std::shared_ptr<UIScrollView> scrollView() const;
  void place();
  void setInsetShown(bool shown);

  bool m_refreshing = false;
  bool m_armed = true;       // may fire on the next pull
  bool m_insetShown = false; // the scroll view's top inset includes this control's height
  NSAttributedStringPtr m_title;
  std::shared_ptr<UIActivityIndicatorView> m_spinner;
  std::shared_ptr<UILabel> m_label;
};
