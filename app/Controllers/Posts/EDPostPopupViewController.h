#pragma once
// The card a post tapped in the notepad opens as on the tablet: a 44-point bar whose centre is a
// button with the course's name and a forward chevron, over an embedded post drill-down without
// its discussions. The course button asks the delegate to open the course at the post. The study
// screen sizes, presents and dismisses the card.

#include "Controllers/Posts/EDCoursePostDrilldownViewController.h"
#include "Controllers/Posts/EDPostPopupHeaderView.h"

#include "Model/EDPost.h"
#include "Shell/Controllers/EDViewController.h"

#include <memory>

class EDPostPopupViewController;
using EDPostPopupViewControllerPtr = std::shared_ptr<EDPostPopupViewController>;

class EDPostPopupViewControllerDelegate {
public:
  virtual ~EDPostPopupViewControllerDelegate() = default;
  virtual void popupViewControllerTappedPost(EDPostPopupViewController *controller,
                                             const std::shared_ptr<EDPost> &post) = 0;
};

class EDPostPopupViewController : public EDViewController, public EDPostPopupHeaderViewDelegate {
public:
  static constexpr CGFloat kIndexCardHeaderHeight = 44;

  // init is initWithTeacherMode: NO.
  static EDPostPopupViewControllerPtr make(bool teacherMode = false);
  explicit EDPostPopupViewController(bool teacherMode);
  ~EDPostPopupViewController() override;

  const std::shared_ptr<EDPost> &post() const { return m_post; }
  void setPost(const std::shared_ptr<EDPost> &post);
  std::shared_ptr<EDPostPopupViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDPostPopupViewControllerDelegate> &delegate) { m_delegate = delegate; }
  bool teacherMode() const { return m_teacherMode; }
  // Made on first use.
  const EDPostPopupHeaderViewPtr &headerView();
  const EDCoursePostDrilldownViewControllerPtr &drilldownController();

  void viewDidLoad() override;
  void constrainSubviews();

  // EDPostPopupHeaderViewDelegate.
  void postPopupHeaderViewTappedTitleForPost(EDPostPopupHeaderView *view, const std::shared_ptr<EDPost> &post) override;

private:
  std::shared_ptr<EDPost> m_post;
  std::weak_ptr<EDPostPopupViewControllerDelegate> m_delegate;
  bool m_teacherMode = false;
  EDPostPopupHeaderViewPtr m_headerView;
  EDCoursePostDrilldownViewControllerPtr m_drilldownController;
};
