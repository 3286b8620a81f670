#pragma once
// A plain-view form of the post card: the course bar over a post drill-down page, 644 by 480
// points.

#include "Controllers/Posts/EDPostDrilldownView.h"

#include "Model/EDPost.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIView.h"

#include <memory>

class EDIndexCardView;
using EDIndexCardViewPtr = std::shared_ptr<EDIndexCardView>;

class EDIndexCardViewDelegate {
public:
  virtual ~EDIndexCardViewDelegate() = default;
  virtual void indexCardDidSelectHeader(EDIndexCardView *card) { (void)card; }
};

class EDIndexCardView : public UIView {
public:
  static constexpr CGFloat kWidth = 644;
  static constexpr CGFloat kHeight = 480;
  static constexpr CGFloat kHeaderHeight = 44;

  explicit EDIndexCardView(const CGRect &frame = CGRectMake(0, 0, kWidth, kHeight));

  std::shared_ptr<EDIndexCardViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDIndexCardViewDelegate> &delegate) { m_delegate = delegate; }
  // Made on first use.
  const UIViewPtr &headerView();
  const EDPostDrilldownViewPtr &messageScrollView();
  const UIButtonPtr &headerCourseButton() const { return m_headerCourseButton; }
  // Never filled.
  const UIButtonPtr &headerBackButton() const { return m_headerBackButton; }

  void setDataFromPost(const std::shared_ptr<EDPost> &post);
  void didSelectHeader();
  void layoutSubviews() override;

private:
  std::weak_ptr<EDIndexCardViewDelegate> m_delegate;
  UIViewPtr m_headerView;
  EDPostDrilldownViewPtr m_messageScrollView;
  UIButtonPtr m_headerCourseButton, m_headerBackButton;
};
