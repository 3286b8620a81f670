#pragma once
// The companion of the phone's Posts stack: the material detail pushed from an assignment, its
// actions, and the content container's bar for every screen the stack shows. The posts screens
// make it and register the maker; until then make() logs once and answers nil.

#include "Controllers/Notebook/EDNotebookTabHelper.h"

#include <functional>
#include <memory>

class EDCoursePostsDetailViewController;
class EDMaterial;
class EDPostsViewControllerHelper;
using EDPostsViewControllerHelperPtr = std::shared_ptr<EDPostsViewControllerHelper>;

class EDPostsViewControllerHelper : public EDNotebookTabHelper {
public:
  using Maker = std::function<EDPostsViewControllerHelperPtr()>;
  // init.
  static EDPostsViewControllerHelperPtr make();
  static void setMaker(Maker maker);

  virtual void setPostsController(const std::weak_ptr<EDCoursePostsDetailViewController> &controller) = 0;
  virtual void presentInfoForMaterial(const std::shared_ptr<EDMaterial> &material) = 0;
};
