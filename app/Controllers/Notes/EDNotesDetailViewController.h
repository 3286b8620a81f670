#pragma once
// The notes of one type, and the note drill-down pushed from them. Built with the notes screens;
// the notes list hands it out.

#include "Shell/Controllers/EDViewController.h"

#include <memory>

class EDNoteDrilldownViewController;
class EDNotesTableViewController;

class EDNotesDetailViewController : public EDViewController {
public:
  virtual void setNotesType(NSInteger type) = 0;
  virtual std::shared_ptr<EDNotesTableViewController> notesTableViewController() = 0;
  virtual std::shared_ptr<EDNoteDrilldownViewController> noteDrilldownViewController() = 0;
};
