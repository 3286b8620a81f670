#pragma once
// The player's own list of a material's audio/video notes, in the player's notes pane; a note
// opens there on the note page (EDNoteDrilldownViewController). The player screens derive from it
// and register the maker; until then make() logs once and answers nil (the pane lists nothing).

#include "Shell/Controllers/EDViewController.h"

#include <functional>
#include <memory>

class EDEnhancedCourse;
class EDMaterial;
class EDAVNoteListViewController;
using EDAVNoteListViewControllerPtr = std::shared_ptr<EDAVNoteListViewController>;

class EDAVNoteListViewController : public EDViewController {
public:
  using Maker = std::function<EDAVNoteListViewControllerPtr(const std::shared_ptr<EDMaterial> &material,
                                                            const std::shared_ptr<EDEnhancedCourse> &course,
                                                            bool teacherMode)>;
  static EDAVNoteListViewControllerPtr make(const std::shared_ptr<EDMaterial> &material,
                                            const std::shared_ptr<EDEnhancedCourse> &course, bool teacherMode);
  // An empty maker unregisters.
  static void setMaker(Maker maker);
};
