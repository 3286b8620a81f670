#pragma once
// The phone's Notes list of a course: its note types, each drilling into the notes of that type.
// The notes screens make it and register the maker; until then make() logs once and answers nil,
// and the phone's Notes stack stays empty.

#include "Shell/Tables/EDTableViewController.h"

#include <QList>

#include <functional>
#include <memory>

class EDEnhancedCourse;
class EDNotesBrowseViewController;
class EDNotesDetailViewController;
using EDNotesBrowseViewControllerPtr = std::shared_ptr<EDNotesBrowseViewController>;

class EDNotesBrowseViewController : public EDTableViewController {
public:
  using Maker = std::function<EDNotesBrowseViewControllerPtr()>;
  // initWithNibName:bundle: with nil arguments.
  static EDNotesBrowseViewControllerPtr make();
  static void setMaker(Maker maker);

  virtual void setCourse(const std::shared_ptr<EDEnhancedCourse> &course) = 0;
  // 0 all, 1 course notes, 2 book, 3 bookmarks, 5 one book, 6 audio and video; in row order.
  virtual QList<NSInteger> browseTableOrderedNoteTypes() const = 0;
  virtual std::shared_ptr<EDNotesDetailViewController> notesDetailViewController() = 0;
};
