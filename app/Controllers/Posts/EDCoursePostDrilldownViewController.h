#pragma once
// One post with its assignments and discussions. Built with the posts screens.

#include "Shell/Controllers/EDViewController.h"

#include <memory>

class EDPost;

class EDCoursePostDrilldownViewController : public EDViewController {
public:
  // Nil before a post is drilled into.
  virtual std::shared_ptr<EDPost> post() const = 0;
  // Shows the post (again: a post already shown is refreshed).
  virtual void setPost(const std::shared_ptr<EDPost> &post) = 0;
};
