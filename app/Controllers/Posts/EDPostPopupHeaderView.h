#pragma once
// The bar over a post card: the course's name with a forward chevron as one button, 30 points in
// from each side and cut at the tail. Also the course title and button of the plain index card.

#include "Model/EDPost.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIView.h"

#include <memory>

class EDPostPopupHeaderView;
using EDPostPopupHeaderViewPtr = std::shared_ptr<EDPostPopupHeaderView>;

class EDPostPopupHeaderViewDelegate {
public:
  virtual ~EDPostPopupHeaderViewDelegate() = default;
  virtual void postPopupHeaderViewTappedTitleForPost(EDPostPopupHeaderView *view,
                                                     const std::shared_ptr<EDPost> &post) {
    (void)view, (void)post;
  }
};

class EDPostPopupHeaderView : public UIView {
public:
  static constexpr CGFloat kHeaderHeight = 44;

  EDPostPopupHeaderView();

  std::shared_ptr<EDPost> post() const { return m_post.lock(); }
  // A different post rebuilds the course button.
  void setPost(const std::shared_ptr<EDPost> &post);
  std::shared_ptr<EDPostPopupHeaderViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDPostPopupHeaderViewDelegate> &delegate) { m_delegate = delegate; }
  const UIButtonPtr &headerCourseButton() const { return m_headerCourseButton; }

  void setDataFromPost(const std::shared_ptr<EDPost> &post);
  void didSelectHeader();
  void layoutSubviews() override;

  // "short: long", or whichever name is set; empty for neither.
  static QString titleNameForPost(const std::shared_ptr<EDPost> &post);
  // A new course button for the post, 44 points high; its action is the caller's.
  static UIButtonPtr makeCourseButton(const std::shared_ptr<EDPost> &post);
  // The button as wide as the header less 30 points on each side, centred vertically.
  static void layoutCourseButton(const UIButtonPtr &button, const CGRect &headerBounds);

private:
  std::weak_ptr<EDPost> m_post;
  std::weak_ptr<EDPostPopupHeaderViewDelegate> m_delegate;
  UIButtonPtr m_headerCourseButton;
};
