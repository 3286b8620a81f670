#pragma once
// The table of a course's notes of one type. Built with the notes screens.

#include "Shell/Controllers/EDViewController.h"

#include <memory>

class EDUINavigationURL;

class EDNotesTableViewController : public EDViewController {
public:
  virtual void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) = 0;
};
