#pragma once
// A course's list of posts, by week or by topic. Built with the posts screens.

#include "Shell/Controllers/EDViewController.h"

#include <memory>

class EDUINavigationURL;

class EDCoursePostsViewController : public EDViewController {
public:
  virtual void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) = 0;
};
