#pragma once
// The library screen's course source ("EDBaseCourse" in the course store's main context). It
// builds nothing without a delegate, and follows saves of other contexts of the same store: a
// course whose hidden flag a background sync changed joins (or leaves) the shelf.

#include "Bookshelf/QVCoreDataLibraryBooksDataSource.h"

#include "Foundation/NSNotification.h"

#include <vector>

class EDLibraryViewDataSource;
using EDLibraryViewDataSourcePtr = std::shared_ptr<EDLibraryViewDataSource>;

class EDLibraryViewDataSource : public QVCoreDataLibraryBooksDataSource {
public:
  static EDLibraryViewDataSourcePtr make() { return std::make_shared<EDLibraryViewDataSource>(); }
  ~EDLibraryViewDataSource() override;

  // On the saving thread: collects the saved courses' IDs and hands them to the main queue
  // without waiting (a save on the main thread is handled at once).
  void _contextDidSave(const NSNotification &notification);
  // Main thread: reads each course's stored values again, so the fetch sees its current hidden
  // flag whether or not the course library merged the save first.
  void loadHiddenInObjects(const std::vector<NSManagedObjectIDPtr> &objectIDs);

protected:
  void _initializeFetchedResultsController() override;
  void _releaseFetchedResultsController() override;

private:
  bool m_observingSaves = false;
};
