#pragma once
// What the owner of a discussions list hears of changed rows: one batch per change, framed by
// will-change and did-change. Every message is optional.

#include "Foundation/NSIndexPath.h"
#include "Model/EDDiscussion.h"

class EDDiscussionsTableDataController;

class EDDiscussionsTableDataControllerDelegate {
public:
  virtual ~EDDiscussionsTableDataControllerDelegate() = default;
  virtual void discussionsDataControllerWillChangeData(EDDiscussionsTableDataController *) {}
  // At its new place.
  virtual void insertedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &, const NSIndexPath &) {}
  // At the place it had before the change.
  virtual void deletedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &, const NSIndexPath &) {}
  // At the place it had before the change.
  virtual void updatedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &, const NSIndexPath &) {}
  virtual void movedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &,
                               const NSIndexPath & /*from*/, const NSIndexPath & /*to*/) {}
  virtual void insertedSectionAtIndex(EDDiscussionsTableDataController *, NSUInteger) {}
  virtual void deletedSectionAtIndex(EDDiscussionsTableDataController *, NSUInteger) {}
  virtual void discussionsDataControllerDidChangeData(EDDiscussionsTableDataController *) {}
};
