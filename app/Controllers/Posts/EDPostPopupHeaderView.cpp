#include "EDPostPopupHeaderView.h"

#include "Model/EDEnhancedCourse.h"
#include "Shell/Controls/UIButton+EDAdditions.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <cmath>

EDPostPopupHeaderView::EDPostPopupHeaderView() : UIView(CGRectZero) {}

QString EDPostPopupHeaderView::titleNameForPost(const std::shared_ptr<EDPost> &post) {
  const auto course = post ? post->course() : nullptr;
  if (!course) return {};
  const QString shortName = course->shortName(), longName = course->longName();
  if (!shortName.isEmpty() && !longName.isEmpty()) return shortName + QStringLiteral(": ") + longName;
  return shortName.isEmpty() ? longName : shortName;
}

UIButtonPtr EDPostPopupHeaderView::makeCourseButton(const std::shared_ptr<EDPost> &post) {
  auto button = ED::buttonWithForwardChevronAndTitle(titleNameForPost(post), UIFont::boldSystemFontOfSize(14));
  button->setTitleColorForState(UIColor::colorWithWhite(0.4, 1), UIControlStateNormal);
  const CGFloat inset = std::floor((kHeaderHeight - button->frame().size.height) / 2);
  button->setContentEdgeInsets(UIEdgeInsetsMake(inset, 0, inset, 0));
  button->setFrame(CGRectMake(0, 0, button->frame().size.width, kHeaderHeight));
  return button;
}

void EDPostPopupHeaderView::layoutCourseButton(const UIButtonPtr &button, const CGRect &headerBounds) {
  if (!button) return;
  const CGFloat width = headerBounds.size.width - 60;
  const CGFloat height = button->frame().size.height;
  button->setFrame(CGRectMake(std::floor((headerBounds.size.width - width) / 2),
                              std::round((headerBounds.size.height - height) / 2), width, height));
  // The chevron follows the title as it sits at this width, not where the last insets put it.
  button->setImageEdgeInsets(UIEdgeInsetsZero);
  button->setTitleEdgeInsets(UIEdgeInsetsZero);
  ED::layoutForwardChevronAndTitleButton(button);
}

void EDPostPopupHeaderView::setPost(const std::shared_ptr<EDPost> &post) {
  if (post == m_post.lock()) return;
  m_post = post;
  setDataFromPost(post);
}

void EDPostPopupHeaderView::setDataFromPost(const std::shared_ptr<EDPost> &post) {
  if (m_headerCourseButton) m_headerCourseButton->removeFromSuperview();
  m_headerCourseButton = makeCourseButton(post);
  m_headerCourseButton->addTargetActionForControlEvents(
      std::static_pointer_cast<EDPostPopupHeaderView>(shared_from_this()), QStringLiteral("didSelectHeader:"),
      &EDPostPopupHeaderView::didSelectHeader, UIControlEventTouchUpInside);
  addSubview(m_headerCourseButton);
  setNeedsLayout();
}

void EDPostPopupHeaderView::didSelectHeader() {
  if (const auto target = delegate()) target->postPopupHeaderViewTappedTitleForPost(this, post());
}

void EDPostPopupHeaderView::layoutSubviews() {
  UIView::layoutSubviews();
  layoutCourseButton(m_headerCourseButton, bounds());
}
