#pragma once
// The content area of a course's Posts tab: one of its posts, assignments, one day or
// discussions lists, and the post drill-down pushed over it. Built with the posts screens; the
// posts browser hands it out.

#include "Shell/Controllers/EDViewController.h"

#include <memory>

class EDCoursePostDrilldownViewController;
class EDCoursePostsDetailViewController;
class EDCoursePostsViewController;
class EDPost;

class EDCoursePostsDetailViewControllerDelegate {
public:
  virtual ~EDCoursePostsDetailViewControllerDelegate() = default;
  virtual void coursePostDetailViewControllerDidShowViewController(EDCoursePostsDetailViewController *controller,
                                                                   const UIViewControllerPtr &shown) {
    (void)controller, (void)shown;
  }
  virtual void coursePostDetailViewControllerDidSwitchToAssignments(EDCoursePostsDetailViewController *controller,
                                                                    bool assignments) {
    (void)controller, (void)assignments;
  }
  virtual void coursePostDetailViewControllerDidSwitchPosts(EDCoursePostsDetailViewController *controller,
                                                            const std::shared_ptr<EDPost> &post) {
    (void)controller, (void)post;
  }
};

class EDCoursePostsDetailViewController : public EDViewController {
public:
  // 0 posts, 1 assignments, 2 one day, 3 discussions.
  virtual int contentType() const = 0;
  // A null topic shows every topic.
  virtual void setViewModeToPostsByTopic(const QString &topicID) = 0;
  virtual std::shared_ptr<EDCoursePostsViewController> coursePostsViewController() = 0;
  virtual std::shared_ptr<EDCoursePostDrilldownViewController> postDrilldownViewController() = 0;
};
