#pragma once
// The companion of the phone's Notes stack. The notes screens make it and register the maker;
// until then make() logs once and answers nil.

#include "Controllers/Notebook/EDNotebookTabHelper.h"

#include <functional>
#include <memory>

class EDNotesBrowseViewController;
class EDNotesViewControllerHelper;
using EDNotesViewControllerHelperPtr = std::shared_ptr<EDNotesViewControllerHelper>;

class EDNotesViewControllerHelper : public EDNotebookTabHelper {
public:
  using Maker = std::function<EDNotesViewControllerHelperPtr()>;
  // init.
  static EDNotesViewControllerHelperPtr make();
  static void setMaker(Maker maker);

  virtual void setNotesController(const std::weak_ptr<EDNotesBrowseViewController> &controller) = 0;
};
